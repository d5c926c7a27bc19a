// Turns the benchmark results and the whole-program timings of one
// scripts/bench run into the performance report: a Markdown table of the
// kernels and filters, a table of the whole programs beside the I/O floor and
// the standard tools, and an SVG plot of how the filters scale with the team.
//
//   bench_report [--tsc-hz HZ] [--plot FILE.svg] [--programs TITLE FILE.tsv]
//                [--kernels TITLE FILE.json]...
//
// Every figure is the median of the repetitions with its spread, because
// the machine is shared and noisy. The ratios are the benchmarks' own
// counters (see benchmark_table.h).
#include "benchmark_table.h"
#include "stats.h"
#include "svg_plot.h"

#include <platform/cycle_count.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using report::benchmark_row;
using report::fixed;

// Empty or zero means not asked for: a tsc_hz of 0 makes main measure the rate, an empty plot
// draws nothing, and an empty second member of programs leaves the program table out. A repeated
// --programs replaces the earlier pair, while each --kernels adds a table, in command-line order.
struct options {
    double tsc_hz = 0;
    std::string plot;
    std::pair<std::string, std::string> programs;
    std::vector<std::pair<std::string, std::string>> kernels;  // title, file
};

// The counter runs at a fixed rate; one tenth of a second tells it well enough.
double measure_tsc_hz()
{
    using clock = std::chrono::steady_clock;
    // The clock is read outside the two counter reads, and the elapsed time is measured, not
    // assumed, so a sleep that overruns does no harm. 300,000,000 counts over 0.1 s give 3e9 Hz.
    const auto t0 = clock::now();
    const auto c0 = platform::read_cycle_counter();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto c1 = platform::read_cycle_counter();
    const auto t1 = clock::now();
    return static_cast<double>(platform::cycle_count(c0, c1)) / std::chrono::duration<double>(t1 - t0).count();
}

// Prints its own message on failure, so the caller only has to turn false into an exit status.
bool read_file(const std::string& path, std::vector<benchmark_row>& rows)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bench_report: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = report::parse_benchmark_json(text.str());
    // Preset for the case where parsing failed: the || then skips read_benchmarks, which would
    // otherwise get error to fill with its own reason.
    std::string error = "is not JSON (a benchmark run cut short?)";
    if (document.is_discarded() || !report::read_benchmarks(document, rows, error)) {
        std::fprintf(stderr, "bench_report: %s %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The spread is a fraction of one: 0.034 becomes 3.4 %, and NaN, where no spread can be given,
// becomes a dash.
std::string percent(double spread)
{
    return std::isnan(spread) ? "–" : fixed(100 * spread, 1) + " %";
}

// One walk over the rows prints the table and gathers three sentences on the side. They are held
// back until the table is finished, because a line of prose between its rows would break the
// Markdown table. A counter that a row lacks reads as NaN and adds nothing to its sentence.
void print_kernel_table(const std::vector<benchmark_row>& rows)
{
    std::printf("| benchmark | bytes/cycle | GB/s | × floor | × one thread | spread |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    std::string against_plain, start_share, in_l1;
    for (const benchmark_row& row : rows) {
        // A refused row shows the reason in place of its first figure and leaves the other four
        // cells empty; continue also keeps its counters out of the sentences below.
        if (const std::string refusal = report::state_refusal(row); !refusal.empty()) {
            std::printf("| %s | %s | | | | |\n", report::shown_name(row).c_str(), refusal.c_str());
            continue;
        }
        std::printf("| %s | %s | %s | %s | %s | %s |\n", report::shown_name(row).c_str(),
                    fixed(row.median_of("bytes_per_cycle"), 3).c_str(),
                    fixed(stats::median(row.bytes_per_second) / 1e9, 2).c_str(),
                    report::floor_cell(row.median_of("to_floor")).c_str(),
                    fixed(row.median_of("to_one_thread"), 2).c_str(), percent(stats::spread(row.rate)).c_str());
        // The first entry starts with a space because the format strings below end in a colon
        // directly before %s; later entries start with their separator.
        if (const double ratio = row.median_of("cycles_to_plain"); !std::isnan(ratio))
            against_plain += (against_plain.empty() ? " " : ", ") + row.family + " " + fixed(ratio, 2);
        if (const double pace = row.median_of("to_in_l1"); !std::isnan(pace))
            in_l1 += (in_l1.empty() ? " " : "; ") + report::shown_name(row) + " " + fixed(pace, 2) + " (" +
                     fixed(row.median_of("ops_per_block"), 1) + " a block)";
        // rfind with position 0 can match only at the start, so this takes the families whose name
        // begins with "split".
        if (const double share = row.median_of("start_share"); !std::isnan(share) && row.family.rfind("split", 0) == 0)
            start_share +=
                (start_share.empty() ? " " : "; ") + report::shown_name(row) + " " + fixed(100 * share, 1) + " %";
    }
    std::printf("\n");
    if (!start_share.empty())
        std::printf("Share of each split's cycles before its created thread ran its first instruction:%s.\n\n",
                    start_share.c_str());
    if (!in_l1.empty())
        std::printf("Each kernel over its own pace in the first-level cache, with its vector operations a 16-byte "
                    "block besides the load and store (near 1: the operations, not memory, set the pace):%s.\n\n",
                    in_l1.c_str());
    if (!against_plain.empty())
        std::printf("One thread, cycles of the loop as the programs are built over the same loop built "
                    "with plain -O2:%s.\n\n",
                    against_plain.c_str());
}

// The series that scale: those whose rows carry a ratio to one thread.
bool write_plot(const options& opt, const std::vector<benchmark_row>& rows)
{
    // One line per family, its points in the order of the rows. Rows of the same family from
    // different files join the same line.
    std::vector<svg::series> lines;
    for (const benchmark_row& row : rows) {
        const double team = row.median_of("team");
        // Asked of the whole family, not of this row: the row for a team of one may carry no
        // to_one_thread itself, yet its point is needed as the start of the line.
        const bool scales = std::any_of(rows.begin(), rows.end(), [&](const benchmark_row& other) {
            return other.family == row.family && !std::isnan(other.median_of("to_one_thread"));
        });
        if (std::isnan(team) || !scales)
            continue;
        // A team of one is its own reference, so its speed-up is 1 by definition. A larger team
        // without the ratio, as when a filtered run left out the single thread, gets no point.
        const double speed_up = team == 1 ? 1 : row.median_of("to_one_thread");
        if (std::isnan(speed_up))
            continue;
        // Looked up afresh for each row, since emplace_back may move the vector's elements and
        // leave an older pointer dangling.
        svg::series* line = nullptr;
        for (svg::series& s : lines)
            if (s.name == row.family)
                line = &s;
        if (!line)
            line = &lines.emplace_back(svg::series{row.family, {}});
        line->points.push_back({team, speed_up});
    }
    if (lines.empty()) {
        std::fprintf(stderr, "bench_report: no benchmark has a team and a speed-up, so no plot\n");
        return false;
    }
    std::ofstream out(opt.plot);
    out << svg::scaling_plot(lines, "Speed-up of the filters over one thread", "team size (threads)",
                             "speed-up: cycles with 1 thread / cycles with n");
    // Closing before the test writes out what is still buffered, so a failure of that last write
    // shows in the stream's state; the destructor would hide it.
    out.close();
    if (!out) {
        std::fprintf(stderr, "bench_report: cannot write %s\n", opt.plot.c_str());
        return false;
    }
    return true;
}

// One whole program on one input, all of its repetitions. The file has one
// line per run: group, tool, role (floor, ours, peer, or note for a line of
// text, reference for a row shown beside the floor), input bytes, seconds,
// peak resident KiB, exit status, and whether the input was read cold (just
// dropped from the page cache) or warm.
struct program_row {
    // seconds and peak_kib grow together, one entry per successful run. A single failed run sets
    // failed for good.
    std::string group, tool, role, cache;
    double bytes = 0;
    std::vector<double> seconds, peak_kib;
    bool failed = false;
};

// Lines with the same group and tool are gathered into one row, whose role is that of its first
// line. A number that cannot be read makes stod or stoi throw, which main catches.
bool read_programs(const std::string& path, std::vector<program_row>& rows)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "bench_report: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cell;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '\t');)
            cell.push_back(f);
        // Group, tool and role are the least that can make a row; shorter lines, blank ones
        // included, are skipped.
        if (cell.size() < 3)
            continue;
        program_row* row = nullptr;
        for (program_row& r : rows)
            if (r.group == cell[0] && r.tool == cell[1])
                row = &r;
        if (!row)
            row = &rows.emplace_back(program_row{cell[0], cell[1], cell[2], "", 0, {}, {}, false});
        // The row already exists here, so a note keeps its text in tool, and a run line with too
        // few cells still leaves a row, which is printed as failed if no complete run joins it.
        if (row->role == "note" || cell.size() < 7)
            continue;
        row->bytes = std::stod(cell[3]);
        // A row is only as cold as its warmest run.
        const std::string cache = cell.size() > 7 ? cell[7] : "not said";
        // The first run sets the value and after that only "cold" can be replaced: cold, warm,
        // cold ends as warm.
        if (row->cache.empty() || row->cache == "cold")
            row->cache = cache;
        // Tested after the cache state is stored, so that a failed row can still show it.
        if (std::stoi(cell[6]) != 0) {
            row->failed = true;
            continue;
        }
        row->seconds.push_back(std::stod(cell[4]));
        row->peak_kib.push_back(std::stod(cell[5]));
    }
    return true;
}

// Returns the first row of that role that has times, so the caller can take a median without
// checking again; nullptr if there is none. The pointer is into rows and holds only while rows is
// unchanged.
const program_row* role_in_group(const std::vector<program_row>& rows, const std::string& group, const char* role)
{
    for (const program_row& r : rows)
        if (r.group == group && r.role == role && !r.failed && !r.seconds.empty())
            return &r;
    return nullptr;
}

void print_program_table(const std::vector<program_row>& rows)
{
    std::printf("| input | program | input read | median s | spread | MB/s | × I/O floor | × peer | peak MiB |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const program_row& r : rows) {
        if (r.role == "note") {
            std::printf("| %s | %s | | | | | | | |\n", r.group.c_str(), r.tool.c_str());
            continue;
        }
        // One failed run is enough to withhold the figures of the whole row, even if other runs
        // succeeded.
        if (r.failed || r.seconds.empty()) {
            std::printf("| %s | %s | %s | failed | | | | | |\n", r.group.c_str(), r.tool.c_str(), r.cache.c_str());
            continue;
        }
        const double t = stats::median(r.seconds);
        // The floor's row finds itself here and shows a ratio of 1. Only rows of role "ours" are
        // set against the peer, where 0.50 means half the peer's time.
        const program_row* floor = role_in_group(rows, r.group, "floor");
        const program_row* peer = role_in_group(rows, r.group, "peer");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.group.c_str(), r.tool.c_str(),
                    r.cache.c_str(), fixed(t, 3).c_str(), percent(stats::spread(r.seconds)).c_str(),
                    fixed(r.bytes / t / 1e6, 0).c_str(),
                    floor ? fixed(t / stats::median(floor->seconds), 2).c_str() : "–",
                    peer && r.role == "ours" ? fixed(t / stats::median(peer->seconds), 2).c_str() : "–",
                    fixed(stats::median(r.peak_kib) / 1024, 1).c_str());
    }
    std::printf("\n");
}

bool parse_options(int argc, char** argv, options& opt)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Any word starting with -- counts as taking one value, even an unknown one, which is then
        // refused below. A bare word takes none and is refused there too.
        const int values = arg == "--kernels" || arg == "--programs" ? 2 : arg.rfind("--", 0) == 0 ? 1 : 0;
        // Keeps every argv[i + 1] and argv[i + 2] below in range: with argc 3, --plot at 1 passes,
        // since 1 + 1 < 3, but --kernels at 1 does not.
        if (i + values >= argc) {
            std::fprintf(stderr, "bench_report: %s needs %d value(s)\n", arg.c_str(), values);
            return false;
        }
        // atof gives 0 for text that is no number, and main then measures the rate as if the
        // option were absent.
        if (arg == "--tsc-hz")
            opt.tsc_hz = std::atof(argv[++i]);
        else if (arg == "--plot")
            opt.plot = argv[++i];
        else if (arg == "--programs" || arg == "--kernels") {
            const std::pair<std::string, std::string> pair{argv[i + 1], argv[i + 2]};
            if (arg == "--programs")
                opt.programs = pair;
            else
                opt.kernels.push_back(pair);
            i += 2;
        } else {
            std::fprintf(stderr, "bench_report: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// Status 2 means a bad command line or an exception, 1 a file or output that could not be read or
// written. The report is printed as it is made, so a failed run may already have written part of
// it.
int main(int argc, char** argv)
{
    options opt;
    if (!parse_options(argc, argv, opt))
        return 2;
    try {
        if (opt.tsc_hz <= 0)
            opt.tsc_hz = measure_tsc_hz();
        // The rate is only shown to the reader; no figure computed in the tables depends on it.
        std::printf("Time-stamp counter: %.3f GHz; \"cycles\" below are its cycles.\n\n", opt.tsc_hz / 1e9);

        // Gathers the rows of all kernel files, so that one plot can be drawn after the last
        // table.
        std::vector<benchmark_row> plotted;
        for (const auto& [title, file] : opt.kernels) {
            std::vector<benchmark_row> rows;
            if (!read_file(file, rows))
                return 1;
            std::printf("### %s\n\n", title.c_str());
            print_kernel_table(rows);
            plotted.insert(plotted.end(), rows.begin(), rows.end());
        }
        if (!opt.plot.empty() && !write_plot(opt, plotted))
            return 1;

        if (!opt.programs.second.empty()) {
            std::vector<program_row> rows;
            if (!read_programs(opt.programs.second, rows))
                return 1;
            std::printf("### %s\n\n", opt.programs.first.c_str());
            print_program_table(rows);
        }
    } catch (const std::exception& e) {  // a bad number in a file
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 2;
    }
    // Text still in the buffer may meet a full disk only at this flush, so its result decides the
    // status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
