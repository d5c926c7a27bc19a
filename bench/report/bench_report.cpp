// Turns the benchmark results and the whole-program timings of one
// scripts/bench run into the performance report: a Markdown table of the
// kernels and filters, a table of the whole programs beside the I/O floor and
// the standard tools, and an SVG plot of how the filters scale with the team.
//
//   bench_report [--tsc-hz HZ] [--floor REGEX] [--team REGEX]
//                [--pair REGEX REPLACEMENT]... [--rename REGEX REPLACEMENT]...
//                [--plot FILE.svg] [--programs TITLE FILE.tsv]
//                [--kernels TITLE FILE.json]...
//
// Every figure is the median of the repetitions with its spread, because
// the machine is shared and noisy.
#include "json.h"
#include "stats.h"
#include "svg_plot.h"

#include <platform/cycle_count.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using report::json_value;

struct options {
    double tsc_hz = 0;
    std::string floor = "floor|copy";
    std::string team;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::pair<std::string, std::string>> renames;
    std::string plot;
    std::pair<std::string, std::string> programs;
    std::vector<std::pair<std::string, std::string>> kernels;  // title, file
};

// One benchmark, all of its repetitions.
struct benchmark {
    std::string file;
    std::string name;
    std::vector<double> rate;            // bytes per second, or runs per second without a byte count
    std::vector<double> bytes_per_second;
    std::vector<double> bytes_per_cycle;
    std::vector<double> cycles;          // time-stamp counter cycles of one run
};

// The counter runs at a fixed rate; one tenth of a second tells it well enough.
double measure_tsc_hz()
{
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    const auto c0 = platform::read_cycle_counter();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto c1 = platform::read_cycle_counter();
    const auto t1 = clock::now();
    return static_cast<double>(platform::cycle_count(c0, c1)) / std::chrono::duration<double>(t1 - t0).count();
}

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

double number_field(const json_value& entry, const char* key)
{
    const json_value* v = entry.find(key);
    return v && v->type == json_value::kind::number ? v->number : NAN;
}

bool read_file(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Reads the repetitions of every benchmark of one JSON file, in the file's order.
bool read_benchmarks(const std::string& path, double tsc_hz, std::vector<benchmark>& out)
{
    std::string text, error;
    json_value doc;
    if (!read_file(path, text)) {
        std::fprintf(stderr, "bench_report: cannot read %s\n", path.c_str());
        return false;
    }
    if (!report::parse_json(text, doc, error)) {
        std::fprintf(stderr, "bench_report: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const json_value* list = doc.find("benchmarks");
    if (!list || list->type != json_value::kind::array || list->items.empty()) {
        std::fprintf(stderr, "bench_report: %s holds no benchmark\n", path.c_str());
        return false;
    }
    std::map<std::string, std::size_t> index;
    for (const json_value& entry : list->items) {
        const json_value* name = entry.find("name");
        const json_value* type = entry.find("run_type");
        if (!name || (type && type->text != "iteration"))
            continue;  // aggregates are ours to compute
        const json_value* error_flag = entry.find("error_occurred");
        if (error_flag && error_flag->flag) {
            std::fprintf(stderr, "bench_report: %s: %s failed\n", path.c_str(), name->text.c_str());
            return false;
        }
        const json_value* unit = entry.find("time_unit");
        const double seconds = number_field(entry, "real_time") * seconds_in(unit ? unit->text : "ns");
        auto [it, fresh] = index.try_emplace(name->text, out.size());
        if (fresh)
            out.push_back({path, name->text, {}, {}, {}, {}});
        benchmark& b = out[it->second];
        const double bps = number_field(entry, "bytes_per_second");
        double bpc = number_field(entry, "bytes_per_cycle");
        if (std::isnan(bpc) && !std::isnan(bps))
            bpc = bps / tsc_hz;
        double cycles = number_field(entry, "cycles");
        if (std::isnan(cycles))
            cycles = seconds * tsc_hz;
        b.rate.push_back(!std::isnan(bps) ? bps : 1 / seconds);
        b.bytes_per_second.push_back(bps);
        b.bytes_per_cycle.push_back(bpc);
        b.cycles.push_back(cycles);
    }
    return true;
}

std::string family_of(const std::string& name)
{
    return name.substr(0, name.find('/'));
}

std::string arguments_of(const std::string& name)
{
    const auto slash = name.find('/');
    return slash == std::string::npos ? std::string() : name.substr(slash);
}

std::string fixed(double value, int digits)
{
    if (std::isnan(value))
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string percent(double spread)
{
    return std::isnan(spread) ? "–" : fixed(100 * spread, 1) + " %";
}

// The name a benchmark is shown by: its own, after every --rename rule.
std::string shown(const options& opt, std::string name)
{
    for (const auto& [pattern, replacement] : opt.renames)
        name = std::regex_replace(name, std::regex(pattern), replacement);
    return name;
}

struct team_member {
    std::string series;
    int team = 0;
};

// Splits a name into its series and team size when the team pattern matches:
// the series is the name with the team size (the pattern's first group) shown
// as "n", so that "grey/4" and "grey/8" both belong to "grey/n".
bool team_of(const options& opt, const std::string& name, team_member& member)
{
    if (opt.team.empty())
        return false;
    std::smatch m;
    const std::regex pattern(opt.team);
    if (!std::regex_search(name, m, pattern) || m.size() < 2)
        return false;
    member.team = std::stoi(m[1].str());
    const auto at = static_cast<std::size_t>(m.position(1));
    member.series = name.substr(0, at) + "n" + name.substr(at + static_cast<std::size_t>(m.length(1)));
    return true;
}

const benchmark* find_benchmark(const std::vector<benchmark>& all, const std::string& file, const std::string& name)
{
    for (const benchmark& b : all)
        if (b.file == file && b.name == name)
            return &b;
    return nullptr;
}

// The one-thread form of a threaded benchmark: the same series at team size 1,
// or the name that a --pair rule turns it into.
const benchmark* one_thread_form(const options& opt, const std::vector<benchmark>& all, const benchmark& b)
{
    team_member member;
    if (team_of(opt, b.name, member)) {
        if (member.team == 1)
            return nullptr;
        for (const benchmark& other : all) {
            team_member m;
            if (other.file == b.file && team_of(opt, other.name, m) && m.series == member.series && m.team == 1)
                return &other;
        }
        return nullptr;
    }
    for (const auto& [pattern, replacement] : opt.pairs) {
        const std::string base = std::regex_replace(b.name, std::regex(pattern), replacement);
        if (base != b.name)
            if (const benchmark* found = find_benchmark(all, b.file, base))
                return found;
    }
    return nullptr;
}

bool is_floor(const options& opt, const std::string& name)
{
    return std::regex_search(family_of(name), std::regex(opt.floor, std::regex::icase));
}

// The floor measured beside a benchmark: same file, same arguments.
const benchmark* floor_of(const options& opt, const std::vector<benchmark>& all, const benchmark& b)
{
    const benchmark* found = nullptr;
    for (const benchmark& other : all)
        if (other.file == b.file && is_floor(opt, other.name) && arguments_of(other.name) == arguments_of(b.name)) {
            if (found)
                return nullptr;  // ambiguous: better no ratio than a wrong one
            found = &other;
        }
    return found;
}

// The table of one file's benchmarks; the ratios look at all of them.
void print_kernel_table(const options& opt, const std::vector<benchmark>& all, const std::string& file)
{
    std::printf("| benchmark | bytes/cycle | GB/s | × floor | × one thread | spread |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const benchmark& b : all) {
        if (b.file != file)
            continue;
        const double rate = stats::median(b.rate);
        const benchmark* floor = floor_of(opt, all, b);
        const benchmark* base = one_thread_form(opt, all, b);
        std::printf("| %s | %s | %s | %s | %s | %s |\n", shown(opt, b.name).c_str(),
                    fixed(stats::median(b.bytes_per_cycle), 3).c_str(),
                    fixed(stats::median(b.bytes_per_second) / 1e9, 2).c_str(),
                    floor ? fixed(rate / stats::median(floor->rate), 2).c_str() : "–",
                    base ? fixed(rate / stats::median(base->rate), 2).c_str() : "–",
                    percent(stats::spread(b.rate)).c_str());
    }
    std::printf("\n");
}

bool write_plot(const options& opt, const std::vector<benchmark>& all)
{
    std::vector<svg::series> lines;
    for (const benchmark& b : all) {
        team_member member;
        if (!team_of(opt, b.name, member))
            continue;
        const benchmark* base = member.team == 1 ? &b : one_thread_form(opt, all, b);
        if (!base)
            continue;
        svg::series* line = nullptr;
        for (svg::series& s : lines)
            if (s.name == shown(opt, member.series))
                line = &s;
        if (!line)
            line = &lines.emplace_back(svg::series{shown(opt, member.series), {}});
        line->points.push_back({static_cast<double>(member.team),
                                stats::median(base->cycles) / stats::median(b.cycles)});
    }
    if (lines.empty()) {
        std::fprintf(stderr, "bench_report: no benchmark matches the team pattern, so no plot\n");
        return false;
    }
    std::ofstream out(opt.plot);
    out << svg::scaling_plot(lines, "Speed-up of the filters over one thread",
                             "team size (threads)", "speed-up: cycles with 1 thread / cycles with n");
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
// peak resident KiB, exit status.
struct program_row {
    std::string group, tool, role;
    double bytes = 0;
    std::vector<double> seconds, peak_kib;
    bool failed = false;
};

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
        if (cell.size() < 3)
            continue;
        program_row* row = nullptr;
        for (program_row& r : rows)
            if (r.group == cell[0] && r.tool == cell[1])
                row = &r;
        if (!row)
            row = &rows.emplace_back(program_row{cell[0], cell[1], cell[2], 0, {}, {}, false});
        if (row->role == "note" || cell.size() < 7)
            continue;
        row->bytes = std::stod(cell[3]);
        if (std::stoi(cell[6]) != 0) {
            row->failed = true;
            continue;
        }
        row->seconds.push_back(std::stod(cell[4]));
        row->peak_kib.push_back(std::stod(cell[5]));
    }
    return true;
}

const program_row* role_in_group(const std::vector<program_row>& rows, const std::string& group, const char* role)
{
    for (const program_row& r : rows)
        if (r.group == group && r.role == role && !r.failed && !r.seconds.empty())
            return &r;
    return nullptr;
}

void print_program_table(const std::vector<program_row>& rows)
{
    std::printf("| input | program | median s | spread | MB/s | × I/O floor | × peer | peak MiB |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const program_row& r : rows) {
        if (r.role == "note") {
            std::printf("| %s | %s | | | | | | |\n", r.group.c_str(), r.tool.c_str());
            continue;
        }
        if (r.failed || r.seconds.empty()) {
            std::printf("| %s | %s | failed | | | | | |\n", r.group.c_str(), r.tool.c_str());
            continue;
        }
        const double t = stats::median(r.seconds);
        const program_row* floor = role_in_group(rows, r.group, "floor");
        const program_row* peer = role_in_group(rows, r.group, "peer");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.group.c_str(), r.tool.c_str(),
                    fixed(t, 3).c_str(), percent(stats::spread(r.seconds)).c_str(),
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
        const int values = arg == "--pair" || arg == "--rename" || arg == "--kernels" || arg == "--programs" ? 2 : arg.rfind("--", 0) == 0 ? 1 : 0;
        if (i + values >= argc) {
            std::fprintf(stderr, "bench_report: %s needs %d value(s)\n", arg.c_str(), values);
            return false;
        }
        if (arg == "--tsc-hz")
            opt.tsc_hz = std::atof(argv[++i]);
        else if (arg == "--floor")
            opt.floor = argv[++i];
        else if (arg == "--team")
            opt.team = argv[++i];
        else if (arg == "--plot")
            opt.plot = argv[++i];
        else if (arg == "--programs") {
            opt.programs = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (arg == "--pair" || arg == "--rename" || arg == "--kernels") {
            auto& list = arg == "--pair" ? opt.pairs : arg == "--rename" ? opt.renames : opt.kernels;
            list.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            std::fprintf(stderr, "bench_report: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    options opt;
    if (!parse_options(argc, argv, opt))
        return 2;
    try {
        if (opt.tsc_hz <= 0)
            opt.tsc_hz = measure_tsc_hz();
        std::printf("Time-stamp counter: %.3f GHz; \"cycles\" below are its cycles.\n\n", opt.tsc_hz / 1e9);

        std::vector<benchmark> all;
        for (const auto& [title, file] : opt.kernels)
            if (!read_benchmarks(file, opt.tsc_hz, all))
                return 1;
        for (const auto& [title, file] : opt.kernels) {
            std::printf("### %s\n\n", title.c_str());
            print_kernel_table(opt, all, file);
        }
        if (!opt.plot.empty() && !write_plot(opt, all))
            return 1;

        if (!opt.programs.second.empty()) {
            std::vector<program_row> rows;
            if (!read_programs(opt.programs.second, rows))
                return 1;
            std::printf("### %s\n\n", opt.programs.first.c_str());
            print_program_table(rows);
        }
    } catch (const std::exception& e) {  // a bad pattern or number on the command line
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
