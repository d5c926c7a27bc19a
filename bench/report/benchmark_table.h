// The benchmarks of one Google Benchmark JSON file, as the report shows them.
// Every ratio is a counter that the benchmark itself emitted (to_floor,
// to_one_thread, cycles_to_plain); the size or team a row stands for is a
// counter too (mib, team), so nothing here reads meaning into names.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace report {

// One benchmark, all of its repetitions.
struct benchmark_row {
    std::string family;        // the name up to its first '/'
    std::string label;         // what the benchmark said of itself (the floor's winner)
    std::vector<double> rate;  // bytes per second, or runs per second without a byte count
    std::vector<double> bytes_per_second;
    std::map<std::string, std::vector<double>> counters;

    // The median of a counter over the repetitions; NaN when it has none.
    double median_of(const std::string& counter) const;
};

// Parses a Google Benchmark JSON file. It writes a NaN or an infinity as a
// bare word (NaN, inf), which JSON has not: the coefficient of variation of a
// counter that is 0 in every repetition is one. Each is read as null, a
// figure the repetition lacks. Returns a discarded value for text that is
// not JSON even so.
nlohmann::json parse_benchmark_json(std::string text);

// Reads the repetitions of every benchmark in the document, in its order;
// rows with a team counter are then grouped by family, each by team size.
// On a failed or missing benchmark returns false with a message.
bool read_benchmarks(const nlohmann::json& document, std::vector<benchmark_row>& rows, std::string& error);

// The name a row is shown by: "floor, 64 MiB", "grey, team of 4", with the
// label after it in brackets.
std::string shown_name(const benchmark_row& row);

// The "× floor" cell: the ratio, or a plain warning when the work beat its
// floor by more than noise allows (then the floor cannot be one).
std::string floor_cell(double to_floor);

// Why a kernel row is not shown, or "" when it may be: the benchmark timed
// the 16-bit kernel before any other ran and after each one (state_ratio,
// the worst after / before; state_noise, the spread before), and a ratio
// further from 1 than the noise allows means some benchmark left the process
// slower (256-bit code handing over with the upper halves dirty), so that
// no kernel figure of it can be trusted.
std::string state_refusal(const benchmark_row& row);

// A number with `digits` decimals, or "–" for NaN.
std::string fixed(double value, int digits);

}  // namespace report
