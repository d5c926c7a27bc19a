// The SSE2 channel-difference kernels beside the memory-bandwidth floor: a
// plain aligned 16-byte load and store over the same bytes in place. Every
// benchmark of one size works on the same buffer and reports bytes per cycle
// and its ratio to the floor; the two-thread splits also their ratio to the
// one-thread kernel of their width.
//
//   sound_bench [--min_mib=N] [--max_mib=N] [benchmark flags]
// sizes run from 1 MiB to 1024 MiB by default, growing fourfold.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "channel_blocks.h"
#include "platform/aligned_memory.h"
#include "platform/cycle_count.h"
#include "platform/threads.h"

namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

// One buffer, laid out as the container lays it out, shared by every
// benchmark of its size; a new size replaces it.
struct sample_buffer {
    std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    ~sample_buffer() { platform::aligned_release(data); }
} buffer;

std::uint8_t* buffer_of(std::size_t bytes)
{
    if (buffer.bytes != bytes) {
        platform::aligned_release(buffer.data);
        const std::size_t size = (bytes / 16 + 3) * 16;
        buffer.data = static_cast<std::uint8_t*>(platform::aligned_allocate(size, 16));
        buffer.bytes = bytes;
        if (buffer.data == nullptr) {
            std::abort();
        }
        for (std::size_t at = 0; at < size; ++at) {
            buffer.data[at] = static_cast<std::uint8_t>(at * 2654435761u >> 13);
        }
    }
    return buffer.data;
}

void floor_pass(std::uint8_t* start, std::size_t blocks)
{
    auto* block = reinterpret_cast<__m128i*>(start);
    for (std::size_t n = 0; n < blocks; ++n) {
        __m128i samples = _mm_load_si128(block + n);
        // Keeps the compiler from dropping a store of what was just loaded.
        __asm__("" : "+x"(samples));
        _mm_store_si128(block + n, samples);
    }
}

// The plain pass walked as the kernels walk their blocks, in pairs of chunks
// side by side: it shows how much of a kernel's lead over the floor its
// loop's shape buys.
void floor_chunk_pairs_pass(std::uint8_t* start, std::size_t blocks)
{
    channel_blocks::convert_blocks<false>(start, blocks, [](__m128i samples) {
        __asm__("" : "+x"(samples));
        return samples;
    });
}

// The split of voicecut_vec_duo: a created thread takes the front half of the
// frames, taken down to whole blocks, the calling thread the rest.
struct front_part {
    channel_blocks::block_loop_fn loop;
    std::uint8_t* start;
    std::size_t blocks;
};

unsigned long run_front_part(void* argument)
{
    const auto* part = static_cast<front_part*>(argument);
    part->loop(part->start, part->blocks);
    return 0;
}

void split_pass(channel_blocks::block_loop_fn loop, std::uint32_t frame_bytes, std::uint32_t frames_per_block,
                std::uint8_t* start, std::uint32_t frames)
{
    const std::uint32_t half = frames / 2;
    const std::uint32_t split = half - half % frames_per_block;
    front_part front{loop, start, split / frames_per_block};
    platform::thread_handle thread;
    const bool created = platform::create_thread(run_front_part, &front, thread);
    loop(start + std::size_t{frame_bytes} * split, channel_blocks::blocks_covering(frames - split, frames_per_block));
    if (created) {
        platform::wait_for_one(thread);
    } else {
        run_front_part(&front);
    }
}

enum class pass { floor, floor_chunk_pairs, kernel_8bit, kernel_16bit, split_8bit, split_16bit };

const char* const pass_names[] = {"floor", "floor_chunk_pairs", "kernel_8bit", "kernel_16bit", "split_8bit", "split_16bit"};

// Bytes per cycle of the passes run so far, by pass and size.
std::map<std::pair<pass, std::size_t>, double> rates;

void run_pass(pass which, std::uint8_t* start, std::size_t bytes)
{
    const auto frames_8bit = static_cast<std::uint32_t>(bytes / 2);
    const auto frames_16bit = static_cast<std::uint32_t>(bytes / 4);
    switch (which) {
    case pass::floor:
        floor_pass(start, channel_blocks::blocks_covering(frames_16bit, channel_blocks::frames_per_block_16bit));
        break;
    case pass::floor_chunk_pairs:
        floor_chunk_pairs_pass(start,
                              channel_blocks::blocks_covering(frames_16bit, channel_blocks::frames_per_block_16bit));
        break;
    case pass::kernel_8bit:
        channel_blocks::subtract_blocks_8bit(
            start, channel_blocks::blocks_covering(frames_8bit, channel_blocks::frames_per_block_8bit));
        break;
    case pass::kernel_16bit:
        channel_blocks::subtract_blocks_16bit_prefetching(
            start, channel_blocks::blocks_covering(frames_16bit, channel_blocks::frames_per_block_16bit));
        break;
    case pass::split_8bit:
        split_pass(channel_blocks::subtract_blocks_8bit, 2, channel_blocks::frames_per_block_8bit, start, frames_8bit);
        break;
    case pass::split_16bit:
        split_pass(channel_blocks::subtract_blocks_16bit, 4, channel_blocks::frames_per_block_16bit, start,
                   frames_16bit);
        break;
    }
}

void benchmark_pass(benchmark::State& state, pass which)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * mib;
    std::uint8_t* start = buffer_of(bytes);
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        const std::uint64_t first = platform::read_cycle_counter();
        run_pass(which, start, bytes);
        cycles += platform::cycle_count(first, platform::read_cycle_counter());
        benchmark::ClobberMemory();
    }
    const double rate = static_cast<double>(bytes) * static_cast<double>(state.iterations()) /
                        static_cast<double>(cycles);
    rates[{which, bytes}] = rate;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["bytes_per_cycle"] = rate;
    if (const auto floor = rates.find({pass::floor, bytes}); floor != rates.end() && which != pass::floor) {
        state.counters["to_floor"] = rate / floor->second;
    }
    const pass one_thread = which == pass::split_8bit    ? pass::kernel_8bit
                            : which == pass::split_16bit ? pass::kernel_16bit
                                                         : which;
    if (const auto single = rates.find({one_thread, bytes}); single != rates.end() && one_thread != which) {
        state.counters["to_one_thread"] = rate / single->second;
    }
}

long mib_flag(std::vector<char*>& args, const std::string& name, long fallback)
{
    const std::string prefix = "--" + name + "=";
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (std::strncmp(*it, prefix.c_str(), prefix.size()) == 0) {
            const long value = std::strtol(*it + prefix.size(), nullptr, 10);
            args.erase(it);
            return value > 0 ? value : fallback;
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    const long min_mib = mib_flag(args, "min_mib", 1);
    const long max_mib = mib_flag(args, "max_mib", 1024);
    // Size by size, the floor first, so that each ratio has its reference.
    for (long size = min_mib; size <= max_mib; size *= 4) {
        for (int which = 0; which < 6; ++which) {
            benchmark::RegisterBenchmark(pass_names[which], benchmark_pass, static_cast<pass>(which))
                ->Arg(size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
