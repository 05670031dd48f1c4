#pragma once
// Ctrl-C (SIGINT) and SIGTERM as a stop request: while a StopOnSignals
// lives, the first of them asks the work to stop at its next safe point
// (the token); a second one ends the program at once, as without it.

#include <atomic>
#include <stop_token>
#include <thread>

namespace skav::cli {

class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    std::stop_token Token() const { return stop_.get_token(); }
    // The signal that asked to stop, 0 while none did.
    int Signal() const { return signal_.load(); }
    // The exit code of a program ended by that signal (128 + its number).
    int ExitCode() const { return 128 + Signal(); }

private:
    std::stop_source stop_;
    std::atomic<int> signal_{0};
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

// Standard input, output and error are open (on /dev/null when they were
// closed), so that no file the program opens takes their numbers and
// receives its output; a reader that goes away (`| head`) no longer kills
// the program with SIGPIPE: its output just stops.
void GuardStandardStreams();

}  // namespace skav::cli
