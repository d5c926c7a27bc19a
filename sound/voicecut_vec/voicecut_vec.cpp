// Removes the centre of a stereo WAV recording: every sample becomes itself
// minus the other channel's sample of its frame, 16 bytes at a time with SSE2
// instructions, and the block loop's clock cycles are printed.
#include <cstdint>

#include "channel_blocks.h"
#include "conversion_run.h"
#include "platform/cycle_count.h"
#include "wav_container.h"

namespace {

int subtract_channels_8bit(wav_container& wave)
{
    const std::uint32_t frames = wave.frame_count();
    std::uint8_t* buffer = wave.sample_data();
    const std::uint64_t first = platform::read_cycle_counter();
    channel_blocks::subtract_blocks_8bit(
        buffer, channel_blocks::blocks_covering(frames, channel_blocks::frames_per_block_8bit));
    const std::uint64_t second = platform::read_cycle_counter();
    platform::print_cycle_count(" SIMD mode, ", " Simd mode counter= %lu\n", first, second);
    return 0;
}

int subtract_channels_16bit(wav_container& wave)
{
    const std::uint32_t frames = wave.frame_count();
    std::uint8_t* buffer = wave.sample_data();
    const std::uint64_t first = platform::read_cycle_counter();
    channel_blocks::subtract_blocks_16bit_prefetching(
        buffer, channel_blocks::blocks_covering(frames, channel_blocks::frames_per_block_16bit));
    const std::uint64_t second = platform::read_cycle_counter();
    platform::print_cycle_count(" SIMD mode, ", " Simd mode counter= %lu\n", first, second);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return run_conversion(argc, argv, subtract_channels_8bit, subtract_channels_16bit);
}
