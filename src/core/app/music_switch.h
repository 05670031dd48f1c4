#pragma once
// The music switch (the settings panel's "Musik abspielen:" box) and the click
// gate. One switch governs both the tune and the click sound.
//
// The switch's value is 0 (off), 1 (on) or 2 (greyed, only from a stored "2";
// counts as on). A change runs the switch routine, in this order:
//   1. the click (PlayResWave("CLICK")), which the gate lets through only when
//      the new value is not 0, so switching on clicks and switching off is silent;
//   2. the value stored as "PlayMusic";
//   3. the caption: "Nein" for 0, "Ja" otherwise;
//   4. the tune started for a value other than 0, stopped for 0.
// Setting the value only runs the routine when it changes the value; the switch
// starts at 0 with the caption "Nein", so a stored "1" or "2" starts the music
// at start-up and a stored "0" does nothing.

#include <functional>
#include <string>
#include <string_view>

namespace skav {

// The sound output the switch drives (the SDL player in the program, a fake
// in tests).
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void PlayMOD() = 0;
    virtual void StopMOD() = 0;
    // Plays the program's WAVE resource `name` at once.
    virtual void PlayResWave(std::string_view name) = 0;
};

class MusicSwitch {
public:
    struct Hooks {
        std::function<bool()> mainWindowVisible;               // clicks only then
        std::function<void(std::string_view)> storePlayMusic;  // decimal text
        std::function<void(std::string_view)> captionChanged;
    };

    MusicSwitch(AudioOutput& audio, Hooks hooks);

    int Value() const { return value_; }
    const std::string& Caption() const { return caption_; }

    // Sets the value (start-up, or any programmatic change); runs the switch
    // routine only when the value changes. Values outside 0..2 are taken as 1.
    void SetValue(int value);

    // A click on the box: on (1 or 2) becomes 0, 0 becomes 1.
    void Click();

    // Every click sound of the program goes through here: it plays only while
    // the main window is visible and the switch is not 0.
    void PlayResWave(std::string_view name);

private:
    void Run();

    AudioOutput& audio_;
    Hooks hooks_;
    int value_ = 0;
    std::string caption_ = "Nein";
};

}  // namespace skav
