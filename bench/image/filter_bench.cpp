// The filter loop of the image programs over an 8192 x 8192 picture, for
// team sizes 1, 2, 4, ... up to the processor count, beside a plain in-place
// copy pass over the same rows: the pass that a memory-bound filter cannot beat.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <vector>

#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"

namespace {

constexpr int side = 8192;

std::vector<unsigned char>& picture()
{
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> made(static_cast<std::size_t>(side) * side * 3);
        for (std::size_t n = 0; n < made.size(); ++n) {
            made[n] = static_cast<unsigned char>(n * 2654435761u >> 13);
        }
        return made;
    }();
    return bytes;
}

// The programs' loop: one parallel for over the rows, static schedule.
template <void (*operation)(unsigned char*)>
void filter_rows(unsigned char* bits, int width, int height, int team)
{
#pragma omp parallel for schedule(static) num_threads(team)
    for (int y = 0; y < height; ++y) {
        unsigned char* const row = bits + static_cast<std::size_t>(y) * 3 * width;
        for (int x = 0; x < width; ++x) {
            operation(row + 3 * static_cast<std::size_t>(x));
        }
    }
}

// Reads and writes back every byte; the mask is zero, but the compiler cannot know.
void copy_rows(unsigned char* bits, int width, int height, int team, unsigned char mask)
{
#pragma omp parallel for schedule(static) num_threads(team)
    for (int y = 0; y < height; ++y) {
        unsigned char* const row = bits + static_cast<std::size_t>(y) * 3 * width;
        for (std::size_t n = 0; n < 3 * static_cast<std::size_t>(width); ++n) {
            row[n] = static_cast<unsigned char>(row[n] ^ mask);
        }
    }
}

volatile unsigned char zero_mask = 0;

void finish(benchmark::State& state)
{
    const auto pixels = static_cast<std::int64_t>(side) * side;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 3);
}

template <void (*operation)(unsigned char*)>
void filter(benchmark::State& state)
{
    auto& bits = picture();
    for (auto _ : state) {
        filter_rows<operation>(bits.data(), side, side, static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
    finish(state);
}

void copy_pass(benchmark::State& state)
{
    auto& bits = picture();
    for (auto _ : state) {
        copy_rows(bits.data(), side, side, static_cast<int>(state.range(0)), zero_mask);
        benchmark::ClobberMemory();
    }
    finish(state);
}

void team_sizes(benchmark::internal::Benchmark* bench)
{
    const int processors = omp_get_num_procs();
    for (int team = 1; team < processors; team *= 2) {
        bench->Arg(team);
    }
    // One below the count, unless the doubling has already given it.
    if (processors > 2 && ((processors - 1) & (processors - 2)) != 0) {
        bench->Arg(processors - 1);
    }
    bench->Arg(processors);
}

BENCHMARK(filter<to_grey>)->Name("grey")->Apply(team_sizes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(filter<keep_green>)->Name("keep_green")->Apply(team_sizes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(copy_pass)->Name("copy")->Apply(team_sizes)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
