/*
 * Checks the block loops of channel_blocks, which replace stereo samples in place by the saturated
 * difference of the two channels, against hand-worked frames and against channel_difference. A
 * test builds a string of frames; converted() copies it into a guarded_buffer, runs one row's loop
 * over it, checks the guards and returns as many bytes as went in. The rows of widths let the same
 * checks run over the 8-bit loop and both 16-bit ones. The last test stands apart and covers the
 * aligned allocation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "channel_blocks.h"
#include "platform/aligned_memory.h"
#include "scratch.h"
#include "text.h"
#include "wav_files.h"

namespace {

using namespace wav_files;
using harness::read_file;
using harness::scratch_dir;
using harness::write_file;

using block_loop = void (*)(std::uint8_t*, std::size_t);

// frame_bytes counts both channels, so it is bits / 4. frames_per_block must belong to the same
// loop, because converted() derives the loop's block count from it.
struct width {
    const char* name;
    std::uint16_t bits;
    std::uint32_t frame_bytes;
    std::uint32_t frames_per_block;
    block_loop loop;
};

// Some tests pick rows by index: 0 is the 8-bit loop, 1 and 2 are the 16-bit ones, so the order
// matters.
const width widths[] = {
    {"8-bit", 8, 2, channel_blocks::frames_per_block_8bit, channel_blocks::subtract_blocks_8bit},
    {"16-bit", 16, 4, channel_blocks::frames_per_block_16bit, channel_blocks::subtract_blocks_16bit},
    {"16-bit with prefetch", 16, 4, channel_blocks::frames_per_block_16bit,
     channel_blocks::subtract_blocks_16bit_prefetching},
};

// A sample buffer laid out as the container lays it out, inside guard bytes
// that no block loop may touch.
class guarded_buffer {
public:
    // Leaves 33 to 48 bytes of slack behind the data: 20 bytes give (1 + 3) * 16 = 64, and empty
    // data still gets 48. size_ has to be declared before memory_, whose length is computed from
    // it.
    explicit guarded_buffer(const std::string& data)
        : size_((data.size() / 16 + 3) * 16), memory_(size_ + 2 * guard, guard_byte)
    {
        // The vector's storage is aligned for new, which is 16 bytes on x86-64.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start()) % 16, 0u);
        std::memcpy(start(), data.data(), data.size());
        // Replaces the guard pattern in the slack by zeros, because a loop over whole blocks also
        // reads bytes behind the data.
        std::memset(start() + data.size(), 0, size_ - data.size());
    }
    std::uint8_t* start() { return memory_.data() + guard; }
    std::string bytes(std::size_t count) { return {reinterpret_cast<char*>(start()), count}; }
    bool guards_intact() const
    {
        // The slack is not compared, since whole blocks may write into it; only the 64 bytes on
        // either side must be unchanged.
        for (std::size_t at = 0; at < guard; ++at) {
            if (memory_[at] != guard_byte || memory_[guard + size_ + at] != guard_byte) {
                return false;
            }
        }
        return true;
    }

private:
    // Has to stay a multiple of 16, or start() loses the alignment of the vector's storage.
    static constexpr std::size_t guard = 64;
    static constexpr std::uint8_t guard_byte = 0xA5;
    std::size_t size_;
    std::vector<std::uint8_t> memory_;
};

// The frame count drops a remainder: 43 bytes at 4 per frame count as 10 frames, yet the 3 odd
// bytes are in the buffer and in the result.
std::string converted(const width& w, const std::string& data)
{
    guarded_buffer buffer(data);
    const auto frames = static_cast<std::uint32_t>(data.size() / w.frame_bytes);
    w.loop(buffer.start(), channel_blocks::blocks_covering(frames, w.frames_per_block));
    EXPECT_TRUE(buffer.guards_intact()) << w.name << ", " << data.size() << " bytes";
    return buffer.bytes(data.size());
}

std::string frames_8bit(const std::vector<std::pair<int, int>>& frames)
{
    std::string bytes;
    for (const auto& [left, right] : frames) {
        bytes += static_cast<char>(left);
        bytes += static_cast<char>(right);
    }
    return bytes;
}

// The cast wraps negative samples modulo 65536, so -1000 is stored as 64536, its two's complement
// pattern.
std::string frames_16bit(const std::vector<std::pair<int, int>>& frames)
{
    std::string bytes;
    for (const auto& [left, right] : frames) {
        bytes += le16(static_cast<std::uint16_t>(left)) + le16(static_cast<std::uint16_t>(right));
    }
    return bytes;
}

// 8-bit samples are centred on 128: {200, 100} differs by 100 and gives 128 + 100 and 128 - 100,
// while {128, 0} would reach 256 and is held at 255. 16-bit samples are centred on 0: {-32768, 0}
// needs 32768 on the right and is held at 32767.
TEST(ChannelBlocks, EdgeFramesComeOutAsWorkedByHand)
{
    EXPECT_EQ(converted(widths[0], frames_8bit({{200, 100}, {128, 0}, {255, 0}, {0, 255}, {77, 77}})),
              frames_8bit({{228, 28}, {255, 0}, {255, 0}, {0, 255}, {128, 128}}));
    const std::string in16 = frames_16bit({{1000, -1000}, {30000, -30000}, {-32768, 0}, {-5, -5}});
    const std::string out16 = frames_16bit({{2000, -2000}, {32767, -32768}, {-32768, 32767}, {0, 0}});
    EXPECT_EQ(converted(widths[1], in16), out16);
    EXPECT_EQ(converted(widths[2], in16), out16);
}

TEST(ChannelBlocks, EveryEightBitFrameFollowsTheFormula)
{
    std::string data;
    for (int left = 0; left < 256; ++left) {
        for (int right = 0; right < 256; ++right) {
            data += static_cast<char>(left);
            data += static_cast<char>(right);
        }
    }
    EXPECT_EQ(converted(widths[0], data), channel_difference(8, data));
}

TEST(ChannelBlocks, SixteenBitEdgesAndARandomSampleFollowTheFormula)
{
    // The values around 16384 sit at the saturation limit: 16383 - (-16384) = 32767 just fits,
    // 16384 - (-16384) = 32768 does not.
    const int edges[] = {-32768, -32767, -16385, -16384, -2, -1, 0, 1, 2, 16383, 16384, 32766, 32767};
    std::vector<std::pair<int, int>> frames;
    for (int left : edges) {
        for (int right : edges) {
            frames.emplace_back(left, right);
        }
    }
    const std::string edge_data = frames_16bit(frames);
    const std::string random_data = random_bytes(4 << 20, 7);
    for (const auto& w : {widths[1], widths[2]}) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(converted(w, edge_data), channel_difference(16, edge_data));
        EXPECT_EQ(converted(w, random_data), channel_difference(16, random_data));
    }
}

TEST(ChannelBlocks, EveryShortLengthStaysInsideTheBuffer)
{
    for (const auto& w : widths) {
        // Starts at 0 frames, where the data is empty and the loop must still leave the guards
        // alone.
        for (std::uint32_t frames = 0; frames <= 64; ++frames) {
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(frames) + " frames");
            const std::string data = random_bytes(frames * w.frame_bytes, frames);
            EXPECT_EQ(converted(w, data), channel_difference(w.bits, data));
        }
    }
}

// Long buffers go through the loop over pairs of chunks; these lengths end
// just before, on and just after a whole pair, and in the middle of one.
TEST(ChannelBlocks, LongBuffersAroundTheChunkPairsFollowTheFormula)
{
    const std::size_t pair_bytes = 2 * channel_blocks::chunk_blocks * channel_blocks::block_bytes;
    for (const auto& w : widths) {
        for (std::size_t bytes : {pair_bytes - 16, pair_bytes - 2, pair_bytes, pair_bytes + 18, 2 * pair_bytes + 52,
                                  3 * pair_bytes + pair_bytes / 2}) {
            SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(bytes) + " bytes");
            // Dividing and multiplying again rounds down to whole frames, so 18 bytes become 16
            // when a frame has 4.
            const std::string data = random_bytes(bytes / w.frame_bytes * w.frame_bytes, static_cast<unsigned>(bytes));
            EXPECT_EQ(converted(w, data), channel_difference(w.bits, data));
        }
    }
}

TEST(ChannelBlocks, AnIncompleteLastFrameIsCompletedByTheZeroedSlack)
{
    for (const auto& w : widths) {
        // One odd byte is possible at 8 bits, and one to three at 16 bits.
        for (std::size_t extra = 1; extra < w.frame_bytes; ++extra) {
            const std::string data = random_bytes(10 * w.frame_bytes + extra, static_cast<unsigned>(extra));
            EXPECT_EQ(converted(w, data), channel_difference(w.bits, data)) << w.name << ", " << extra;
        }
    }
}

TEST(AlignedMemory, BlocksAreAlignedAndWritable)
{
    for (std::size_t size : {std::size_t{48}, std::size_t{4096 + 48}, std::size_t{(5 << 20) + 48}}) {
        auto* block = static_cast<std::uint8_t*>(platform::aligned_allocate(size, 16));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        std::memset(block, 1, size);
        platform::aligned_release(block);
    }
    // Releasing a null pointer must be accepted, as with free.
    platform::aligned_release(nullptr);
}

}  // namespace
