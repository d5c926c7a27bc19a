// The tour's sample recording (tones mixed to the left, the right and the
// centre) and picture, written as WAV and BMP files, and the level of each
// tone read back from a converted recording.
#include "samples.h"

#include <unistd.h>

#include "canonical_headers.h"
#include "little_endian.h"
#include "on_this_system.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace tour {

namespace {

using little_endian::get16;
using little_endian::get32;

// One second is exactly rate samples. The product starts with a double, so the division by rate is
// not an integer one.
std::vector<double> tone(double hz, double amplitude, int rate)
{
    std::vector<double> samples(rate);
    for (int n = 0; n < rate; ++n) {
        samples[n] = amplitude * std::sin(2 * std::numbers::pi * hz * n / rate);
    }
    return samples;
}

}  // namespace

sample_sounds make_sounds(int rate)
{
    // Loud enough to measure, quiet enough that left minus right never saturates.
    return {tone(centre_hz, 8000, rate), tone(side_hz, 6000, rate)};
}

// The left peak stays within 8000 + 6000 = 14000, well inside 16 bits. The loop runs over centre,
// so side must be at least as long.
stereo mix(const sample_sounds& sounds, int rate)
{
    stereo sound;
    sound.rate = rate;
    for (std::size_t n = 0; n < sounds.centre.size(); ++n) {
        sound.left.push_back(static_cast<std::int16_t>(std::lround(sounds.centre[n] + sounds.side[n])));
        sound.right.push_back(static_cast<std::int16_t>(std::lround(sounds.centre[n])));
    }
    return sound;
}

std::string wav_bytes(const stereo& sound)
{
    // A frame is two channels of two bytes, so 44100 frames take 176400 bytes. The right channel
    // must be as long as the left.
    const std::uint32_t data_size = static_cast<std::uint32_t>(sound.left.size() * 4);
    std::string bytes = canonical::stereo_wav_header(16, static_cast<std::uint32_t>(sound.rate), data_size);
    for (std::size_t n = 0; n < sound.left.size(); ++n) {
        little_endian::append16(bytes, static_cast<std::uint16_t>(sound.left[n]));
        little_endian::append16(bytes, static_cast<std::uint16_t>(sound.right[n]));
    }
    return bytes;
}

bool read_wav(const std::string& path, stereo& sound, std::string& error)
{
    std::string bytes;
    if (!read_file(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }
    bool format_seen = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = get32(bytes, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap, whatever
        // size claims.
        if (size > bytes.size() - body) {
            error = path + ": the " + id + " chunk runs past the end of the file";
            return false;
        }
        if (id == "fmt " && size >= 16) {
            if (get16(bytes, body) != 1 || get16(bytes, body + 2) != 2 || get16(bytes, body + 14) != 16) {
                error = path + " is not 16-bit stereo PCM";
                return false;
            }
            sound.rate = static_cast<int>(get32(bytes, body + 4));
            // A data chunk met before the format is skipped like an unknown one, since its layout
            // is not yet checked.
            format_seen = true;
        } else if (id == "data" && format_seen) {
            sound.left.clear();
            sound.right.clear();
            // An incomplete last frame is dropped: 10 bytes of data give two frames.
            for (std::size_t n = body; n + 4 <= body + size; n += 4) {
                sound.left.push_back(static_cast<std::int16_t>(get16(bytes, n)));
                sound.right.push_back(static_cast<std::int16_t>(get16(bytes, n + 2)));
            }
            return true;
        }
        at = body + size + (size & 1);  // chunks are padded to an even size
    }
    error = path + " has no format and data chunks";
    return false;
}

double level_of(const std::vector<std::int16_t>& channel, const std::vector<double>& source)
{
    double dot = 0, energy = 0;
    for (std::size_t n = 0; n < channel.size() && n < source.size(); ++n) {
        dot += channel[n] * source[n];
        energy += source[n] * source[n];
    }
    // If channel is a times source, dot is a times energy and the quotient is a. A silent source
    // gives 0 instead of a division by zero.
    return energy > 0 ? dot / energy : 0;
}

std::string bmp_bytes(int width, int height)
{
    std::string bytes = canonical::bmp_header(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At width 256 the blue value is x itself, from 0 to 255. The inner condition keeps a
            // picture one pixel wide from dividing by zero.
            bytes += static_cast<char>(255 * x / (width - 1 > 0 ? width - 1 : 1));        // blue
            bytes += static_cast<char>(255 * y / (height - 1 > 0 ? height - 1 : 1));      // green
            bytes += static_cast<char>(255 - 255 * x / (width - 1 > 0 ? width - 1 : 1));  // red
        }
    }
    return bytes;
}

// The tour's paths are UTF-8 on every system; opened as such (utf8_path).
// Written beside the path and renamed into place when whole: the sample
// files stay in a folder that another tour may be reading at the same time
// (and a file that holds the bytes already is left as it is, since Windows
// renames nothing over a file that is open).
bool write_file(const std::string& path, const std::string& bytes)
{
    if (std::string there; read_file(path, there) && there == bytes) {
        return true;
    }
    const auto target = utf8_path(path);
    auto written = target;
    written += ".new-" + std::to_string(getpid());
    std::ofstream out(written, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code error;
    if (out) {
        std::filesystem::rename(written, target, error);
    }
    if (!out || error) {
        std::filesystem::remove(written, error);
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::string& bytes)
{
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace tour
