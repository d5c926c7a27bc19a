// The channel difference of voicecut_vec, split over two threads: a created
// thread converts the front half of the frames (taken down to whole blocks)
// while the main thread converts the rest, then the main thread waits for it.
// Thread start and wait are timed together with the conversion.
#include <cstdint>

#include "channel_blocks.h"
#include "conversion_run.h"
#include "platform/cycle_count.h"
#include "platform/threads.h"
#include "wav_container.h"

namespace {

// The buffer's start, stored by the main thread before it creates the thread.
std::uint8_t* front_data_8bit = nullptr;
std::uint8_t* front_data_16bit = nullptr;

// The split point S, a frame index, travels as the thread's one argument.
void* as_argument(std::uint32_t split)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(split));
}

std::uint32_t split_point(void* argument)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument));
}

unsigned long front_part_8bit(void* argument)
{
    channel_blocks::subtract_blocks_8bit(front_data_8bit,
                                         split_point(argument) / channel_blocks::frames_per_block_8bit);
    return 0;
}

unsigned long front_part_16bit(void* argument)
{
    channel_blocks::subtract_blocks_16bit(front_data_16bit,
                                          split_point(argument) / channel_blocks::frames_per_block_16bit);
    return 0;
}

// F frames: the created thread converts the S = H - (H mod frames per block)
// frames in front (H = F / 2), the main thread the F - S frames from byte
// S x frame size on, together with the last block that runs into the slack.
// If the thread cannot be created, the main thread converts the front part
// itself after its own: the output stays whole and only the timing shows it.
int subtract_split(wav_container& wave, std::uint8_t*& front_data, std::uint32_t frame_bytes,
                   std::uint32_t frames_per_block, platform::thread_start front_part,
                   channel_blocks::block_loop_fn subtract_blocks)
{
    const std::uint32_t frames = wave.frame_count();
    front_data = wave.sample_data();
    const std::uint32_t half = frames / 2;
    const std::uint32_t split = half - half % frames_per_block;
    std::uint8_t* rest = front_data + std::size_t{frame_bytes} * split;

    const std::uint64_t first = platform::read_cycle_counter();
    platform::thread_handle thread;
    const bool created = platform::create_thread(front_part, as_argument(split), thread);
    subtract_blocks(rest, channel_blocks::blocks_covering(frames - split, frames_per_block));
    if (created) {
        platform::wait_for_one(thread);
    } else {
        front_part(as_argument(split));
    }
    const std::uint64_t second = platform::read_cycle_counter();
    platform::print_cycle_count(" Thread & Simd, ", " counter= %lu\n", first, second);
    return 0;
}

int subtract_channels_8bit_split(wav_container& wave)
{
    return subtract_split(wave, front_data_8bit, 2, channel_blocks::frames_per_block_8bit, front_part_8bit,
                          channel_blocks::subtract_blocks_8bit);
}

int subtract_channels_16bit_split(wav_container& wave)
{
    return subtract_split(wave, front_data_16bit, 4, channel_blocks::frames_per_block_16bit, front_part_16bit,
                          channel_blocks::subtract_blocks_16bit);
}

}  // namespace

int main(int argc, char** argv)
{
    return run_conversion(argc, argv, subtract_channels_8bit_split, subtract_channels_16bit_split);
}
