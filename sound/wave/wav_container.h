// One stereo PCM WAV recording in memory: the fields of its RIFF and format
// headers, its sample data in one buffer made for 16-byte block processing,
// and the paths it was last read from and written to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class wav_container {
public:
    wav_container() = default;
    ~wav_container();
    wav_container(const wav_container&) = delete;
    wav_container& operator=(const wav_container&) = delete;

    // Reads the file whole. 0, or:
    //  -1 cannot be opened (also: a path of 260 bytes or more, which
    //     input_name cannot hold)
    //  -2 fewer than 12 bytes   -3 bytes 8-11 not "WAVE"   -4 bytes 0-3 not "RIFF"
    //  -5 a "fmt " chunk with fewer than 16 bytes before the end of the file
    //  -6 the sample buffer cannot be allocated
    //  -7 the sample data cannot be read in full, an empty "data" chunk, or no
    //     "data" chunk at all: a loaded container always has samples to convert
    //  -8 not PCM, or no "fmt " chunk
    //  -9 neither 8 nor 16 bits per sample, or an nBlockAlign of 0 or smaller
    //     than one sample of every channel, which would let the frame count
    //     run past the buffer
    int load_wav(const char* path);

    // Writes the canonical 44-byte header and the data. 0, or:
    //  -1 cannot be created (also: a path of 252 bytes or more)
    //  -2 the header cannot be written   -3 the data cannot be written
    // What was at the path stays as it was on every failure: the file is
    // written beside it and takes its place only once complete. The one
    // exception is a writable file in a directory that takes no new file,
    // which can only be written in place (platform/files.h).
    int save_wav(const char* path);

    // True for PCM, stereo, 8 or 16 bits; otherwise prints why and is false.
    bool check_format() const;

    bool is_pcm() const { return wFormatTag == 1; }
    bool is_stereo() const { return nChannels == 2; }
    bool is_8bit() const { return wBitsPerSample == 8; }
    bool is_16bit() const { return wBitsPerSample == 16; }
    std::uint16_t bits_per_sample() const { return wBitsPerSample; }

    // The 16-byte aligned sample buffer (null if none); callers may change
    // its bytes in place and never free it. It holds data_size bytes and
    // 33 to 48 bytes of zeroed slack behind them, so that a block loop may
    // run its last block past the data.
    std::uint8_t* sample_data() const { return samples; }

    // data_size / nBlockAlign; 0 while nBlockAlign is 0.
    std::uint32_t frame_count() const { return nBlockAlign == 0 ? 0 : data_size / nBlockAlign; }

    const char* input_path() const { return input_name; }
    const char* output_path() const { return output_name; }

private:
    bool read_format_block(std::FILE* file);
    // The count of bytes written (44), or -1 when the write failed.
    long long write_header(std::FILE* file) const;
    bool write_samples(std::FILE* file) const;
    bool allocate_samples();
    void release_samples();

    // The header fields in the order the file stores them.
    char ckID[4] = {};
    std::uint32_t ckSize = 0;
    char form_type[4] = {};
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;

    std::uint8_t* samples = nullptr;
    std::uint32_t data_size = 0;
    char input_name[260] = {};
    char output_name[252] = {};
};
