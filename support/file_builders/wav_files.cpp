// The crafted WAV files: their chunks byte by byte, and the channel
// difference the converters should write from a file's samples.
#include "wav_files.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "little_endian.h"

namespace wav_files {

std::string le16(std::uint16_t value)
{
    std::string bytes;
    little_endian::append16(bytes, value);
    return bytes;
}

std::string le32(std::uint32_t value)
{
    std::string bytes;
    little_endian::append32(bytes, value);
    return bytes;
}

std::string chunk(const std::string& id, const std::string& body)
{
    // The size field is 32 bits, so a body of 4 GiB or more would have its length cut to the low
    // 32 bits.
    return chunk_sized(id, static_cast<std::uint32_t>(body.size()), body);
}

std::string chunk_sized(const std::string& id, std::uint32_t size, const std::string& body)
{
    // `size` is written unchecked against `body`, so a chunk can claim more or fewer bytes than it
    // holds.
    return id + le32(size) + body;
}

std::string format_block(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg,
                         std::uint16_t align, std::uint16_t bits)
{
    return le16(tag) + le16(channels) + le32(rate) + le32(avg) + le16(align) + le16(bits);
}

std::string fmt_chunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg,
                      std::uint16_t align, std::uint16_t bits, std::size_t extra)
{
    // The chunk's size counts the extra zeros too: `extra` = 2 gives a size of 18.
    return chunk("fmt ", format_block(tag, channels, rate, avg, align, bits) + std::string(extra, '\0'));
}

std::string pcm_fmt(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate)
{
    // Bytes per frame: 2 channels of 16 bits give 4, and at 8000 frames a second the byte rate is
    // 32000.
    const auto align = static_cast<std::uint16_t>(channels * (bits / 8));
    return fmt_chunk(1, channels, rate, rate * align, align, bits);
}

std::string riff(const std::string& chunks)
{
    // The 4 is for "WAVE", which the size counts; "RIFF" and the size field itself are left out.
    return "RIFF" + le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

std::string canonical(std::uint16_t channels, std::uint16_t bits, const std::string& data, std::uint32_t rate)
{
    return riff(pcm_fmt(channels, bits, rate) + chunk("data", data));
}

std::string random_bytes(std::size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    // Drawn as int because the standard distribution does not support character types.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(byte(engine));
    }
    return bytes;
}

namespace {

int saturated(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

}  // namespace

std::string channel_difference(std::uint16_t bits, const std::string& data)
{
    // Stereo is assumed, and every `bits` other than 8 is read as 16-bit samples.
    const std::size_t frame = bits == 8 ? 2 : 4;
    // The outer remainder adds nothing to whole frames: with frames of 4, 6 bytes get 2 more and 8
    // bytes get 0.
    std::string padded = data + std::string((frame - data.size() % frame) % frame, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(padded.data());
    std::string out = padded;
    for (std::size_t at = 0; at < padded.size(); at += frame) {
        if (bits == 8) {
            const int left = in[at], right = in[at + 1];
            // 8-bit samples are unsigned around 128. The subtraction cancels that offset, so it is
            // added back after clamping: 200 and 50 give 150, clamped to 127, stored as 255.
            out[at] = static_cast<char>(saturated(left - right, -128, 127) + 128);
            out[at + 1] = static_cast<char>(saturated(right - left, -128, 127) + 128);
        } else {
            // The cast restores the sign (0xFFFF becomes -1), and int holds the widest difference,
            // 65535, before it is clamped.
            const int left = static_cast<std::int16_t>(little_endian::get16(in + at));
            const int right = static_cast<std::int16_t>(little_endian::get16(in + at + 2));
            // Four bytes replace four, so later offsets stay valid.
            out.replace(at, 4,
                        le16(static_cast<std::uint16_t>(saturated(left - right, -32768, 32767))) +
                            le16(static_cast<std::uint16_t>(saturated(right - left, -32768, 32767))));
        }
    }
    out.resize(data.size());
    return out;
}

}  // namespace wav_files
