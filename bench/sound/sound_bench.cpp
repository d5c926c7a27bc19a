// The SSE2 channel-difference kernels beside the memory-bandwidth floor: the
// fastest in-place pass over the same bytes that this run finds, on the same
// number of threads. Every benchmark of one size works on the same buffer and
// reports bytes per cycle and its ratio to the floor (to_floor); the
// two-thread splits also their ratio to the one-thread kernel of their width
// (to_one_thread). The floor's candidates run first at each size; the row
// "floor" then runs the best of them again and names it in its label.
//
// A repetition's rate is that of its median pass, so that one pass a busy
// machine preempted does not count in full. The lesson's kernels stand beside
// faster forms of the same loops (fast_blocks.h). The rows "_in_l1", run
// first, take a loop over a buffer that lives in the first-level cache: the
// pace of its operations alone, with no memory to wait for (ops_per_block
// says how many it makes a block); each sized row of that loop gives its
// ratio to it (to_in_l1), so a ratio near 1 says the operations set its pace.
//
// The guard: 256-bit code that hands over with the upper halves of the YMM
// registers dirty slows every legacy SSE2 instruction after it in that
// thread, the lesson's kernels' too. So the 16-bit kernel is timed on a
// small buffer before the first benchmark and again after every one, each
// floor candidate among them; each kernel row carries the worst benchmark's
// ratio after / before (state_ratio) and the spread of the timings before
// (state_noise), and the report refuses a row whose ratio lies further from 1
// than that noise allows.
//
//   sound_bench [--min_mib=N] [--max_mib=N] [benchmark flags]
// sizes run from 1 MiB to 1024 MiB by default, growing fourfold.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "channel_blocks.h"
#include "fast_blocks.h"
#include "in_place_floor.h"
#include "platform/aligned_memory.h"
#include "platform/cycle_count.h"
#include "platform/threads.h"
#include "stats.h"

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
        buffer.data = static_cast<std::uint8_t*>(platform::aligned_allocate(size, 64));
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

// The plain pass walked as the kernels walk their blocks, in pairs of chunks
// side by side: one more honest way of reading and writing every byte once,
// so one more candidate for the floor.
void chunk_pairs_pass(std::uint8_t* start, std::size_t blocks)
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
    std::uint64_t first_cycle = 0;  // when the created thread began
};

unsigned long run_front_part(void* argument)
{
    auto* part = static_cast<front_part*>(argument);
    part->first_cycle = platform::read_cycle_counter();
    part->loop(part->start, part->blocks);
    return 0;
}

// Returns the cycles from the thread's creation to its first instruction.
std::uint64_t split_pass(channel_blocks::block_loop_fn loop, std::uint32_t frame_bytes, std::uint32_t frames_per_block,
                         std::uint8_t* start, std::uint32_t frames)
{
    const std::uint32_t half = frames / 2;
    const std::uint32_t split = half - half % frames_per_block;
    front_part front{loop, start, split / frames_per_block};
    platform::thread_handle thread;
    const std::uint64_t creation = platform::read_cycle_counter();
    const bool created = platform::create_thread(run_front_part, &front, thread);
    loop(start + std::size_t{frame_bytes} * split, channel_blocks::blocks_covering(frames - split, frames_per_block));
    if (created) {
        platform::wait_for_one(thread);
    } else {
        run_front_part(&front);
    }
    return platform::cycle_count(creation, front.first_cycle);
}

// One way over the buffer: a loop over 16-byte blocks, laid out as 8-bit or
// 16-bit frames, on one thread or split as voicecut_vec_duo splits.
struct pass {
    std::string name;
    channel_blocks::block_loop_fn loop;  // null for "floor": the best candidate so far
    bool wide_frames;                    // 16-bit frames, four bytes each
    int threads;
    bool candidate;            // one of the floor's candidates
    std::string one_thread;    // the pass a split is compared with
    double ops_per_block = 0;  // counted in fast_blocks.h; shown for the kernels
    bool in_l1 = false;        // over a buffer in the first-level cache
    // The same loop for a buffer in the first-level cache, where the
    // lesson's walk in pairs of 256 KiB chunks would find no whole pair.
    channel_blocks::block_loop_fn in_l1_loop = nullptr;
};

// The buffer of the "_in_l1" rows, well inside any first-level data cache,
// and the passes over it that one timed turn makes.
constexpr std::size_t l1_bytes = 16 * 1024;
constexpr int l1_passes = 16;

std::vector<pass> passes;

// The best floor candidate so far, by thread count and size.
struct best_floor {
    double rate = 0;
    std::string name;
    channel_blocks::block_loop_fn loop = nullptr;
};
std::map<std::pair<int, std::size_t>, best_floor> floors;

// Bytes per cycle of the passes run so far, by name and size; of the floor's
// candidates, every repetition.
std::map<std::pair<std::string, std::size_t>, double> rates;
std::map<std::pair<std::string, std::size_t>, std::vector<double>> candidate_rates;
std::map<std::pair<std::string, std::size_t>, double> candidate_medians;

// Adds a repetition's rate and returns the median of all so far.
double median_of(std::vector<double>& so_far, double rate)
{
    so_far.push_back(rate);
    return stats::median(so_far);
}

// Returns the cycles a split's created thread waited before it began.
std::uint64_t run_pass(channel_blocks::block_loop_fn loop, const pass& which, std::uint8_t* start, std::size_t bytes)
{
    const std::uint32_t frame_bytes = which.wide_frames ? 4 : 2;
    const std::uint32_t per_block =
        which.wide_frames ? channel_blocks::frames_per_block_16bit : channel_blocks::frames_per_block_8bit;
    const auto frames = static_cast<std::uint32_t>(bytes / frame_bytes);
    if (which.threads == 1) {
        loop(start, channel_blocks::blocks_covering(frames, per_block));
        return 0;
    }
    return split_pass(loop, frame_bytes, per_block, start, frames);
}

// The lesson's walk in pairs of chunks (channel_blocks::convert_blocks) with
// chunks of 4 KiB, so that the rows in the first-level cache run the same
// loop, the same loads before the same stores, over whole pairs.
template <bool hint, typename Difference>
void small_chunk_pairs(std::uint8_t* start, std::size_t blocks, Difference difference)
{
    constexpr std::size_t chunk = 256;
    auto* block = reinterpret_cast<__m128i*>(start);
    const auto load = [](__m128i* at) {
        __m128i samples = _mm_load_si128(at);
        __asm__("" : "+x"(samples));
        if constexpr (hint) {
            _mm_prefetch(reinterpret_cast<const char*>(at + 1), _MM_HINT_T0);
        }
        return samples;
    };
    std::size_t n = 0;
    for (; n + 2 * chunk <= blocks; n += 2 * chunk) {
        __m128i* front = block + n;
        __m128i* back = front + chunk;
        for (std::size_t i = 0; i < chunk; i += 2) {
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

void kernel_8bit_small_chunks(std::uint8_t* start, std::size_t blocks)
{
    const channel_blocks::constants_8bit constants = channel_blocks::make_constants_8bit();
    small_chunk_pairs<false>(start, blocks,
                             [constants](__m128i block) { return channel_blocks::difference_8bit(block, constants); });
}

void kernel_16bit_small_chunks(std::uint8_t* start, std::size_t blocks)
{
    small_chunk_pairs<true>(start, blocks, [](__m128i block) { return channel_blocks::difference_16bit(block); });
}

void lean_8bit_small_chunks(std::uint8_t* start, std::size_t blocks)
{
    const __m128i flip = channel_blocks::make_constants_8bit().flip;
    small_chunk_pairs<false>(start, blocks,
                             [flip](__m128i block) { return fast_blocks::lean_difference_8bit(block, flip); });
}

// The guard's probe: the 16-bit kernel over a buffer in the second-level
// cache, the median of its passes, in bytes per cycle. 256 KiB holds no
// whole pair of its chunks, so it runs the kernel's one-block loop: legacy
// SSE2 all the same, which is what dirty upper halves slow.
double probe_rate()
{
    constexpr std::size_t bytes = 256 * 1024;
    static std::uint8_t* const probe = [] {
        auto* made = static_cast<std::uint8_t*>(platform::aligned_allocate(bytes + 48, 64));
        if (made == nullptr) {
            std::abort();
        }
        std::memset(made, 0x5a, bytes + 48);
        return made;
    }();
    std::vector<double> cycles;
    for (int n = 0; n < 31; ++n) {
        const std::uint64_t first = platform::read_cycle_counter();
        channel_blocks::subtract_blocks_16bit_prefetching(probe, bytes / 16);
        cycles.push_back(static_cast<double>(platform::cycle_count(first, platform::read_cycle_counter())));
    }
    return static_cast<double>(bytes) / stats::median(cycles);
}

struct state_guard {
    double before = 0;                                 // the probe's median before any benchmark ran
    double noise = 0;                                  // the spread of the probes before
    std::map<std::string, std::vector<double>> after;  // by benchmark: probe after / before
} guard;

// Three probes in a process that has run no 256-bit code yet.
void probe_before()
{
    const std::vector<double> probes{probe_rate(), probe_rate(), probe_rate()};
    guard.before = stats::median(probes);
    guard.noise = stats::spread(probes);
}

// The candidate that left the probe furthest from its rate before, by the
// median of its ratios; 1 when none has run.
double worst_state_ratio()
{
    double worst = 1;
    for (const auto& [name, ratios] : guard.after) {
        const double ratio = stats::median(ratios);
        if (std::abs(ratio - 1) > std::abs(worst - 1)) {
            worst = ratio;
        }
    }
    return worst;
}

std::uint8_t* l1_buffer()
{
    static std::uint8_t* const bytes = [] {
        auto* made = static_cast<std::uint8_t*>(platform::aligned_allocate(l1_bytes + 48, 64));
        if (made == nullptr) {
            std::abort();
        }
        for (std::size_t at = 0; at < l1_bytes + 48; ++at) {
            made[at] = static_cast<std::uint8_t>(at * 2654435761u >> 13);
        }
        return made;
    }();
    return bytes;
}

void benchmark_pass(benchmark::State& state, std::size_t index)
{
    const pass& which = passes[index];
    const std::size_t bytes = which.in_l1 ? l1_bytes : static_cast<std::size_t>(state.range(0)) * mib;
    std::uint8_t* start = which.in_l1 ? l1_buffer() : buffer_of(bytes);
    best_floor& floor = floors[{which.threads, bytes}];
    const channel_blocks::block_loop_fn loop = which.loop ? which.loop : floor.loop;
    if (loop == nullptr) {
        state.SkipWithError("no floor candidate ran before the floor");
        return;
    }
    const int passes_a_turn = which.in_l1 ? l1_passes : 1;
    std::vector<double> pass_cycles;
    std::uint64_t cycles = 0;
    std::uint64_t waited = 0;
    for (auto _ : state) {
        const std::uint64_t first = platform::read_cycle_counter();
        for (int n = 0; n < passes_a_turn; ++n) {
            waited += run_pass(loop, which, start, bytes);
        }
        const std::uint64_t taken = platform::cycle_count(first, platform::read_cycle_counter());
        cycles += taken;
        pass_cycles.push_back(static_cast<double>(taken) / passes_a_turn);
        benchmark::ClobberMemory();
    }
    const double rate = static_cast<double>(bytes) / stats::median(pass_cycles);
    rates[{which.name, bytes}] = rate;
    if (which.candidate) {
        // The floor is the candidate with the best median so far: one
        // repetition that a busy machine timed wrongly cannot make it.
        candidate_medians[{which.name, bytes}] = median_of(candidate_rates[{which.name, bytes}], rate);
        floor = {};
        for (const pass& other : passes) {
            const auto typical = candidate_medians.find({other.name, bytes});
            if (other.threads == which.threads && typical != candidate_medians.end() && typical->second > floor.rate) {
                floor = {typical->second, other.name, other.loop};
            }
        }
    }
    guard.after[which.name].push_back(probe_rate() / guard.before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * passes_a_turn * state.iterations());
    state.counters["bytes_per_cycle"] = rate;
    if (which.in_l1) {
        state.counters["kib"] = static_cast<double>(l1_bytes / 1024);
    } else {
        state.counters["mib"] = static_cast<double>(state.range(0));
    }
    if (which.ops_per_block > 0) {
        state.counters["ops_per_block"] = which.ops_per_block;
    }
    if (!which.candidate && which.loop != nullptr) {
        state.counters["state_ratio"] = worst_state_ratio();
        state.counters["state_noise"] = guard.noise;
    }
    // The floor row is the reference itself; a filtered run may leave it out.
    if (!which.candidate && which.loop != nullptr && !which.in_l1 && floor.rate > 0) {
        state.counters["to_floor"] = rate / floor.rate;
    }
    if (!which.loop) {
        state.SetLabel(floor.name);
    }
    if (which.threads == 2) {
        // What the split lost before its second thread ran at all.
        state.counters["start_share"] = static_cast<double>(waited) / static_cast<double>(cycles);
    }
    if (const auto alone = rates.find({which.name + "_in_l1", l1_bytes}); !which.in_l1 && alone != rates.end()) {
        state.counters["to_in_l1"] = rate / alone->second;
    }
    if (const auto single = rates.find({which.one_thread, bytes}); single != rates.end()) {
        state.counters["to_one_thread"] = rate / single->second;
    }
}

void declare_passes()
{
    for (const int threads : {1, 2}) {
        const std::string suffix = threads == 1 ? "" : "_two_threads";
        for (const auto which : in_place_floor::candidates) {
            if (in_place_floor::available(which)) {
                passes.push_back({std::string("floor_") + in_place_floor::name_of(which) + suffix,
                                  in_place_floor::pass_of(which),
                                  true,
                                  threads,
                                  true,
                                  {}});
            }
        }
        passes.push_back({"floor_chunk_pairs" + suffix, chunk_pairs_pass, true, threads, true, {}});
        // The two-thread floor's ratio to the one-thread floor bounds what a split can gain.
        passes.push_back({"floor" + suffix, nullptr, true, threads, false, threads == 1 ? "" : "floor"});
    }
    using fast_blocks::lean_ops_8bit;
    using fast_blocks::lesson_ops_8bit;
    using fast_blocks::ops_16bit;
    passes.push_back({"kernel_8bit",
                      channel_blocks::subtract_blocks_8bit,
                      false,
                      1,
                      false,
                      {},
                      lesson_ops_8bit,
                      false,
                      kernel_8bit_small_chunks});
    passes.push_back({"kernel_16bit",
                      channel_blocks::subtract_blocks_16bit_prefetching,
                      true,
                      1,
                      false,
                      {},
                      ops_16bit,
                      false,
                      kernel_16bit_small_chunks});
    passes.push_back(
        {"split_8bit", channel_blocks::subtract_blocks_8bit, false, 2, false, "kernel_8bit", lesson_ops_8bit});
    passes.push_back({"split_16bit", channel_blocks::subtract_blocks_16bit, true, 2, false, "kernel_16bit", ops_16bit});
    // Beside the lesson's: the same work in fewer operations (256-bit ones
    // do two blocks' work each).
    passes.push_back({"kernel_8bit_lean",
                      fast_blocks::subtract_blocks_8bit_lean,
                      false,
                      1,
                      false,
                      {},
                      lean_ops_8bit,
                      false,
                      lean_8bit_small_chunks});
    if (fast_blocks::avx2_available()) {
        passes.push_back(
            {"kernel_8bit_avx2", fast_blocks::subtract_blocks_8bit_avx2, false, 1, false, {}, lean_ops_8bit / 2.0});
        passes.push_back(
            {"kernel_16bit_avx2", fast_blocks::subtract_blocks_16bit_avx2, true, 1, false, {}, ops_16bit / 2.0});
    }
}

// The loops at the pace of their operations alone, registered once.
void declare_in_l1_passes()
{
    std::vector<pass> in_l1;
    for (const pass& kernel : passes) {
        if (kernel.threads == 1 && kernel.ops_per_block > 0) {
            pass copy = kernel;
            copy.name += "_in_l1";
            copy.one_thread = {};
            copy.in_l1 = true;
            if (kernel.in_l1_loop != nullptr) {
                copy.loop = kernel.in_l1_loop;
            }
            in_l1.push_back(copy);
        }
    }
    passes.insert(passes.end(), in_l1.begin(), in_l1.end());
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
    declare_passes();
    const std::size_t sized = passes.size();
    declare_in_l1_passes();
    // The loops in the first-level cache first; then size by size, the floor
    // first, so that each ratio has its reference.
    for (std::size_t which = sized; which < passes.size(); ++which) {
        benchmark::RegisterBenchmark(passes[which].name.c_str(), benchmark_pass, which)
            ->Arg(0)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    for (long size = min_mib; size <= max_mib; size *= 4) {
        for (std::size_t which = 0; which < sized; ++which) {
            benchmark::RegisterBenchmark(passes[which].name.c_str(), benchmark_pass, which)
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
    probe_before();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
