/*
 * Keeps the status text and progress of a run, and passes texts and errors first to the log, if
 * one is attached, then to the host's virtual hooks.
 */
#include "core/script/script_host.h"

#include <cmath>

#include "core/config/status_log.h"
#include "core/platform/codepage.h"

namespace skav {

namespace {

constexpr std::string_view kRebuildText = "Baue Archiv neu auf...";

std::int64_t ToBarValue(double v) {
    return static_cast<std::int64_t>(std::llround(v));
}

}  // namespace

void ScriptHost::SetStatus(std::string cp1252Text) {
    status_ = std::move(cp1252Text);
    if (log_ != nullptr) {
        log_->Write(status_);
    }
    StatusChanged(status_);
}

void ScriptHost::ReportError(const ScriptError& error) {
    if (log_ != nullptr) {
        // ErrorText gives UTF-8 but the log is written in cp1252; the hook below still receives
        // the error unconverted.
        log_->Write("Fehler: " + Utf8ToCp1252(ErrorText(error)));
    }
    ErrorReported(error);
}

void ScriptHost::ReportProblem(std::string_view message) {
    if (log_ != nullptr) {
        log_->Write("Fehler: " + Utf8ToCp1252(message));
    }
    ProblemReported(message);
}

void ScriptHost::RebuildProgress(double position, double count) {
    const std::string text = std::string(kRebuildText) + prefix_;
    // The stored status doubles as the mark of a rebuild already announced: while it still equals
    // this text, further reports just move the bar.
    if (status_ != text) {
        SetStatus(text);
        mod_.SetMax(ToBarValue(count));
    }
    mod_.SetValue(ToBarValue(position));
}

void ScriptHost::DecompressProgress(int percent) {
    SetStatus(prefix_ + std::to_string(percent) + "%");
    Repaint();
}

}  // namespace skav
