// Faster forms of the converters' block loops, beside the lesson's SSE2 ones
// (sound/wave/channel_blocks.h), which stay as the lesson teaches them. Each
// writes the same bytes as the lesson's loop of its width over the same
// blocks (tests/bench/fast_blocks_test.cpp); the report shows how near each
// comes to the floor.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace fast_blocks {

// The vector operations each loop spends on one 16-byte block besides its
// load and store, counted from the source: the lesson's 8-bit operation makes
// 8 (two shifts, an and, an or, three xors, a saturating subtract); the lean
// one flips the top bits once before the exchange, which makes the and
// redundant (a logical shift right of a word already clears its high byte):
// 6. The 16-bit operation makes 3 (two shuffles, a subtract). The AVX2 loops
// make the same operations on two blocks at once.
inline constexpr int lesson_ops_8bit = 8;
inline constexpr int lean_ops_8bit = 6;
inline constexpr int ops_16bit = 3;

// 8 frames of unsigned 8-bit left, right, as the lesson's difference_8bit:
// flipped to signed first, so the exchanged bytes are flipped already.
inline __m128i lean_difference_8bit(__m128i block, __m128i flip)
{
    const __m128i flipped = _mm_xor_si128(block, flip);
    const __m128i exchanged = _mm_or_si128(_mm_slli_epi16(flipped, 8), _mm_srli_epi16(flipped, 8));
    return _mm_xor_si128(_mm_subs_epi8(flipped, exchanged), flip);
}

// SSE2: the lesson's walk in pairs of chunks with the lean 8-bit operation.
void subtract_blocks_8bit_lean(std::uint8_t* start, std::size_t blocks);

// AVX2 (ask avx2_available() first): four 32-byte vectors a turn, the last
// odd block by a 128-bit operation; the upper halves are cleared before
// they return.
bool avx2_available();
void subtract_blocks_8bit_avx2(std::uint8_t* start, std::size_t blocks);
void subtract_blocks_16bit_avx2(std::uint8_t* start, std::size_t blocks);

}  // namespace fast_blocks
