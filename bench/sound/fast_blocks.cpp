// The faster block loops themselves: the lean SSE2 form of the 8-bit loop,
// and the AVX2 forms of both widths (32 bytes a turn) where the processor has AVX2.
#include "fast_blocks.h"

#include <immintrin.h>

#include "channel_blocks.h"

namespace fast_blocks {

namespace {

// The two operations on 32 bytes and on the odd block at the end.
struct difference_8bit_avx2 {
    __attribute__((target("avx2"))) __m256i operator()(__m256i block) const
    {
        const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
        const __m256i flipped = _mm256_xor_si256(block, flip);
        const __m256i exchanged = _mm256_or_si256(_mm256_slli_epi16(flipped, 8), _mm256_srli_epi16(flipped, 8));
        return _mm256_xor_si256(_mm256_subs_epi8(flipped, exchanged), flip);
    }
    __attribute__((target("avx2"))) __m128i operator()(__m128i block) const
    {
        return lean_difference_8bit(block, _mm_set1_epi8(static_cast<char>(0x80)));
    }
};

struct difference_16bit_avx2 {
    __attribute__((target("avx2"))) __m256i operator()(__m256i block) const
    {
        const __m256i exchanged = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(block, 0xB1), 0xB1);
        return _mm256_subs_epi16(block, exchanged);
    }
    __attribute__((target("avx2"))) __m128i operator()(__m128i block) const
    {
        return channel_blocks::difference_16bit(block);
    }
};

// Four 32-byte vectors a turn, then pairs of blocks, then the odd one. The
// buffer need only be 16-byte aligned. Cleared at the end, so that whatever
// runs after it in this thread, the lesson's SSE2 loops too, runs at its pace.
template <typename Difference>
__attribute__((target("avx2"))) inline void avx2_walk(std::uint8_t* start, std::size_t blocks, Difference difference)
{
    const std::size_t bytes = blocks * 16;
    std::size_t at = 0;
    for (; at + 128 <= bytes; at += 128) {
        auto* v = reinterpret_cast<__m256i*>(start + at);
        const __m256i a = _mm256_loadu_si256(v);
        const __m256i b = _mm256_loadu_si256(v + 1);
        const __m256i c = _mm256_loadu_si256(v + 2);
        const __m256i d = _mm256_loadu_si256(v + 3);
        _mm256_storeu_si256(v, difference(a));
        _mm256_storeu_si256(v + 1, difference(b));
        _mm256_storeu_si256(v + 2, difference(c));
        _mm256_storeu_si256(v + 3, difference(d));
    }
    for (; at + 32 <= bytes; at += 32) {
        auto* v = reinterpret_cast<__m256i*>(start + at);
        _mm256_storeu_si256(v, difference(_mm256_loadu_si256(v)));
    }
    if (at < bytes) {
        auto* v = reinterpret_cast<__m128i*>(start + at);
        _mm_store_si128(v, difference(_mm_load_si128(v)));
    }
    _mm256_zeroupper();
}

}  // namespace

void subtract_blocks_8bit_lean(std::uint8_t* start, std::size_t blocks)
{
    const __m128i flip = channel_blocks::make_constants_8bit().flip;
    channel_blocks::convert_blocks<false>(start, blocks,
                                          [flip](__m128i block) { return lean_difference_8bit(block, flip); });
}

bool avx2_available()
{
    return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"))) void subtract_blocks_8bit_avx2(std::uint8_t* start, std::size_t blocks)
{
    avx2_walk(start, blocks, difference_8bit_avx2{});
}

__attribute__((target("avx2"))) void subtract_blocks_16bit_avx2(std::uint8_t* start, std::size_t blocks)
{
    avx2_walk(start, blocks, difference_16bit_avx2{});
}

}  // namespace fast_blocks
