// The faster block loops of bench/sound write exactly what the lesson's loop
// of their width writes, over every 8-bit frame and the 16-bit extremes, for
// block counts that end inside each of their loops' tails, and touch nothing
// after the blocks they were given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case_name.h"
#include "channel_blocks.h"
#include "fast_blocks.h"

namespace {

struct loop_case {
    std::string name;
    channel_blocks::block_loop_fn fast;
    channel_blocks::block_loop_fn lesson;
    bool avx2;
};

const loop_case loops[] = {
    {"8-bit lean", fast_blocks::subtract_blocks_8bit_lean, channel_blocks::subtract_blocks_8bit, false},
    {"8-bit AVX2", fast_blocks::subtract_blocks_8bit_avx2, channel_blocks::subtract_blocks_8bit, true},
    {"16-bit AVX2", fast_blocks::subtract_blocks_16bit_avx2, channel_blocks::subtract_blocks_16bit, true},
};

// Every pair of bytes (all 8-bit frames; as 16-bit words, every word), then
// the 16-bit extremes beside each other, then a pattern.
std::vector<std::uint8_t> samples(std::size_t bytes)
{
    std::vector<std::uint8_t> made(bytes);
    std::size_t at = 0;
    for (unsigned pair = 0; pair < 65536 && at + 2 <= bytes; ++pair, at += 2) {
        made[at] = static_cast<std::uint8_t>(pair);
        made[at + 1] = static_cast<std::uint8_t>(pair >> 8);
    }
    const std::uint16_t extremes[] = {0x8000, 0x7fff, 0x7fff, 0x8000, 0x0000, 0x8000, 0xffff, 0x7fff};
    for (int round = 0; round < 64 && at + 16 <= bytes; ++round) {
        for (const std::uint16_t word : extremes) {
            made[at++] = static_cast<std::uint8_t>(word);
            made[at++] = static_cast<std::uint8_t>(word >> 8);
        }
    }
    for (; at < bytes; ++at) {
        made[at] = static_cast<std::uint8_t>(at * 2654435761u >> 13);
    }
    return made;
}

class FastBlocks : public testing::TestWithParam<loop_case> {};

TEST_P(FastBlocks, WriteWhatTheLessonsLoopWrites)
{
    const loop_case& loop = GetParam();
    if (loop.avx2 && !fast_blocks::avx2_available()) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    // Ends in the 128-byte loop, the 32-byte one and the odd block, and one
    // that takes the lesson's whole chunk pairs.
    for (const std::size_t blocks : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{9},
                                     std::size_t{8192 + 64 + 3}, 2 * channel_blocks::chunk_blocks + 5}) {
        const std::size_t slack = 4;
        std::vector<std::uint8_t> want = samples((blocks + slack) * 16);
        std::vector<std::uint8_t> got = want;
        // 16-byte aligned starts, as the converters give them; vector's own
        // storage is aligned for its allocator only, so both start at an offset.
        auto aligned = [](std::vector<std::uint8_t>& bytes) {
            return bytes.data() + (16 - reinterpret_cast<std::uintptr_t>(bytes.data()) % 16) % 16;
        };
        want.resize(want.size() + 16);
        got.resize(got.size() + 16);
        loop.lesson(aligned(want), blocks);
        loop.fast(aligned(got), blocks);
        ASSERT_EQ(aligned(want) - want.data(), aligned(got) - got.data()) << blocks << " blocks";
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << blocks << " blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, FastBlocks, testing::ValuesIn(loops), harness::row_name);

}  // namespace
