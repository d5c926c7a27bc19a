// voicecut_vec (sound/) subtracts the channels with SSE2 instructions written
// out by hand. Here the same subtraction is a plain C++ loop, once with
// #pragma omp simd, which tells the compiler to turn it into vector
// instructions, and once without, on a 16-bit stereo buffer that the program
// makes itself (one second at 44100 frames a second).
//
// This unit is built with the compiler's own vectorising switched off
// (modern/CMakeLists.txt), so the loop without the pragma stays one frame at a
// time, as written; only the loop with it is vectorised.
//
// Prints the cycle count of each loop, as the converters do (time-stamp
// counter cycles; they vary from run to run and from machine to machine),
// then whether both loops left the same samples, which they always do.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/cycle_count.h"

namespace {

constexpr int frames = 44100;

// The difference of two samples, held within 16 bits as SSE2's saturating
// subtraction holds it.
inline std::int16_t saturated(int difference)
{
    return static_cast<std::int16_t>(difference > 32767 ? 32767 : difference < -32768 ? -32768 : difference);
}

// Each sample of the frames (left, right) becomes itself minus the other.
void subtract_plain(std::int16_t* samples)
{
    for (int f = 0; f < frames; f++) {
        const int left = samples[2 * f];
        const int right = samples[2 * f + 1];
        samples[2 * f] = saturated(left - right);
        samples[2 * f + 1] = saturated(right - left);
    }
}

void subtract_simd(std::int16_t* samples)
{
#pragma omp simd
    for (int f = 0; f < frames; f++) {
        const int left = samples[2 * f];
        const int right = samples[2 * f + 1];
        samples[2 * f] = saturated(left - right);
        samples[2 * f + 1] = saturated(right - left);
    }
}

}  // namespace

int main()
{
    // Noise in the left channel; the right one holds the same sample on
    // every third frame (a centre sound, which cancels) and elsewhere minus
    // half of it, so that many differences go beyond 16 bits and saturate.
    // Both buffers are written before either loop runs: both start in cache.
    std::vector<std::int16_t> plain(2 * frames);
    std::uint32_t noise = 1;
    for (int f = 0; f < frames; f++) {
        noise = noise * 1664525u + 1013904223u;
        const int centre = static_cast<std::int16_t>(noise >> 16);
        plain[2 * f] = static_cast<std::int16_t>(centre);
        plain[2 * f + 1] = static_cast<std::int16_t>(f % 3 == 0 ? centre : -centre / 2);
    }
    std::vector<std::int16_t> simd = plain;

    std::uint64_t first = platform::read_cycle_counter();
    subtract_plain(plain.data());
    std::uint64_t second = platform::read_cycle_counter();
    platform::print_cycle_count("Without omp simd: ", "counter= %lu\n", first, second);

    first = platform::read_cycle_counter();
    subtract_simd(simd.data());
    second = platform::read_cycle_counter();
    platform::print_cycle_count("With omp simd:    ", "counter= %lu\n", first, second);

    std::printf(
        plain == simd ? "Both loops left the same %d samples.\n" : "The loops left different samples (of %d)!\n",
        2 * frames);
    return 0;
}
