// The plain file headers that the tour and the performance report write in
// front of the samples and pixels they make: a canonical 44-byte header of a
// stereo PCM WAV file, and a 54-byte header of a bottom-up 24-bit BMP.
#pragma once

#include <cstdint>
#include <string>

namespace canonical {

inline void put16(std::string& bytes, unsigned value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(std::string& bytes, std::uint32_t value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// `data_bytes` must leave room for the 36 header bytes counted in the RIFF size.
inline std::string stereo_wav_header(unsigned bits, std::uint32_t rate, std::uint32_t data_bytes)
{
    const unsigned block = 2 * bits / 8;
    std::string bytes = "RIFF";
    put32(bytes, 36 + data_bytes);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);  // PCM
    put16(bytes, 2);  // channels
    put32(bytes, rate);
    put32(bytes, rate * block);  // bytes per second
    put16(bytes, block);
    put16(bytes, bits);
    bytes += "data";
    put32(bytes, data_bytes);
    return bytes;
}

// `width` a multiple of 4, so that the rows need no padding.
inline std::string bmp_header(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t pixel_bytes = 3 * width * height;
    std::string bytes = "BM";
    put32(bytes, 14 + 40 + pixel_bytes);
    put32(bytes, 0);        // reserved
    put32(bytes, 14 + 40);  // offset of the pixels
    put32(bytes, 40);       // info header size
    put32(bytes, width);
    put32(bytes, height);
    put16(bytes, 1);   // planes
    put16(bytes, 24);  // bits per pixel
    put32(bytes, 0);   // no compression
    put32(bytes, pixel_bytes);
    put32(bytes, 2835);  // 72 dpi
    put32(bytes, 2835);
    put32(bytes, 0);
    put32(bytes, 0);
    return bytes;
}

}  // namespace canonical
