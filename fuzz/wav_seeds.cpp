// Writes the seed corpus of wav_fuzzer into the directory given: files crafted
// like those of the container tests, a sound one of each width and the
// shapes at the edges of the chunk walk.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "wav_files.h"

using namespace wav_files;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wav_seeds <directory>\n");
        return 2;
    }
    // 40 bytes make 20 stereo frames at 8 bits; the 64 bytes of d16 make 16 at 16 bits.
    const std::string d8 = random_bytes(40, 1);
    const std::string d16 = random_bytes(64, 2);
    const std::string data8 = chunk("data", d8);
    const std::string data16 = chunk("data", d16);
    const std::string fmt8 = pcm_fmt(2, 8);
    const std::string fmt16 = pcm_fmt(2, 16);
    // odd_data ends inside a frame: 37 bytes are 9 frames of 4 and one byte over. odd_chunk holds
    // 3 bytes, and RIFF pads chunks to an even length, so the next header lies one byte further
    // on. data_too_long claims 100 bytes where 40 follow. big_align says 8 bytes a frame where two
    // 16-bit channels take 4. The size in huge_chunk wraps a 32-bit position: 0xFFFFFFF0 + 16 is
    // already 0.
    const std::vector<std::pair<const char*, std::string>> seeds = {
        {"stereo8", canonical(2, 8, d8)},
        {"stereo16", canonical(2, 16, d16)},
        {"odd_data", canonical(2, 16, random_bytes(37, 3))},
        {"mono16", riff(pcm_fmt(1, 16) + data16)},
        {"fmt18", riff(fmt_chunk(1, 2, 8000, 16000, 2, 8, 2) + data8)},
        {"extensible", riff(fmt_chunk(0xFFFE, 2, 8000, 32000, 4, 16, 24) + data16)},
        {"list_fact", riff(chunk("LIST", "INFOISFT" + le32(4) + "tool") + fmt16 + chunk("fact", le32(10)) + data16 +
                           chunk("LIST", "INFO"))},
        {"odd_chunk", riff(chunk("junk", "abc") + fmt8 + data8)},
        {"data_first", riff(data16 + fmt16)},
        {"data_too_long", riff(fmt8 + chunk_sized("data", 100, d8))},
        {"data_huge", riff(fmt8 + chunk_sized("data", 0xFFFFFFFF, d8))},
        {"big_align", riff(fmt_chunk(1, 2, 8000, 64000, 8, 16) + data16)},
        {"zero_align", riff(fmt_chunk(1, 2, 8000, 32000, 0, 16) + data16)},
        {"bits24", riff(pcm_fmt(2, 24) + chunk("data", random_bytes(36, 4)))},
        {"two_fmt", riff(pcm_fmt(1, 16, 44100) + pcm_fmt(2, 8) + data8)},
        {"two_data", riff(fmt8 + chunk("data", random_bytes(24, 5)) + data8)},
        {"huge_chunk", riff(fmt8 + data8 + chunk_sized("junk", 0xFFFFFFF0, "abcd"))},
    };
    for (const auto& [name, bytes] : seeds) {
        std::FILE* out = std::fopen((std::filesystem::path(argv[1]) / (std::string(name) + ".wav")).c_str(), "wb");
        // An empty seed would count as a failure here, since fwrite returns 0 for it; none in the
        // table is empty. The first failure ends the run and leaves the seeds already written in
        // place.
        if (out == nullptr || std::fwrite(bytes.data(), bytes.size(), 1, out) != 1 || std::fclose(out) != 0) {
            std::fprintf(stderr, "cannot write the seed %s\n", name);
            return 1;
        }
    }
    return 0;
}
