/*
 * Plays one looping module and one short wave at a time by mixing both in SDL's audio callback.
 * The host's calls prepare data first, a parsed module or a decoded wave, and then swap pointers
 * under the device lock; Mix reads those pointers on the audio thread. OpenOutput is the common
 * gate: it opens the device on demand and remembers a failure. ALSA's messages take a separate
 * path, from a process-wide handler through a locked queue to whichever player next calls
 * DeliverDriverMessages.
 */
#include "audio/audio_player.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "core/app/resources.h"
#include "core/error.h"
#include "core/platform/atomic_file.h"

namespace skav {

namespace {

constexpr int kChannels = 2;

// Holds the device lock for a scope (no-op without a device).
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        // SDL does not run the device's callback while this lock is held, so module_, wave_ and
        // wavePos_ can change together without Mix seeing half of the change.
        if (device_ != 0) {
            SDL_LockAudioDevice(device_);
        }
    }
    ~DeviceLock() {
        if (device_ != 0) {
            SDL_UnlockAudioDevice(device_);
        }
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device_;
};

// Returns null both for a file that cannot be read and for data libopenmpt rejects, so callers
// have a single failure case. The caller owns the module and must destroy it.
openmpt_module* LoadModule(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const Error&) {
        return nullptr;
    }
    openmpt_module* mod = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr);
    if (mod != nullptr) {
        openmpt_module_set_repeat_count(mod, -1);  // loop for ever
    }
    return mod;
}

// A WAVE file converted to interleaved float stereo at the output rate.
std::vector<float> DecodeWave(std::string_view bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) {
        return {};
    }
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    // The 1 hands rw over to SDL, which frees it on failure too, so neither return path closes it.
    if (SDL_LoadWAV_RW(rw, 1, &spec, &data, &length) == nullptr) {
        return {};
    }
    std::vector<float> out;
    SDL_AudioCVT cvt{};
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, kChannels,
                          kAudioRate) >= 0) {
        // SDL converts in place, so the buffer must hold the largest intermediate result, len_mult
        // times the input. For example, 1000 bytes of 16-bit mono at 22,050 Hz grow about
        // eightfold: twice for float, twice for stereo, twice for the rate.
        std::vector<Uint8> buffer(static_cast<std::size_t>(length) *
                                  static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
        std::memcpy(buffer.data(), data, length);
        cvt.buf = buffer.data();
        cvt.len = static_cast<int>(length);
        if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
            // len_cvt is set only by a conversion; when none is needed the input length is already
            // the result. Dividing by the sample size drops an incomplete float at the end.
            const std::size_t bytesOut =
                cvt.needed == 0 ? length : static_cast<std::size_t>(cvt.len_cvt);
            out.resize(bytesOut / sizeof(float));
            std::memcpy(out.data(), buffer.data(), out.size() * sizeof(float));
        }
    }
    SDL_FreeWAV(data);
    return out;
}

// libasound prints its errors on stderr unless the process gives it a handler
// (SDL opens the library that this program links, so the handler holds for
// SDL's use of it too). Messages may come from any thread; they wait here,
// at most kMaxDriverMessages of them, for the player to hand them on.
constexpr std::size_t kMaxDriverMessages = 64;
std::mutex g_driverMutex;
std::deque<std::string> g_driverMessages;
std::atomic<bool> g_driverMessagesWaiting{false};

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    // A message longer than the buffer is cut to 1023 characters.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // As libasound's own handler words them.
    std::string message = std::string("ALSA lib ") + (file != nullptr ? file : "") + ":" +
                          std::to_string(line) + ":(" + (function != nullptr ? function : "") +
                          ") " + text;
    if (err != 0) {
        message += std::string(": ") + snd_strerror(err);
    }
    const std::lock_guard<std::mutex> lock(g_driverMutex);
    // A full queue loses its oldest message, so the newest ones survive when no player collects
    // them.
    if (g_driverMessages.size() == kMaxDriverMessages) {
        g_driverMessages.pop_front();
    }
    g_driverMessages.push_back(std::move(message));
    g_driverMessagesWaiting = true;
}

void InstallDriverMessageHandler() {
    static std::once_flag once;
    // The handler belongs to the whole process, so it is installed once however many players are
    // made.
    std::call_once(once, [] { snd_lib_error_set_handler(&AlsaMessage); });
}

}  // namespace

AudioPlayer::AudioPlayer(std::filesystem::path musicFile) : musicFile_(std::move(musicFile)) {
    InstallDriverMessageHandler();
}

void AudioPlayer::SetDriverMessageHandler(std::function<void(const std::string&)> handler) {
    onDriverMessage_ = std::move(handler);
    DeliverDriverMessages();
}

void AudioPlayer::DeliverDriverMessages() {
    // Without a handler the test stops before the exchange, so the flag and the messages stay for
    // later. The flag is cleared before the queue is taken: a message arriving in between is
    // delivered now and sets the flag again, which at worst costs one pass over an empty queue.
    if (!onDriverMessage_ || !g_driverMessagesWaiting.exchange(false)) {
        return;
    }
    std::deque<std::string> messages;
    {
        const std::lock_guard<std::mutex> lock(g_driverMutex);
        // The swap keeps the lock short and lets the handler run without it, so a driver message
        // raised meanwhile cannot deadlock.
        messages.swap(g_driverMessages);
    }
    for (const std::string& message : messages) {
        onDriverMessage_(message);
    }
}

AudioPlayer::~AudioPlayer() {
    // The callback holds a raw pointer to this player, so the device must be closed before the
    // members go away.
    StopMOD();
}

void AudioPlayer::Callback(void* self, std::uint8_t* stream, int len) {
    // len counts bytes: 8192 bytes are 2048 floats, or 1024 stereo frames.
    static_cast<AudioPlayer*>(self)->Mix(reinterpret_cast<float*>(stream),
                                         static_cast<std::size_t>(len) / sizeof(float) / kChannels);
}

void AudioPlayer::Mix(float* out, std::size_t frames) {
    std::size_t done = 0;
    if (module_ != nullptr) {
        done = openmpt_module_read_interleaved_float_stereo(module_, kAudioRate, frames, out);
    }
    // SDL does not promise a cleared buffer, so whatever the module did not fill becomes silence.
    // With no module that is the whole buffer, and the wave is then added to zeros.
    std::fill(out + done * kChannels, out + frames * kChannels, 0.0f);
    if (wave_ != nullptr) {
        // wavePos_ never passes the wave's size, because each step adds at most what is left; the
        // subtraction therefore cannot wrap.
        const std::size_t n = std::min(frames * kChannels, wave_->size() - wavePos_);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = std::clamp(out[i] + (*wave_)[wavePos_ + i], -1.0f, 1.0f);
        }
        wavePos_ += n;
        if (wavePos_ >= wave_->size()) {
            wave_ = nullptr;
        }
    }
}

void AudioPlayer::SetUnavailableHandler(std::function<void(const std::string&)> handler) {
    onUnavailable_ = std::move(handler);
    // A handler set after the failure gets the stored reason, since no later attempt would report
    // it.
    if (unavailable_ && onUnavailable_) {
        onUnavailable_(unavailableReason_);
    }
}

void AudioPlayer::MarkUnavailable() {
    unavailable_ = true;
    unavailableReason_ = SDL_GetError();
    if (onUnavailable_) {
        onUnavailable_(unavailableReason_);
    }
}

bool AudioPlayer::OpenOutput() {
    if (device_ != 0) {
        return true;
    }
    if (unavailable_) {
        return false;
    }
    // Audio brings up SDL's event layer, which would otherwise take over SIGINT
    // and SIGTERM from the host program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        DeliverDriverMessages();
        MarkUnavailable();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &AudioPlayer::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    DeliverDriverMessages();
    if (device_ == 0) {
        // The reason is read before the subsystem shuts down, which could change SDL's error text.
        MarkUnavailable();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; the callback starts only here.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioPlayer::CloseOutput() {
    if (device_ == 0) {
        return;
    }
    SDL_CloseAudioDevice(device_);  // waits for the audio thread to finish
    device_ = 0;
    // No lock is needed with the device closed. Clearing the pointer keeps a reopened output from
    // resuming a half-played click.
    wave_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioPlayer::PlayMOD() {
    if (!OpenOutput()) {
        musicSong_ = 0;
        return;
    }
    // Reading and parsing happen before the lock, and the old module is destroyed after it, so the
    // audio thread waits only for the pointer swap. A failed load swaps in null, which also ends
    // the previous tune.
    openmpt_module* fresh = LoadModule(musicFile_);
    openmpt_module* old = nullptr;
    {
        DeviceLock lock(device_);
        old = std::exchange(module_, fresh);
    }
    if (old != nullptr) {
        openmpt_module_destroy(old);
    }
    // Each successful start gets a new number, so restarting the same tune also changes the
    // handle.
    musicSong_ = fresh != nullptr ? ++nextSong_ : 0;
}

void AudioPlayer::StopMOD() {
    CloseOutput();
    if (module_ != nullptr) {
        openmpt_module_destroy(module_);
        module_ = nullptr;
    }
    musicSong_ = 0;
}

// Decodes on first use and caches by name, including an empty result, so a missing resource is
// looked up once. Map elements do not move when others are added, which keeps wave_ valid while
// Mix reads it.
const std::vector<float>& AudioPlayer::Wave(const std::string& name) {
    auto it = waves_.find(name);
    if (it == waves_.end()) {
        const auto bytes = FindResource("WAVE", name);
        it = waves_.emplace(name, bytes ? DecodeWave(*bytes) : std::vector<float>{}).first;
    }
    return it->second;
}

void AudioPlayer::PlayResWave(std::string_view name) {
    DeliverDriverMessages();  // the audio thread's, if any
    const std::vector<float>& wave = Wave(std::string(name));
    // The empty test comes first, so a missing wave does not open the device.
    if (wave.empty() || !OpenOutput()) {
        return;
    }
    DeviceLock lock(device_);
    if (wave_ != nullptr) {
        return;  // the device is busy with a click: this one is dropped
    }
    wave_ = &wave;
    wavePos_ = 0;
}

}  // namespace skav
