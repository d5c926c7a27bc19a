// The floor's candidates: SSE2 loads and stores with and without prefetching,
// and the wider forms where the processor has them; which ones this machine
// runs, and the pass of each.
#include "in_place_floor.h"

#include <immintrin.h>

namespace in_place_floor {

namespace {

// How far ahead the prefetching loops ask for the next bytes: far enough for
// a memory access to arrive before the loop gets there.
constexpr std::size_t prefetch_bytes = 1024;

// Four blocks a turn; the empty asm keeps the compiler from dropping a store
// of what was just loaded.
template <bool prefetch>
void sse2_pass(std::uint8_t* start, std::size_t blocks)
{
    auto* block = reinterpret_cast<__m128i*>(start);
    std::size_t n = 0;
    for (; n + 4 <= blocks; n += 4) {
        if constexpr (prefetch) {
            _mm_prefetch(reinterpret_cast<const char*>(block + n) + prefetch_bytes, _MM_HINT_T0);
        }
        __m128i a = _mm_load_si128(block + n);
        __m128i b = _mm_load_si128(block + n + 1);
        __m128i c = _mm_load_si128(block + n + 2);
        __m128i d = _mm_load_si128(block + n + 3);
        __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
        _mm_store_si128(block + n, a);
        _mm_store_si128(block + n + 1, b);
        _mm_store_si128(block + n + 2, c);
        _mm_store_si128(block + n + 3, d);
    }
    for (; n < blocks; ++n) {
        __m128i a = _mm_load_si128(block + n);
        __asm__("" : "+x"(a));
        _mm_store_si128(block + n, a);
    }
}

// Four 32-byte vectors a turn; the buffer need only be 16-byte aligned.
template <bool prefetch>
__attribute__((target("avx2"))) void avx2_pass(std::uint8_t* start, std::size_t blocks)
{
    const std::size_t bytes = blocks * 16;
    std::size_t at = 0;
    for (; at + 128 <= bytes; at += 128) {
        auto* v = reinterpret_cast<__m256i*>(start + at);
        if constexpr (prefetch) {
            _mm_prefetch(reinterpret_cast<const char*>(v) + prefetch_bytes, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(v) + prefetch_bytes + 64, _MM_HINT_T0);
        }
        __m256i a = _mm256_loadu_si256(v);
        __m256i b = _mm256_loadu_si256(v + 1);
        __m256i c = _mm256_loadu_si256(v + 2);
        __m256i d = _mm256_loadu_si256(v + 3);
        __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
        _mm256_storeu_si256(v, a);
        _mm256_storeu_si256(v + 1, b);
        _mm256_storeu_si256(v + 2, c);
        _mm256_storeu_si256(v + 3, d);
    }
    // The tail is legacy SSE2: handed over with the upper halves of the YMM
    // registers dirty, every such instruction after it in this thread, the
    // kernels' too, pays for them. g++ does not clear them before this tail
    // call of its own accord; tests/bench/upper_state_test.cpp reads the
    // built object to keep it so.
    _mm256_zeroupper();
    sse2_pass<false>(start + at, (bytes - at) / 16);
}

}  // namespace

const char* name_of(candidate which)
{
    switch (which) {
    case candidate::sse2: return "sse2";
    case candidate::sse2_prefetch: return "sse2_prefetch";
    case candidate::avx2: return "avx2";
    case candidate::avx2_prefetch: return "avx2_prefetch";
    }
    return "?";
}

bool available(candidate which)
{
    return (which != candidate::avx2 && which != candidate::avx2_prefetch) || __builtin_cpu_supports("avx2");
}

pass_fn pass_of(candidate which)
{
    switch (which) {
    case candidate::sse2: return sse2_pass<false>;
    case candidate::sse2_prefetch: return sse2_pass<true>;
    case candidate::avx2: return avx2_pass<false>;
    case candidate::avx2_prefetch: return avx2_pass<true>;
    }
    return sse2_pass<false>;
}

}  // namespace in_place_floor
