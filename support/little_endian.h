// The little-endian fields of the WAV and BMP headers, read and written byte
// by byte, so that the result is the same on every machine and at any
// alignment. Raw buffers for the programs; byte strings for the tools and
// the tests that build files in std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace little_endian {

inline std::uint16_t get16(const unsigned char* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t get32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(get16(at)) | static_cast<std::uint32_t>(get16(at + 2)) << 16;
}

inline void put16(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

inline void put32(unsigned char* at, std::uint32_t value)
{
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

inline const unsigned char* bytes_of(const std::string& bytes, std::size_t at)
{
    return reinterpret_cast<const unsigned char*>(bytes.data()) + at;
}

inline std::uint16_t get16(const std::string& bytes, std::size_t at)
{
    return get16(bytes_of(bytes, at));
}

inline std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    return get32(bytes_of(bytes, at));
}

// Rewrites the field at `at`, which must lie inside `bytes`.
inline void put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    put16(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

inline void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    put32(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

inline void append16(std::string& bytes, std::uint16_t value)
{
    bytes.resize(bytes.size() + 2);
    put16(bytes, bytes.size() - 2, value);
}

inline void append32(std::string& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    put32(bytes, bytes.size() - 4, value);
}

}  // namespace little_endian
