// skav-assetgen OUTDIR
//
// Synthesises the program's own assets, so no outside recording ships with it:
//   music.mod  a short four-channel ProTracker ("M.K.") tune in A minor,
//              Am-F-C-G, with synthesised samples and a loop back to its
//              second order position
//   click.wav  a 25 ms click, 44,100 Hz, 16-bit mono PCM
//   skav.png   the 64x64 program icon (RGBA)
// Output is deterministic: the noise comes from a fixed linear congruential
// generator.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Bytes = std::string;

// Keeps only the low 16 bits of v, high byte first. The module and the PNG are written with the Be
// helpers and the WAV with the Le ones, because the formats differ in byte order.
void PutBe16(Bytes& b, unsigned v) {
    b += static_cast<char>((v >> 8) & 0xFF);
    b += static_cast<char>(v & 0xFF);
}
void PutBe32(Bytes& b, std::uint32_t v) {
    PutBe16(b, v >> 16);
    PutBe16(b, v & 0xFFFF);
}
void PutLe16(Bytes& b, unsigned v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void PutLe32(Bytes& b, std::uint32_t v) {
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}
// Fields in the module header have a fixed width, so longer text is cut and shorter text is padded
// with zero bytes. A text of exactly size characters gets no terminator.
void PutFixed(Bytes& b, const std::string& text, std::size_t size) {
    Bytes field = text.substr(0, size);
    field.resize(size, '\0');
    b += field;
}

class Noise {
public:
    // Uniform in [-1, 1).
    double Next() {
        // The unsigned state wraps modulo 2^32, which is the generator's modulus. The low 8 bits,
        // the least random ones in such a generator, are dropped. The remaining 24 bits divided by
        // 2^23 span 0 to just under 2, and subtracting 1 centres them on zero.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    // The fixed seed makes each new Noise repeat the same sequence, so the number and order of
    // Next calls on one object determine the sound of the samples made from it.
    std::uint32_t state_ = 0x5EED1234u;
};

// ---- music.mod -------------------------------------------------------------

struct Sample {
    std::string name;
    // The header stores the length in 16-bit words. An odd byte would be left out of that count
    // but still written, shifting the start of the samples after it.
    std::vector<std::int8_t> data;  // even length
    int volume = 64;
    bool loop = false;
};

// Clamping comes before the narrowing cast, so a mix that overshoots 1.0 flattens at 127 instead
// of wrapping to a negative value. The range is symmetric: -128 is never produced.
std::int8_t ToS8(double v) {
    return static_cast<std::int8_t>(std::clamp(std::lround(v * 127.0), -127L, 127L));
}

// One cycle of a wave, looped by the player; its pitch is the playback rate
// divided by the cycle length.
Sample CycleSample(const std::string& name, int length, int volume, double (*wave)(double)) {
    Sample s{name, {}, volume, true};
    for (int i = 0; i < length; ++i) {
        // The phase runs from 0 to (length - 1) / length and leaves out 1.0, which is the same
        // point as 0. Including it would hold that point for two steps at each loop.
        s.data.push_back(ToS8(wave(static_cast<double>(i) / length)));
    }
    return s;
}

double BassWave(double phase) {
    // Saw with its top softened: a round, buzzy bass.
    const double saw = 2.0 * phase - 1.0;
    return 0.7 * saw + 0.3 * std::sin(2 * kPi * phase);
}

// The triangle rises from -1 to 1 at phase 0.5 and falls back, so it meets itself at the loop
// point. The three weights add up to 1.0, which keeps the result within ToS8's range.
double LeadWave(double phase) {
    const double tri = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    return 0.6 * tri + 0.3 * std::sin(4 * kPi * phase) + 0.1 * std::sin(6 * kPi * phase);
}

Sample KickSample() {
    Sample s{"kick", {}, 64, false};
    const double rate = 8287.0;  // played at C-2
    double phase = 0;
    for (int i = 0; i < 1600; ++i) {
        const double t = i / rate;
        const double freq = 45.0 + 110.0 * std::exp(-t * 30.0);
        // The pitch falls from 155 Hz towards 45 Hz, so the phase is summed step by step.
        // Computing sin(2 * pi * freq * t) with a changing freq would not give the intended sweep.
        phase += freq / rate;
        s.data.push_back(ToS8(std::sin(2 * kPi * phase) * std::exp(-t * 9.0)));
    }
    return s;
}

Sample SnareSample(Noise& noise) {
    Sample s{"snare", {}, 52, false};
    const double rate = 16574.0;  // played at C-3
    for (int i = 0; i < 2400; ++i) {
        const double t = i / rate;
        const double body = std::sin(2 * kPi * 190.0 * t) * std::exp(-t * 40.0);
        // The tone carries its own faster decay on top of the shared one, so the hit starts with a
        // pitch and ends as noise. The weights add up to 1.1, so peaks can reach the clamp in
        // ToS8.
        s.data.push_back(ToS8((0.5 * body + 0.6 * noise.Next()) * std::exp(-t * 18.0)));
    }
    return s;
}

Sample HatSample(Noise& noise) {
    Sample s{"hat", {}, 30, false};
    double last = 0;
    for (int i = 0; i < 600; ++i) {
        const double n = noise.Next();
        // The difference of two noise values can approach 2 in size, which is why it is halved
        // below before conversion.
        const double high = n - last;  // crude high-pass
        last = n;
        s.data.push_back(ToS8(0.5 * high * std::exp(-i / 90.0)));
    }
    return s;
}

// ProTracker periods of C-1 .. B-3.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// "A-2" -> period.
int Period(const char* note) {
    static const std::string names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    const std::string key(note, 2);
    const auto pos = names.find(key);
    const int octave = note[2] - '1';
    return kPeriods[static_cast<std::size_t>(octave * 12 + static_cast<int>(pos / 2))];
}

// An all-zero cell is an empty one: no new sample, no new note and no effect. Effect 0 with a
// nonzero param is an arpeggio.
struct Cell {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

// The "M.K." layout fixes both sizes: 64 rows of 4 channels at 4 bytes a cell make 1024 bytes per
// pattern.
constexpr int kRows = 64;
constexpr int kChannels = 4;
using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

// Sample numbers in cells count from 1, since 0 means none. They must follow the order of the
// samples list in MakeModule.
enum Instrument { kBass = 1, kLead = 2, kKick = 3, kSnare = 4, kHat = 5 };
enum Channel { kChBass = 0, kChMelody = 1, kChChords = 2, kChDrums = 3 };

// Replaces the whole cell, including an effect set earlier, so a call to Effect for the same cell
// has to come after this one.
void Note(Pattern& p, int row, int ch, int sample, const char* note, int effect = 0,
          int param = 0) {
    p[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)] = {sample, Period(note), effect,
                                                                      param};
}

// Changes only the effect and its parameter; a note already in the cell stays. A cell holds one
// effect, so the previous one is lost.
void Effect(Pattern& p, int row, int ch, int effect, int param) {
    Cell& c = p[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
    c.effect = effect;
    c.param = param;
}

struct Chord {
    const char* bass;
    const char* arp;
    // 0x37 adds 3 and 7 semitones, a minor chord: A-2 gives A, C and E. 0x47 adds 4 and 7, a major
    // chord.
    int arpParam;  // 0xy: semitones of the third and the fifth
};
constexpr std::array<Chord, 4> kProgression = {{
    {"A-1", "A-2", 0x37},
    {"F-1", "F-2", 0x47},
    {"C-1", "C-2", 0x47},
    {"G-1", "G-2", 0x47},
}};

// Fills the four bars of a pattern, 16 rows each, one chord per bar. It writes the bass, chord and
// drum channels and leaves the melody channel to Melody.
void Backing(Pattern& p, bool chords, bool snare) {
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = kProgression[static_cast<std::size_t>(bar)];
        const int base = bar * 16;
        for (int step = 0; step < 16; step += 2) {
            std::string bass = chord.bass;
            if (step == 6 || step == 14) {
                bass[2] = '2';  // octave jump
            }
            Note(p, base + step, kChBass, kBass, bass.c_str());
        }
        if (chords) {
            for (int step = 0; step < 16; step += 4) {
                Note(p, base + step, kChChords, kLead, chord.arp, 0x0, chord.arpParam);
            }
            Effect(p, base, kChChords, 0xC, 0x14);
        }
        for (int step = 0; step < 16; step += 2) {
            // The drum channel holds one sound per row, so kick comes before snare and the hat
            // takes the even steps left over. Without the snare, steps 4 and 12 become hats. The
            // fourth bar has an extra kick at step 10.
            const bool kick = step == 0 || step == 8 || (step == 10 && bar == 3);
            const bool hit = snare && (step == 4 || step == 12);
            if (kick) {
                Note(p, base + step, kChDrums, kKick, "C-2");
            } else if (hit) {
                Note(p, base + step, kChDrums, kSnare, "C-3");
            } else {
                Note(p, base + step, kChDrums, kHat, "C-3");
            }
        }
    }
}

struct MelodyNote {
    int row;
    const char* note;  // nullptr: silence (volume 0)
};

void Melody(Pattern& p, const std::vector<MelodyNote>& notes) {
    for (const MelodyNote& n : notes) {
        if (n.note == nullptr) {
            // The lead sample loops, so a note would ring on until another replaces it. Setting
            // the volume to 0 makes the rest, for instance at row 60 before the next pattern
            // starts.
            Effect(p, n.row, kChMelody, 0xC, 0x00);
        } else {
            Note(p, n.row, kChMelody, kLead, n.note);
        }
    }
}

Bytes MakeModule() {
    Noise noise;
    // A braced list is evaluated left to right, so the snare draws its 2400 noise values before
    // the hat draws its own. Swapping the two would change both sounds as well as their sample
    // numbers.
    std::vector<Sample> samples = {
        CycleSample("bass", 64, 48, BassWave),
        CycleSample("lead", 64, 40, LeadWave),
        KickSample(),
        SnareSample(noise),
        HatSample(noise),
    };

    std::vector<Pattern> patterns(4);
    Backing(patterns[0], false, false);  // intro: bass and beat
    Backing(patterns[1], true, true);
    Backing(patterns[2], true, true);
    Backing(patterns[3], true, true);
    const std::vector<MelodyNote> themeA = {
        {0, "E-3"},  {4, "D-3"},  {6, "C-3"},  {8, "D-3"},  {12, "E-3"}, {16, "F-3"},   {20, "E-3"},
        {22, "C-3"}, {24, "A-2"}, {28, "C-3"}, {32, "G-3"}, {36, "E-3"}, {40, "C-3"},   {44, "E-3"},
        {46, "G-3"}, {48, "B-3"}, {52, "A-3"}, {54, "G-3"}, {56, "D-3"}, {60, nullptr},
    };
    const std::vector<MelodyNote> themeB = {
        {0, "A-3"},  {2, "G-3"},  {4, "E-3"},    {8, "C-3"},  {10, "D-3"},   {12, "E-3"},
        {16, "F-3"}, {18, "E-3"}, {20, "F-3"},   {24, "A-3"}, {28, nullptr}, {32, "G-3"},
        {34, "F-3"}, {36, "E-3"}, {40, "C-3"},   {44, "D-3"}, {48, "D-3"},   {50, "E-3"},
        {52, "D-3"}, {56, "B-2"}, {60, nullptr},
    };
    Melody(patterns[1], themeA);
    Melody(patterns[2], themeB);
    Melody(patterns[3], themeB);
    // Both effects go in after Backing, whose notes would overwrite them. Row 0 keeps its bass
    // note beside the speed; row 63 has no bass note, as Backing fills even rows only.
    Effect(patterns[0], 0, kChBass, 0xF, 0x06);          // speed 6 ticks per row
    Effect(patterns[3], kRows - 1, kChBass, 0xB, 0x01);  // loop to order position 1
    const std::vector<int> order = {0, 1, 2, 3};

    Bytes mod;
    PutFixed(mod, "skav theme", 20);
    // The format has exactly 31 sample slots of 30 bytes, so the unused ones are written too, with
    // length 0. Leaving them out would move the order table and the "M.K." tag from their fixed
    // offsets.
    for (std::size_t i = 0; i < 31; ++i) {
        if (i < samples.size()) {
            const Sample& s = samples[i];
            PutFixed(mod, s.name, 22);
            const unsigned words = static_cast<unsigned>(s.data.size() / 2);
            PutBe16(mod, words);
            mod += '\0';  // finetune
            mod += static_cast<char>(s.volume);
            PutBe16(mod, 0);                   // loop start (words)
            PutBe16(mod, s.loop ? words : 1);  // loop length; 1 means none
        } else {
            PutFixed(mod, "", 22);
            PutBe16(mod, 0);
            mod += '\0';
            mod += '\0';
            PutBe16(mod, 0);
            PutBe16(mod, 1);
        }
    }
    mod += static_cast<char>(order.size());
    mod += static_cast<char>(127);
    for (std::size_t i = 0; i < 128; ++i) {
        // The table is always 128 entries long; the song length written above says how many of
        // them are played.
        mod += static_cast<char>(i < order.size() ? order[i] : 0);
    }
    mod += "M.K.";
    for (const Pattern& p : patterns) {
        for (const auto& row : p) {
            for (const Cell& c : row) {
                // The sample number is split: its high nibble shares the first byte with the top
                // of the 12-bit period, its low nibble shares the third with the effect. Lead (2)
                // at A-2 (254 = 0x0FE) with arpeggio 0x37 becomes 00 FE 20 37.
                mod += static_cast<char>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
                mod += static_cast<char>(c.period & 0xFF);
                mod += static_cast<char>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
                mod += static_cast<char>(c.param & 0xFF);
            }
        }
    }
    // Sample data follows the patterns with no separators. A player finds each sample by adding up
    // the header lengths, so this order must match the header's.
    for (const Sample& s : samples) {
        for (std::int8_t v : s.data) {
            mod += static_cast<char>(v);
        }
    }
    return mod;
}

// ---- click.wav -------------------------------------------------------------

Bytes MakeClick() {
    constexpr int kRate = 44100;
    // Integer division gives 1102 frames, or 2204 bytes of PCM. That even size needs no RIFF pad
    // byte.
    constexpr int kCount = kRate / 40;  // 25 ms
    Noise noise;
    Bytes pcm;
    for (int i = 0; i < kCount; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The weights add up to 1.0 and the factor 0.9 leaves headroom, so the conversion to 16
        // bits cannot overflow. With a 4 ms time constant the sound has faded to about 0.2 percent
        // by the end.
        const double v = (0.65 * std::sin(2 * kPi * 1800.0 * t) + 0.35 * noise.Next()) *
                         std::exp(-t / 0.004) * 0.9;
        PutLe16(pcm, static_cast<unsigned>(static_cast<std::int16_t>(std::lround(v * 32767.0))) &
                         0xFFFF);
    }
    Bytes wav = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the fmt chunk and
    // 8 for the data header make 36. With 2204 bytes of PCM it is 2240.
    PutLe32(wav, static_cast<std::uint32_t>(36 + pcm.size()));
    wav += "WAVEfmt ";
    PutLe32(wav, 16);
    PutLe16(wav, 1);  // PCM
    PutLe16(wav, 1);  // mono
    PutLe32(wav, kRate);
    // Bytes per second, 88,200; the next two values are the bytes per frame and the bits per
    // sample. All three must agree with the mono 16-bit data.
    PutLe32(wav, kRate * 2);
    PutLe16(wav, 2);
    PutLe16(wav, 16);
    wav += "data";
    PutLe32(wav, static_cast<std::uint32_t>(pcm.size()));
    return wav + pcm;
}

// ---- skav.png --------------------------------------------------------------

void PngChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBe32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body = std::string(type, 4) + data;
    png += body;
    PutBe32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // Projects the point onto the line and limits t to the segment, which gives the stroke round
    // ends. The two end points must differ, or the divisor is zero.
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

Bytes MakeIcon() {
    constexpr int kSize = 64;
    Bytes raw;
    for (int y = 0; y < kSize; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < kSize; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Rounded square, radius 12, with a soft edge.
            const double qx = std::max(std::abs(cx - 32) - 20, 0.0);
            const double qy = std::max(std::abs(cy - 32) - 20, 0.0);
            // Distance from the rounded outline, negative inside. In a middle row, x = 0 gives qx
            // = 11.5, edge 0 and alpha 0.5, while x = 1 gives edge -1 and full alpha.
            const double edge = std::hypot(qx, qy) - 11.5;
            const double alpha = std::clamp(0.5 - edge, 0.0, 1.0);
            // Gradient from slate blue at the top to teal at the bottom.
            const double g = cy / kSize;
            double r = 40 + 10 * g, gr = 60 + 90 * g, b = 120 + 20 * g;
            // A bold white "V".
            const double d = std::min(SegmentDistance(cx, cy, 18, 16, 32, 48),
                                      SegmentDistance(cx, cy, 46, 16, 32, 48));
            const double ink = std::clamp(5.0 - d, 0.0, 1.0);
            r += (250 - r) * ink;
            gr += (245 - gr) * ink;
            b += (230 - b) * ink;
            raw += static_cast<char>(std::lround(r));
            raw += static_cast<char>(std::lround(gr));
            raw += static_cast<char>(std::lround(b));
            raw += static_cast<char>(std::lround(alpha * 255));
        }
    }
    // packedSize goes into compress2 as the buffer's capacity and comes back as the length used.
    // The resize afterwards cuts the unused tail, which would otherwise end up in the IDAT chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);

    Bytes png = "\x89PNG\r\n\x1a\n";
    Bytes header;
    PutBe32(header, kSize);
    PutBe32(header, kSize);
    header += '\x08';  // bit depth
    header += '\x06';  // RGBA
    // The compression, filter and interlace methods, all 0, bring the header to the required 13
    // bytes.
    header += std::string(3, '\0');
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    return png;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out errors still held back by buffering. A failed open is
    // caught here too, as the stream stays in its failed state.
    if (!out.flush()) {
        std::fprintf(stderr, "skav-assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skav-assetgen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    // The error code overload does not throw on a file system error. If the folder could not be
    // made, the first WriteFile fails and reports it.
    std::filesystem::create_directories(dir, ec);
    // The && chain stops at the first failure, so later files are then neither built nor written,
    // and the exit code is 1.
    return WriteFile(dir + "/music.mod", MakeModule()) &&
                   WriteFile(dir + "/click.wav", MakeClick()) &&
                   WriteFile(dir + "/skav.png", MakeIcon())
               ? 0
               : 1;
}
