/*
 * Holds the music value and carries each change to the click sound, the storage and caption hooks
 * and the tune; value_ must be set before Run, whose steps read it.
 */
#include "core/app/music_switch.h"

#include "core/platform/codepage.h"

namespace skav {

MusicSwitch::MusicSwitch(AudioOutput& audio, Hooks hooks)
    : audio_(audio), hooks_(std::move(hooks)) {}

void MusicSwitch::SetValue(int value) {
    if (value < 0 || value > 2) {
        value = 1;
    }
    if (value == value_) {
        return;
    }
    value_ = value;
    Run();
}

void MusicSwitch::Click() {
    value_ = value_ == 0 ? 1 : 0;
    Run();
}

void MusicSwitch::PlayResWave(std::string_view name) {
    // Without a visibility hook no click is played; calling an empty std::function would throw.
    if (value_ == 0 || !hooks_.mainWindowVisible || !hooks_.mainWindowVisible()) {
        return;
    }
    audio_.PlayResWave(UpperCp1252(name));
}

void MusicSwitch::Run() {
    PlayResWave("CLICK");
    if (hooks_.storePlayMusic) {
        hooks_.storePlayMusic(std::to_string(value_));
    }
    caption_ = value_ == 0 ? "Nein" : "Ja";
    if (hooks_.captionChanged) {
        hooks_.captionChanged(caption_);
    }
    if (value_ != 0) {
        audio_.PlayMOD();
    } else {
        audio_.StopMOD();
    }
}

}  // namespace skav
