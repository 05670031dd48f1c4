#pragma once
// The program's sound: the tune music.mod decoded by libopenmpt and the
// embedded WAVE click, mixed into one SDL2 output stream (44,100 Hz, stereo,
// 32-bit float).
//
//  - PlayMOD opens the output and starts the tune from its beginning; it loops
//    for ever. A missing or unreadable tune leaves MusicSong 0 and the output
//    silent (still open, so clicks play).
//  - StopMOD stops the tune and closes the output.
//  - PlayResWave mixes the named WAVE resource over the music, opening the
//    output when needed. A click that arrives while one is still playing is
//    dropped. Whether a click should sound at all is the caller's decision
//    (see MusicSwitch::PlayResWave).
// Without an audio device every call is silent: the output is tried once, and
// after a failure no call tries again while the player lives (each try costs
// tens of milliseconds and a screen of driver messages). Decoding runs on SDL's audio
// thread; the calls here only swap state under the device lock, so none of
// them blocks for long.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/music_switch.h"

struct openmpt_module;

namespace skav {

inline constexpr int kAudioRate = 44100;

class AudioPlayer : public AudioOutput {
public:
    explicit AudioPlayer(std::filesystem::path musicFile);
    ~AudioPlayer() override;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void PlayMOD() override;
    void StopMOD() override;
    void PlayResWave(std::string_view name) override;

    // The handle of the playing tune: non-zero while one plays, 0 otherwise.
    int MusicSong() const { return musicSong_; }
    bool OutputOpen() const { return device_ != 0; }
    // True once opening the output has failed; it is not tried again.
    bool Unavailable() const { return unavailable_; }
    // Called once with SDL's reason when the output cannot be opened (at once
    // if that has already happened).
    void SetUnavailableHandler(std::function<void(const std::string& reason)> handler);
    // Called with each message the sound driver would print on stderr (ALSA's
    // "ALSA lib ..." lines), on the caller's thread after the call that
    // caused it; messages from before a handler is set wait for it. No
    // message reaches stderr once a player exists.
    void SetDriverMessageHandler(std::function<void(const std::string& message)> handler);

private:
    static void Callback(void* self, std::uint8_t* stream, int len);
    void Mix(float* out, std::size_t frames);
    bool OpenOutput();
    void MarkUnavailable();
    void DeliverDriverMessages();
    void CloseOutput();
    // Decoded to the output format; empty when there is no such resource.
    const std::vector<float>& Wave(const std::string& name);

    std::filesystem::path musicFile_;
    int musicSong_ = 0;
    int nextSong_ = 0;
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID
    std::map<std::string, std::vector<float>> waves_;
    bool unavailable_ = false;
    std::string unavailableReason_;
    std::function<void(const std::string&)> onUnavailable_;
    std::function<void(const std::string&)> onDriverMessage_;

    // Shared with the audio thread; changed only under the device lock.
    openmpt_module* module_ = nullptr;
    const std::vector<float>* wave_ = nullptr;
    std::size_t wavePos_ = 0;
};

}  // namespace skav
