// The sample files that the tour makes for the sound and image programs, and
// the measurement that shows what the sound converters did to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tour {

// 16-bit stereo samples.
struct stereo {
    int rate = 44100;
    std::vector<std::int16_t> left, right;
};

// The two sounds of the sample recording, as they were mixed in.
struct sample_sounds {
    std::vector<double> centre;  // the same in both channels
    std::vector<double> side;    // in the left channel only
};

constexpr double centre_hz = 440.0;
constexpr double side_hz = 660.0;

// One second of a 440 Hz tone in the centre and a 660 Hz tone panned hard left.
// Both have whole periods in the second, so they do not leak into each other's level.
sample_sounds make_sounds(int rate);
stereo mix(const sample_sounds& sounds, int rate);

// A canonical 44-byte-header PCM WAV file.
std::string wav_bytes(const stereo& sound);
// Reads a 16-bit stereo PCM WAV file by walking its chunks; on failure says why.
bool read_wav(const std::string& path, stereo& sound, std::string& error);

// How strongly `source` is present in `channel`: 1 means as loud as it was
// mixed in, 0 absent, a negative value inverted (least-squares projection).
double level_of(const std::vector<std::int16_t>& channel, const std::vector<double>& source);

// An uncompressed 24-bit BMP picture with a colour gradient (width a multiple of 4).
std::string bmp_bytes(int width, int height);

bool write_file(const std::string& path, const std::string& bytes);
bool read_file(const std::string& path, std::string& bytes);

}  // namespace tour
