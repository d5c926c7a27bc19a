// The processor's time-stamp counter and the collection's one rule for
// turning two readings into a printed cycle count.
#pragma once

#include <x86intrin.h>
#include <cstdint>
#include <cstdio>

namespace platform {

// One reading of the 64-bit time-stamp counter, with no fence around it.
inline std::uint64_t read_cycle_counter()
{
    return __rdtsc();
}

// The absolute difference of two readings, compared as signed 64-bit values.
constexpr std::uint64_t cycle_count(std::uint64_t first, std::uint64_t second)
{
    const auto a = static_cast<std::int64_t>(first);
    const auto b = static_cast<std::int64_t>(second);
    return b > a ? second - first : first - second;
}

// What the count line shows: the count's low 32 bits, as an unsigned number.
constexpr unsigned long printed_cycles(std::uint64_t count)
{
    return static_cast<unsigned long>(count & 0xFFFFFFFFu);
}

// Prints the mode label (one call, no line break) and then the count line,
// whose format holds a single "%lu".
inline void print_cycle_count(const char* label, const char* count_format, std::uint64_t first, std::uint64_t second)
{
    std::printf("%s", label);
    std::printf(count_format, printed_cycles(cycle_count(first, second)));
}

}  // namespace platform
