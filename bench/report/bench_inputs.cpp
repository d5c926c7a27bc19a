// Writes the large inputs of the performance report:
//
//   bench_inputs wav16 <data bytes> <file>   16-bit stereo PCM WAV, 44.1 kHz
//   bench_inputs wav8  <data bytes> <file>   8-bit stereo PCM WAV, 44.1 kHz
//   bench_inputs bmp <width> <height> <file> 24-bit bottom-up BMP
//
// The samples are a centre voice common to both channels plus a different
// noise on each side, kept small enough that no channel difference clips, so
// that every tool does its ordinary work. A file that cannot be written whole
// is removed and the status is 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canonical_headers.h"

namespace {

// A fixed generator, so that every run measures the same bytes.
struct xorshift {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
};

// One chunk of sample bytes for the WAV writer.
void fill_samples(unsigned bits, xorshift& random, std::vector<unsigned char>& chunk)
{
    for (std::size_t i = 0; i + 2 * bits / 8 <= chunk.size(); i += 2 * bits / 8) {
        const std::uint32_t r = random.next();
        if (bits == 16) {
            const int centre = static_cast<int>(r & 0x3FFF) - 0x2000;
            const int left = centre + static_cast<int>((r >> 14) & 0x3FF) - 0x200;
            const int right = centre + static_cast<int>((r >> 24) & 0xFF) - 0x80;
            chunk[i] = static_cast<unsigned char>(left);
            chunk[i + 1] = static_cast<unsigned char>(left >> 8);
            chunk[i + 2] = static_cast<unsigned char>(right);
            chunk[i + 3] = static_cast<unsigned char>(right >> 8);
        } else {
            const int centre = 128 + static_cast<int>(r & 0x3F) - 0x20;
            chunk[i] = static_cast<unsigned char>(centre + static_cast<int>((r >> 8) & 0x1F) - 0x10);
            chunk[i + 1] = static_cast<unsigned char>(centre + static_cast<int>((r >> 16) & 0x1F) - 0x10);
        }
    }
}

bool parse_count(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text && *end == '\0';
}

int usage()
{
    std::fprintf(stderr, "usage: bench_inputs wav16|wav8 <data bytes> <file>\n"
                         "       bench_inputs bmp <width, a multiple of 4> <height> <file>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string kind = argv[1];
    std::uint64_t a = 0, b = 0;
    std::string header;
    std::uint64_t body = 0;
    const char* path = nullptr;
    unsigned bits = 0;
    if ((kind == "wav16" || kind == "wav8") && argc == 4 && parse_count(argv[2], a) && a <= 0xFFFFFFFFu - 36) {
        bits = kind == "wav16" ? 16 : 8;
        a -= a % (2 * bits / 8);  // whole frames only
        header = canonical::stereo_wav_header(bits, 44100, static_cast<std::uint32_t>(a));
        body = a;
        path = argv[3];
    } else if (kind == "bmp" && argc == 5 && parse_count(argv[2], a) && parse_count(argv[3], b) && a % 4 == 0 &&
               a > 0 && b > 0 && 3 * a * b <= 0xFFFFFFFFu - 54) {
        header = canonical::bmp_header(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
        body = 3 * a * b;
        path = argv[4];
    } else {
        return usage();
    }

    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    xorshift random;
    std::vector<unsigned char> chunk(1 << 20);
    for (std::uint64_t done = 0; ok && done < body;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), body - done));
        if (bits)
            fill_samples(bits, random, chunk);
        else
            for (std::size_t i = 0; i < n; ++i)  // a picture of noise in every colour
                chunk[i] = static_cast<unsigned char>(random.next());
        ok = std::fwrite(chunk.data(), 1, n, file) == n;
        done += n;
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::perror(path);
        std::remove(path);
        return 1;
    }
    return 0;
}
