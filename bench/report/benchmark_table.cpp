// Reading Google Benchmark's JSON into the report's rows (the median of each
// counter over the repetitions), and the cells of the report's tables.
#include "benchmark_table.h"

#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace report {

namespace {

// The factor from a time unit to seconds; a unit not listed here counts as seconds already.
double seconds_in(const std::string& unit)
{
    if (unit == "ns")
        return 1e-9;
    if (unit == "us")
        return 1e-6;
    if (unit == "ms")
        return 1e-3;
    return 1;
}

// Google Benchmark's own fields of an entry; every other number is a counter.
bool is_own_field(const std::string& key)
{
    static const char* const own[] = {"family_index",     "per_family_instance_index",
                                      "repetitions",      "repetition_index",
                                      "threads",          "iterations",
                                      "real_time",        "cpu_time",
                                      "bytes_per_second", "items_per_second"};
    return std::find(std::begin(own), std::end(own), key) != std::end(own);
}

}  // namespace

nlohmann::json parse_benchmark_json(std::string text)
{
    // Only a value after a key's colon: a name may hold the same letters.
    static const char* const words[] = {"-nan", "nan", "NaN", "-NaN", "-inf", "inf", "-Infinity", "Infinity"};
    std::string read;
    read.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        read += text[at];
        if (text[at++] != ':')
            continue;
        std::size_t value = at;
        while (value < text.size() && text[value] == ' ')
            ++value;
        for (const char* word : words) {
            const std::string_view w(word);
            const std::size_t end = value + w.size();
            if (text.compare(value, w.size(), w) == 0 && (end == text.size() || text[end] == ',' || text[end] == '\n' ||
                                                          text[end] == '\r' || text[end] == ' ' || text[end] == '}')) {
                read.append(text, at, value - at);
                read += "null";
                at = end;
                break;
            }
        }
    }
    return nlohmann::json::parse(read, nullptr, false);
}

double benchmark_row::median_of(const std::string& counter) const
{
    const auto found = counters.find(counter);
    return found == counters.end() ? NAN : stats::median(found->second);
}

bool read_benchmarks(const nlohmann::json& document, std::vector<benchmark_row>& rows, std::string& error)
{
    const auto list = document.find("benchmarks");
    if (list == document.end() || !list->is_array() || list->empty()) {
        error = "holds no benchmark";
        return false;
    }
    std::vector<benchmark_row> read;
    std::map<std::string, std::size_t> index;
    for (const nlohmann::json& entry : *list) {
        const std::string name = entry.value("name", "");
        if (name.empty() || entry.value("run_type", "iteration") != "iteration")
            continue;  // aggregates are ours to compute
        if (entry.value("error_occurred", false)) {
            error = name + " failed: " + entry.value("error_message", "");
            return false;
        }
        auto [at, fresh] = index.try_emplace(name, read.size());
        if (fresh)
            read.push_back({name.substr(0, name.find('/')), entry.value("label", ""), {}, {}, {}});
        benchmark_row& row = read[at->second];
        const double seconds = entry.value("real_time", NAN) * seconds_in(entry.value("time_unit", "ns"));
        const double bps = entry.value("bytes_per_second", NAN);
        row.rate.push_back(!std::isnan(bps) ? bps : 1 / seconds);
        row.bytes_per_second.push_back(bps);
        for (const auto& [key, value] : entry.items())
            if (!is_own_field(key) && (value.is_number() || value.is_null()))
                row.counters[key].push_back(value.is_null() ? NAN : value.get<double>());
    }
    // A file of team series: each series together, smallest team first, the
    // series in the order they first came.
    const bool teams = std::all_of(read.begin(), read.end(),
                                   [](const benchmark_row& row) { return !std::isnan(row.median_of("team")); });
    if (teams) {
        std::map<std::string, std::size_t> first_seen;
        for (std::size_t n = 0; n < read.size(); ++n)
            first_seen.try_emplace(read[n].family, n);
        std::stable_sort(read.begin(), read.end(), [&](const benchmark_row& a, const benchmark_row& b) {
            if (a.family != b.family)
                return first_seen[a.family] < first_seen[b.family];
            return a.median_of("team") < b.median_of("team");
        });
    }
    rows.insert(rows.end(), read.begin(), read.end());
    return true;
}

std::string fixed(double value, int digits)
{
    if (std::isnan(value) || std::isinf(value))
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string shown_name(const benchmark_row& row)
{
    std::string name = row.family;
    if (const double mib = row.median_of("mib"); !std::isnan(mib))
        name += ", " + fixed(mib, 0) + " MiB";
    if (const double kib = row.median_of("kib"); !std::isnan(kib))
        name += ", " + fixed(kib, 0) + " KiB in L1";
    if (const double team = row.median_of("team"); !std::isnan(team))
        name += ", team of " + fixed(team, 0);
    if (!row.label.empty())
        name += " (" + row.label + ")";
    return name;
}

std::string floor_cell(double to_floor)
{
    // A quiet run leaves a few per cent between repetitions; beyond that the
    // work cannot have beaten a true floor.
    constexpr double noise = 1.05;
    // NaN fails this comparison and ends as a dash; 1.04 is shown as a number, 1.06 gives the
    // warning.
    if (to_floor > noise)
        return "**floor is wrong**";
    return fixed(to_floor, 2);
}

std::string state_refusal(const benchmark_row& row)
{
    const double ratio = row.median_of("state_ratio");
    const double noise = row.median_of("state_noise");
    if (std::isnan(ratio) || std::isnan(noise))
        return "";
    // Three probes of a fraction of a millisecond understate what a busy
    // machine does to one; the fault this guards against costs half or more.
    const double allowed = std::max(2 * noise, 0.10);
    if (std::abs(ratio - 1) <= allowed)
        return "";
    return "refused: after another benchmark the 16-bit kernel ran " + fixed(ratio, 2) +
           " × as fast as before any (allowed 1 ± " + fixed(allowed, 2) +
           "), so the process was slowed: dirty upper halves of the YMM registers?";
}

}  // namespace report
