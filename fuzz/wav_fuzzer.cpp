// Any file through the converters' road: load_wav, check_format, the block
// pass of the kernel for the sample width over the loaded data, save_wav to a
// scratch file. ASan and UBSan judge every step; the block pass must stay
// inside the sample buffer whatever the header claims.
#include <cstddef>
#include <cstdint>

#include "channel_blocks.h"
#include "scratch_files.h"
#include "wav_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const std::string output = scratch_files::path("out.wav");
    const std::string input = scratch_files::write("in.wav", bytes, size);

    wav_container wave;
    if (wave.load_wav(input.c_str()) != 0 || !wave.check_format()) {
        return 0;
    }
    const std::uint32_t frames = wave.frame_count();
    if (wave.bits_per_sample() == 8) {
        channel_blocks::subtract_blocks_8bit(
            wave.sample_data(), channel_blocks::blocks_covering(frames, channel_blocks::frames_per_block_8bit));
    } else {
        channel_blocks::subtract_blocks_16bit_prefetching(
            wave.sample_data(), channel_blocks::blocks_covering(frames, channel_blocks::frames_per_block_16bit));
    }
    wave.save_wav(output.c_str());
    return 0;
}
