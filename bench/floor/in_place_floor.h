// The floor of an in-place pass: the fastest way this machine finds to read
// every byte of a buffer once and write it back once. No kernel that reads
// and writes the same bytes can beat it, so a ratio to it above 1 means the
// floor is wrong. Each candidate is one honest way of doing it; the
// benchmarks measure them all in the same run and take the best.
#pragma once

#include <cstddef>
#include <cstdint>

namespace in_place_floor {

enum class candidate { sse2, sse2_prefetch, avx2, avx2_prefetch };

inline constexpr candidate candidates[] = {candidate::sse2, candidate::sse2_prefetch, candidate::avx2,
                                           candidate::avx2_prefetch};

const char* name_of(candidate which);

// Whether this processor can run it (AVX2 is looked up when asked).
bool available(candidate which);

// One pass over `blocks` 16-byte blocks from `start` (16-byte aligned).
using pass_fn = void (*)(std::uint8_t* start, std::size_t blocks);
pass_fn pass_of(candidate which);

}  // namespace in_place_floor
