#include "wav_container.h"

#include <cstring>

#include "little_endian.h"
#include "platform/aligned_memory.h"
#include "platform/files.h"

namespace {

using little_endian::get16;
using little_endian::get32;
using little_endian::put16;
using little_endian::put32;

bool same_id(const void* id, const char* text)
{
    return std::memcmp(id, text, 4) == 0;
}

// Copies a path that fits the field, with its terminating zero.
bool copy_path(char* field, std::size_t field_size, const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= field_size) {
        return false;
    }
    std::memcpy(field, path, length + 1);
    return true;
}

constexpr std::size_t block_bytes = 16;

}  // namespace

wav_container::~wav_container()
{
    release_samples();
}

bool wav_container::read_format_block(std::FILE* file)
{
    unsigned char block[16];
    if (std::fread(block, sizeof block, 1, file) != 1) {
        return false;
    }
    wFormatTag = get16(block);
    nChannels = get16(block + 2);
    nSamplesPerSec = get32(block + 4);
    nAvgBytesPerSec = get32(block + 8);
    nBlockAlign = get16(block + 12);
    wBitsPerSample = get16(block + 14);
    return true;
}

// Whole blocks, with two to three spare blocks behind the data; the slack is
// zeroed so that an incomplete last frame converts the same on every run.
bool wav_container::allocate_samples()
{
    const std::size_t size = (std::size_t{data_size} / block_bytes + 3) * block_bytes;
    samples = static_cast<std::uint8_t*>(platform::aligned_allocate(size, block_bytes));
    if (samples == nullptr) {
        return false;
    }
    std::memset(samples + data_size, 0, size - data_size);
    return true;
}

void wav_container::release_samples()
{
    platform::aligned_release(samples);
    samples = nullptr;
}

int wav_container::load_wav(const char* path)
{
    input_name[0] = '\0';
    if (std::strlen(path) >= sizeof input_name) {
        return -1;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return -1;
    }
    unsigned char riff[12];
    if (std::fread(riff, sizeof riff, 1, file) != 1) {
        std::fclose(file);
        return -2;
    }
    std::memcpy(ckID, riff, 4);
    ckSize = get32(riff + 4);
    std::memcpy(form_type, riff + 8, 4);
    if (!same_id(form_type, "WAVE")) {
        std::fclose(file);
        return -3;
    }
    if (!same_id(ckID, "RIFF")) {
        std::fclose(file);
        return -4;
    }

    // Positions in 64 bits: a chunk size near 4 GiB never wraps the walk back
    // to a header it has read. No pad byte follows a chunk of odd size.
    std::uint64_t position = sizeof riff;
    unsigned char header[8];
    while (std::fread(header, sizeof header, 1, file) == 1) {
        const std::uint64_t body = position + sizeof header;
        const std::uint32_t size = get32(header + 4);
        if (same_id(header, "fmt ")) {
            if (!read_format_block(file)) {
                std::fclose(file);
                return -5;
            }
        } else if (same_id(header, "data")) {
            release_samples();
            data_size = size;
            if (!allocate_samples()) {
                std::fclose(file);
                return -6;
            }
            // An item of zero bytes never counts as read, so empty data fails here too.
            if (std::fread(samples, data_size, 1, file) != 1) {
                release_samples();
                std::fclose(file);
                return -7;
            }
        }
        position = body + size;
        platform::seek_from_start(file, position);
    }
    std::fclose(file);

    if (wFormatTag != 1) {
        return -8;
    }
    if (wBitsPerSample != 8 && wBitsPerSample != 16) {
        return -9;
    }
    // Without these two the converters' block counts could leave the buffer
    // or be taken through no buffer at all; such files are refused.
    if (nBlockAlign == 0 || nBlockAlign < nChannels * (wBitsPerSample / 8)) {
        return -9;
    }
    if (samples == nullptr) {
        return -7;
    }
    copy_path(input_name, sizeof input_name, path);
    return 0;
}

long long wav_container::write_header(std::FILE* file) const
{
    const auto block_align = static_cast<std::uint16_t>(nChannels * (wBitsPerSample / 8));
    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, data_size + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, nChannels);
    put32(header + 24, nSamplesPerSec);
    put32(header + 28, nChannels * (wBitsPerSample / 8) * nSamplesPerSec);
    put16(header + 32, block_align);
    put16(header + 34, wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data_size);
    // Judged by what was written, not by the stream's position: a pipe has none.
    if (std::fwrite(header, sizeof header, 1, file) != 1) {
        return -1;
    }
    return static_cast<long long>(sizeof header);
}

bool wav_container::write_samples(std::FILE* file) const
{
    return std::fwrite(samples, data_size, 1, file) == 1;
}

int wav_container::save_wav(const char* path)
{
    output_name[0] = '\0';
    if (std::strlen(path) >= sizeof output_name) {
        return -1;
    }
    // The whole size, so that a file written in place has its room before its first byte.
    platform::output_file output;
    if (!platform::open_output(path, output, 44 + static_cast<std::uint64_t>(data_size))) {
        return -1;
    }
    if (write_header(output.stream) != 44) {
        platform::abandon_output(output);
        return -2;
    }
    if (!write_samples(output.stream)) {
        platform::abandon_output(output);
        return -3;
    }
    // A failed flush, sync, close or rename loses the data as surely as a failed write.
    if (!platform::finish_output(output)) {
        return -3;
    }
    copy_path(output_name, sizeof output_name, path);
    return 0;
}

bool wav_container::check_format() const
{
    if (!is_pcm()) {
        std::fprintf(stderr, "\nこのプログラムは無圧縮PCM");
        std::fprintf(stderr, "のみを対象とします.\n");
        return false;
    }
    if (!is_stereo()) {
        std::fprintf(stdout, "\n入力ファイルはステレオでなければなりません.\n");
        return false;
    }
    if (!is_8bit() && !is_16bit()) {
        std::fprintf(stderr, "\nこのプログラムは8/16ビットサンプリング");
        std::fprintf(stderr, "されたものを対象とします\n");
        return false;
    }
    return true;
}
