// The filters over an 8192 x 8192 picture, for teams of 1, 2, 4, ... up to
// the processor count. Every benchmark reports bytes per cycle and its own
// ratios as counters: to_floor, to_one_thread (over its series at a team of
// one) and, for the programs' loops on one thread, cycles_to_plain.
//
//   grey, keep_green            the programs' own apply_filter, built as the
//                               programs are: the team's start and join lie
//                               inside the timed span, as the programs time it
//   grey_loop, keep_green_loop  the same loop in a team already running
//   grey_plain, keep_green_plain  the programs' unit built with plain -O2, one
//                               thread; cycles_to_plain is the built loop's
//                               cycles over these, the two run pass by pass
//                               in turn
//   floor_<candidate>           in-place passes over the picture's bytes, each
//                               row by one thread of the team, static schedule
//   floor                       the best candidate of that team, run again and
//                               named in its label
//
// A repetition's rate is that of its median pass, so that one pass a busy
// machine preempted does not count in full.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bmpview/bmpview.h"
#include "in_place_floor.h"
#include "platform/aligned_memory.h"
#include "platform/cycle_count.h"
#include "stats.h"

// The programs' units (bench/image/CMakeLists.txt).
void grey_filter_built(int width, int height);
void grey_filter_plain(int width, int height);
void keep_green_filter_built(int width, int height);
void keep_green_filter_plain(int width, int height);
void grey_team_loop(int width, int height);
void keep_green_team_loop(int width, int height);

namespace {

constexpr int side = 8192;
constexpr std::size_t row_bytes = 3 * side;  // a multiple of 16: whole blocks for the floor
static_assert(row_bytes % 16 == 0);

unsigned char* picture()
{
    static unsigned char* bytes = [] {
        const std::size_t size = row_bytes * side;
        auto* made = static_cast<unsigned char*>(platform::aligned_allocate(size, 64));
        if (made == nullptr) {
            std::abort();
        }
        for (std::size_t n = 0; n < size; ++n) {
            made[n] = static_cast<unsigned char>(n * 2654435761u >> 13);
        }
        return made;
    }();
    return bytes;
}

enum class kind { program, plain, loop, candidate, floor };

struct series {
    std::string name;
    kind how;
    void (*filter)(int, int);  // program, plain, loop
    in_place_floor::candidate candidate;
    std::string plain;  // the plain build a program's loop is compared with
};

std::vector<series> all_series;

struct best_floor {
    double rate = 0;
    std::string name;
    in_place_floor::candidate candidate{};
};
std::map<int, best_floor> floors;                                            // by team
std::map<std::pair<std::string, int>, double> rates;                         // by series and team
std::map<std::pair<std::string, int>, std::vector<double>> candidate_rates;  // every repetition
std::map<std::pair<std::string, int>, double> candidate_medians;

// Adds a repetition's rate and returns the median of all so far.
double median_of(std::vector<double>& so_far, double rate)
{
    so_far.push_back(rate);
    return stats::median(so_far);
}

struct span {
    std::uint64_t cycles = 0;
    double seconds = 0;
};

// One pass of `work` on a team already running: the master's clock starts
// when the whole team has left a barrier and stops after the loop's own.
template <typename Work>
span in_running_team(int team, Work work)
{
    span taken;
#pragma omp parallel num_threads(team)
    {
        std::uint64_t first = 0;
        std::chrono::steady_clock::time_point start;
#pragma omp barrier
#pragma omp master
        {
            start = std::chrono::steady_clock::now();
            first = platform::read_cycle_counter();
        }
        work();
#pragma omp master
        {
            taken.cycles = platform::cycle_count(first, platform::read_cycle_counter());
            taken.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    return taken;
}

void floor_rows(in_place_floor::pass_fn pass)
{
    unsigned char* const bits = picture();
#pragma omp for schedule(static)
    for (int y = 0; y < side; ++y) {
        pass(bits + static_cast<std::size_t>(y) * row_bytes, row_bytes / 16);
    }
}

span one_pass(const series& s, int team)
{
    switch (s.how) {
    case kind::program:
    case kind::plain: {
        omp_set_num_threads(team);
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t first = platform::read_cycle_counter();
        s.filter(side, side);
        span taken;
        taken.cycles = platform::cycle_count(first, platform::read_cycle_counter());
        taken.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return taken;
    }
    case kind::loop: return in_running_team(team, [&] { s.filter(side, side); });
    case kind::candidate: return in_running_team(team, [&] { floor_rows(in_place_floor::pass_of(s.candidate)); });
    case kind::floor: break;
    }
    const auto pass = in_place_floor::pass_of(floors[team].candidate);
    return in_running_team(team, [&] { floor_rows(pass); });
}

void run_series(benchmark::State& state, std::size_t index)
{
    const series& s = all_series[index];
    const int team = static_cast<int>(state.range(0));
    best_floor& floor = floors[team];
    if (s.how == kind::floor && floor.name.empty()) {
        state.SkipWithError("no floor candidate ran before the floor");
        return;
    }
    image_bits = picture();
    // On one thread a programs' loop alternates with its plain build, pass by
    // pass, so that both meet the same moments of a busy machine.
    const series* plain = nullptr;
    for (const series& other : all_series) {
        if (team == 1 && other.name == s.plain) {
            plain = &other;
        }
    }
    std::vector<double> cycles;
    std::vector<double> plain_cycles;
    for (auto _ : state) {
        const span taken = one_pass(s, team);
        cycles.push_back(static_cast<double>(taken.cycles));
        state.SetIterationTime(taken.seconds);
        if (plain != nullptr) {
            plain_cycles.push_back(static_cast<double>(one_pass(*plain, team).cycles));
        }
        benchmark::ClobberMemory();
    }
    const double rate = static_cast<double>(row_bytes) * side / stats::median(cycles);
    rates[{s.name, team}] = rate;
    if (s.how == kind::candidate) {
        // The floor is the candidate with the best median so far: one
        // repetition that a busy machine timed wrongly cannot make it.
        candidate_medians[{s.name, team}] = median_of(candidate_rates[{s.name, team}], rate);
        floor = {};
        for (const series& other : all_series) {
            const auto typical = candidate_medians.find({other.name, team});
            if (typical != candidate_medians.end() && typical->second > floor.rate) {
                floor = {typical->second, other.name, other.candidate};
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{side} * side);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row_bytes) * side);
    state.counters["bytes_per_cycle"] = rate;
    state.counters["team"] = team;
    // The floor row is the reference itself; a filtered run may leave it out.
    if (s.how != kind::candidate && s.how != kind::floor && floor.rate > 0) {
        state.counters["to_floor"] = rate / floor.rate;
    }
    if (s.how == kind::floor) {
        state.SetLabel(floor.name);
    }
    if (s.how != kind::candidate && team > 1) {
        if (const auto single = rates.find({s.name, 1}); single != rates.end()) {
            state.counters["to_one_thread"] = rate / single->second;
        }
    }
    if (plain != nullptr) {
        state.counters["cycles_to_plain"] = stats::median(cycles) / stats::median(plain_cycles);
    }
}

void declare_series()
{
    for (const auto which : in_place_floor::candidates) {
        if (in_place_floor::available(which)) {
            all_series.push_back(
                {std::string("floor_") + in_place_floor::name_of(which), kind::candidate, nullptr, which, {}});
        }
    }
    all_series.push_back({"floor", kind::floor, nullptr, {}, {}});
    all_series.push_back({"grey_plain", kind::plain, grey_filter_plain, {}, {}});
    all_series.push_back({"keep_green_plain", kind::plain, keep_green_filter_plain, {}, {}});
    all_series.push_back({"grey", kind::program, grey_filter_built, {}, "grey_plain"});
    all_series.push_back({"grey_loop", kind::loop, grey_team_loop, {}, {}});
    all_series.push_back({"keep_green", kind::program, keep_green_filter_built, {}, "keep_green_plain"});
    all_series.push_back({"keep_green_loop", kind::loop, keep_green_team_loop, {}, {}});
}

std::vector<int> team_sizes()
{
    const int processors = omp_get_num_procs();
    std::vector<int> sizes;
    for (int team = 1; team < processors; team *= 2) {
        sizes.push_back(team);
    }
    // One below the count, unless the doubling has already given it.
    if (processors > 2 && ((processors - 1) & (processors - 2)) != 0) {
        sizes.push_back(processors - 1);
    }
    sizes.push_back(processors);
    return sizes;
}

void declare(const std::string& name, std::size_t index, int team)
{
    benchmark::RegisterBenchmark(name.c_str(), run_series, index)
        ->Arg(team)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    declare_series();
    // Team by team, the floor's candidates before the floor, the floor before
    // the filters, and on one thread the plain builds before the built ones,
    // so that each ratio has its reference.
    for (const int team : team_sizes()) {
        for (std::size_t index = 0; index < all_series.size(); ++index) {
            const series& s = all_series[index];
            if (s.how != kind::plain || team == 1) {
                declare(s.name, index, team);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
