#include "audio/audio_player.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/app/resources.h"
#include "core/app/support_files.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

TEST(GeneratedModuleTest, LoadsWithChannelsPatternsAndADuration) {
    const auto bytes = FindResource("BIN", "music.mod");
    ASSERT_TRUE(bytes);
    openmpt_module* mod = openmpt_module_create_from_memory2(
        bytes->data(), bytes->size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    const char* type = openmpt_module_get_metadata(mod, "type");
    EXPECT_STREQ(type, "mod");
    openmpt_free_string(type);
    EXPECT_EQ(openmpt_module_get_num_channels(mod), 4);
    EXPECT_GE(openmpt_module_get_num_patterns(mod), 3);
    EXPECT_GE(openmpt_module_get_num_samples(mod), 4);
    const double seconds = openmpt_module_get_duration_seconds(mod);
    EXPECT_GT(seconds, 10.0);
    EXPECT_LT(seconds, 120.0);
    // The tune jumps back instead of ending: with looping on it keeps playing
    // past its duration.
    openmpt_module_set_repeat_count(mod, -1);
    openmpt_module_set_position_seconds(mod, seconds - 0.5);
    std::vector<float> buffer(2 * kAudioRate);
    EXPECT_EQ(
        openmpt_module_read_interleaved_float_stereo(mod, kAudioRate, kAudioRate, buffer.data()),
        static_cast<std::size_t>(kAudioRate));
    openmpt_module_destroy(mod);
}

// SDL's disk driver writes the mixed stream to a file at the pace of a real
// device, so the tests can look at what would have been heard.
class DiskAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    }
    void TearDown() override { unsetenv("SDL_DISKAUDIOFILE"); }

    std::uintmax_t Size() const {
        std::error_code ec;
        const auto size = fs::file_size(output, ec);
        return ec ? 0 : size;
    }
    // Waits until the output holds at least `bytes` (or gives up after a while).
    void WaitForSize(std::uintmax_t bytes) const {
        for (int i = 0; i < 500 && Size() < bytes; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Frames (stereo float) whose louder channel passes a small threshold.
    std::size_t LoudFrames() const {
        const std::string raw = test::ReadFile(output);
        std::size_t loud = 0;
        for (std::size_t i = 0; i + 8 <= raw.size(); i += 8) {
            float lr[2];
            std::memcpy(lr, raw.data() + i, sizeof lr);
            loud += std::max(std::abs(lr[0]), std::abs(lr[1])) > 0.01f;
        }
        return loud;
    }

    TempDir dir;
    fs::path output = dir / "out.raw";
};

constexpr std::uintmax_t kQuarterSecond = kAudioRate / 4 * 8;

TEST_F(DiskAudioTest, TunePlaysThenStops) {
    ASSERT_EQ(WriteSupportFiles(dir.path()).size(), 1u);
    AudioPlayer player(dir / "music.mod");
    player.PlayMOD();
    EXPECT_NE(player.MusicSong(), 0);
    ASSERT_TRUE(player.OutputOpen());
    WaitForSize(2 * kQuarterSecond);
    player.StopMOD();
    EXPECT_EQ(player.MusicSong(), 0);
    EXPECT_FALSE(player.OutputOpen());
    EXPECT_GT(LoudFrames(), 1000u);
    const auto stopped = Size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Size(), stopped);
}

TEST_F(DiskAudioTest, MissingTuneIsSilentAndAClickIsOneBurst) {
    AudioPlayer player(dir / "music.mod");
    player.PlayMOD();
    EXPECT_EQ(player.MusicSong(), 0);
    WaitForSize(kQuarterSecond);
    EXPECT_EQ(LoudFrames(), 0u);

    const auto before = Size();
    player.PlayResWave("CLICK");
    player.PlayResWave("CLICK");  // still playing the first: dropped
    WaitForSize(before + 2 * kQuarterSecond);
    player.StopMOD();
    const std::size_t loud = LoudFrames();
    // The click lasts 25 ms (1,102 frames); two would make it twice as long.
    EXPECT_GT(loud, 200u);
    EXPECT_LT(loud, 1400u);
}

TEST_F(DiskAudioTest, UnknownWaveIsSilentAndOpensNothing) {
    AudioPlayer player(dir / "music.mod");
    player.PlayResWave("NOSUCH");
    EXPECT_FALSE(player.OutputOpen());
    EXPECT_FALSE(player.Unavailable());
}

TEST_F(DiskAudioTest, WithoutADeviceTheOutputIsTriedOnceAndReportedOnce) {
    ASSERT_EQ(WriteSupportFiles(dir.path()).size(), 1u);
    AudioPlayer player(dir / "music.mod");
    std::vector<std::string> reasons;
    player.SetUnavailableHandler([&](const std::string& why) { reasons.push_back(why); });

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    player.PlayResWave("CLICK");
    EXPECT_TRUE(player.Unavailable());
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(reasons[0].empty());

    // A device that would open now is not tried again: the failure stands
    // while the player lives, and is not reported again.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    for (int i = 0; i < 6; ++i) {
        player.PlayResWave("CLICK");
    }
    player.PlayMOD();
    EXPECT_EQ(player.MusicSong(), 0);
    EXPECT_FALSE(player.OutputOpen());
    player.StopMOD();
    EXPECT_EQ(reasons.size(), 1u);

    // A handler set after the failure hears of it at once.
    int late = 0;
    player.SetUnavailableHandler([&](const std::string&) { ++late; });
    EXPECT_EQ(late, 1);
}

// libasound's complaints (a missing card, an unknown device) go to the
// driver-message handler, never to stderr; the ones from before a handler is
// set wait for it.
TEST(DriverMessagesTest, AlsaMessagesReachTheHandlerNotStderr) {
    TempDir dir;
    AudioPlayer player(dir / "music.mod");

    const fs::path errFile = dir / "stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* capture = std::fopen(errFile.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), 2);
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, "skav_no_such_pcm", SND_PCM_STREAM_PLAYBACK, 0);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    ASSERT_LT(opened, 0);

    EXPECT_EQ(test::ReadFile(errFile), "");
    std::vector<std::string> messages;
    player.SetDriverMessageHandler([&](const std::string& m) { messages.push_back(m); });
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().starts_with("ALSA lib ")) << messages.back();
    EXPECT_NE(messages.back().find("skav_no_such_pcm"), std::string::npos) << messages.back();
    // Handed on once.
    player.SetDriverMessageHandler([&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
}  // namespace skav
