// Crafted WAV files, and what the converters should make of them: for the
// tests of the sound programs and the seeds of the WAV fuzzer.
#pragma once

#include <cstdint>
#include <string>

namespace wav_files {

// Byte strings: the files and their sample data are kept in std::string.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);

// A chunk whose size field tells the length of `body`, or `size` when given.
std::string chunk(const std::string& id, const std::string& body);
std::string chunk_sized(const std::string& id, std::uint32_t size, const std::string& body);

// The 16 bytes of a format block, and a "fmt " chunk holding them and `extra` zero bytes more.
std::string format_block(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg,
                         std::uint16_t align, std::uint16_t bits);
std::string fmt_chunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg,
                      std::uint16_t align, std::uint16_t bits, std::size_t extra = 0);
// A consistent PCM "fmt " chunk.
std::string pcm_fmt(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 8000);

// "RIFF", the size of what follows, "WAVE", then `chunks`.
std::string riff(const std::string& chunks);

// The canonical file: the 44-byte header the container writes, then the data.
std::string canonical(std::uint16_t channels, std::uint16_t bits, const std::string& data, std::uint32_t rate = 8000);

std::string random_bytes(std::size_t count, unsigned seed);

// The channel difference of the formulas, frame by frame. An incomplete last
// frame is completed with zero bytes, as the zeroed slack completes it, and
// only its own bytes are kept.
std::string channel_difference(std::uint16_t bits, const std::string& data);

}  // namespace wav_files
