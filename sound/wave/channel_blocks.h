// The 128-bit block operations of the channel-difference converters. Each
// rewrites 16-byte blocks of a sample buffer in place, every sample replaced
// by itself minus the other channel's sample of the same frame, saturated.
// Both converters compile these in; the block loops run over any aligned
// range of whole blocks, so the two-thread converter gives each thread its own.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace channel_blocks {

inline constexpr std::size_t block_bytes = 16;
inline constexpr std::uint32_t frames_per_block_8bit = 8;   // 8 frames of two bytes
inline constexpr std::uint32_t frames_per_block_16bit = 4;  // 4 frames of two 16-bit words

// The blocks that cover `frames` frames from a block boundary: one more than
// the whole blocks hold, so the last one runs on into the buffer's slack.
constexpr std::size_t blocks_covering(std::uint32_t frames, std::uint32_t frames_per_block)
{
    return std::size_t{frames / frames_per_block} + 1;
}

// The two constant vectors of the 8-bit operation.
struct constants_8bit {
    __m128i flip;        // 0x80 in every byte
    __m128i high_bytes;  // keeps the high byte of every 16-bit word
};

// Built from all-ones by shifts, without a load from memory. The empty asm
// hides the all-ones from the compiler, which would otherwise fold the shifts
// into a constant that it then loads.
inline constants_8bit make_constants_8bit()
{
    const __m128i zero = _mm_setzero_si128();
    __m128i ones = _mm_cmpeq_epi32(zero, zero);
#if defined(__GNUC__)
    __asm__("" : "+x"(ones));
#endif
    const __m128i top_bit = _mm_slli_epi16(ones, 15);  // 0x8000 in every word
    return {_mm_or_si128(top_bit, _mm_srli_epi16(top_bit, 8)), _mm_slli_epi16(ones, 8)};
}

// 8 frames of unsigned 8-bit left, right: the bytes of every word exchanged,
// both made signed by the top-bit flip, subtracted with saturation, flipped back.
inline __m128i difference_8bit(__m128i block, const constants_8bit& constants)
{
    const __m128i exchanged =
        _mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(_mm_and_si128(block, constants.high_bytes), 8));
    const __m128i difference =
        _mm_subs_epi8(_mm_xor_si128(block, constants.flip), _mm_xor_si128(exchanged, constants.flip));
    return _mm_xor_si128(difference, constants.flip);
}

// 4 frames of signed 16-bit left, right: the words of every frame exchanged
// (order 1, 0, 3, 2 in each half), subtracted with saturation.
inline __m128i difference_16bit(__m128i block)
{
    const __m128i exchanged = _mm_shufflehi_epi16(_mm_shufflelo_epi16(block, 0xB1), 0xB1);
    return _mm_subs_epi16(block, exchanged);
}

// The block loops. `start` lies on a 16-byte boundary and the `blocks` blocks
// from it lie inside the buffer.
using block_loop_fn = void (*)(std::uint8_t* start, std::size_t blocks);

// The blocks are walked in pairs of neighbouring 256 KiB chunks, the two
// chunks of a pair side by side: two sequential streams keep more transfers
// from memory under way than one, and these kernels have enough work per
// block to need that. The chunks stay close, since two streams far apart
// can fall on the same memory banks and then run slower than one.
inline constexpr std::size_t chunk_blocks = 16384;

// Runs `difference` over each block in place: per round two blocks of each
// chunk of the pair, all four loaded before any is stored. What is left
// after the last whole pair goes one block at a time. With `hint`, each load
// is followed by a hint to fetch the block 16 bytes further on into every
// cache level; the hint never faults, also past the buffer's end.
template <bool hint, typename Difference>
inline void convert_blocks(std::uint8_t* start, std::size_t blocks, Difference difference)
{
    auto* block = reinterpret_cast<__m128i*>(start);
    const auto load = [](__m128i* at) {
        __m128i samples = _mm_load_si128(at);
#if defined(__GNUC__)
        // One load per block: g++ would otherwise read the block a second time
        // as the memory operand of the word shuffle.
        __asm__("" : "+x"(samples));
#endif
        if constexpr (hint) {
            _mm_prefetch(reinterpret_cast<const char*>(at + 1), _MM_HINT_T0);
        }
        return samples;
    };
    std::size_t n = 0;
    for (; n + 2 * chunk_blocks <= blocks; n += 2 * chunk_blocks) {
        __m128i* front = block + n;
        __m128i* back = front + chunk_blocks;
        for (std::size_t i = 0; i < chunk_blocks; i += 2) {
            const __m128i a = load(front + i);
            const __m128i b = load(front + i + 1);
            const __m128i c = load(back + i);
            const __m128i d = load(back + i + 1);
            _mm_store_si128(front + i, difference(a));
            _mm_store_si128(front + i + 1, difference(b));
            _mm_store_si128(back + i, difference(c));
            _mm_store_si128(back + i + 1, difference(d));
        }
    }
    for (; n < blocks; ++n) {
        _mm_store_si128(block + n, difference(load(block + n)));
    }
}

inline void subtract_blocks_8bit(std::uint8_t* start, std::size_t blocks)
{
    const constants_8bit constants = make_constants_8bit();
    convert_blocks<false>(start, blocks, [constants](__m128i block) { return difference_8bit(block, constants); });
}

inline void subtract_blocks_16bit(std::uint8_t* start, std::size_t blocks)
{
    convert_blocks<false>(start, blocks, [](__m128i block) { return difference_16bit(block); });
}

// The same with the prefetch hint, for the one-thread converter.
inline void subtract_blocks_16bit_prefetching(std::uint8_t* start, std::size_t blocks)
{
    convert_blocks<true>(start, blocks, [](__m128i block) { return difference_16bit(block); });
}

}  // namespace channel_blocks
