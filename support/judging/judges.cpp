// The judges of the race demonstrations and their guarded forms: each reads
// the results one program prints and says right, raced or not decided.
#include "judges.h"

#include <cstdio>
#include <vector>

#include "program_run.h"

namespace judging {

namespace {

std::string numbers(const char* format, int from, int to)
{
    std::string text;
    char piece[16];
    for (int value = from; value <= to; ++value) {
        std::snprintf(piece, sizeof piece, format, value);
        text += piece;
    }
    return text;
}

std::string b_line()
{
    return "\nb = " + numbers("%3d", 1, 10);
}

// The whole numbers after `key` on every line that holds it, in order.
std::vector<int> values_after(const std::string& text, const std::string& key)
{
    std::vector<int> values;
    for (const auto& line : runner::lines(text)) {
        const auto at = line.find(key);
        if (at != std::string::npos) {
            values.push_back(std::atoi(line.c_str() + at + key.size()));
        }
    }
    return values;
}

// An output that must be `right` exactly. A start of it is what a run
// stopped mid-output printed, never a wrong text: unfinished once it holds
// its first whole result (the first `first_result` bytes), started before.
reading exact_text(const std::string& out, const std::string& right, std::size_t first_result)
{
    if (out.empty()) {
        return reading::nothing;
    }
    if (out == right) {
        return reading::right;
    }
    if (out.size() < right.size() && right.compare(0, out.size(), out) == 0) {
        return out.size() >= first_result ? reading::unfinished : reading::started;
    }
    return reading::wrong;
}

}  // namespace

std::string loop_pair_text()
{
    return b_line() + "\nc = " + numbers("%3d", 2, 11);
}

std::string chain_text()
{
    std::string text = numbers("%3d ", 0, 9) + "\n";
    for (int i = 0; i < 9; ++i) {
        text += numbers("%3d ", 2 * i + 1, 2 * i + 1);
    }
    return text + numbers("%3d ", 9, 9);
}

reading judge_loop_pair_3(const std::string& out, int team)
{
    // Right: each thread printed the whole b line in turn, as if they had taken turns.
    std::string right;
    for (int n = 0; n < team; ++n) {
        right += b_line();
    }
    right += "\nc = " + numbers("%3d", 2, 11);
    return exact_text(out, right, b_line().size());
}

bool loop_pair_3_interleaved(const std::string& out, int team)
{
    const std::string c_line = "\nc = " + numbers("%3d", 2, 11);
    if (team < 2 || out.size() < c_line.size() || out.compare(out.size() - c_line.size(), c_line.size(), c_line) != 0 ||
        judge_loop_pair_3(out, team) == reading::right) {
        return false;
    }
    // Each printf call of a b line: its start, or one value as "%3d" prints it.
    const std::string start = "\nb = ";
    int starts = 0;
    std::vector<int> values(11, 0);
    for (std::size_t at = 0, end = out.size() - c_line.size(); at < end;) {
        if (out.compare(at, start.size(), start) == 0) {
            ++starts;
            at += start.size();
            continue;
        }
        int value = 1;
        while (value <= 10 && out.compare(at, 3, numbers("%3d", value, value)) != 0) {
            ++value;
        }
        if (value > 10 || at + 3 > end) {
            return false;
        }
        ++values[value];
        at += 3;
    }
    for (int value = 1; value <= 10; ++value) {
        if (values[value] != team) {
            return false;
        }
    }
    return starts == team;
}

reading judge_loop_pair_fixed(const std::string& out, int)
{
    return exact_text(out, loop_pair_text(), b_line().size());
}

reading judge_guarded_total(const std::string& out, int)
{
    const auto totals = values_after(out, " sum=");
    if (totals.empty()) {
        return reading::nothing;
    }
    return totals.back() == 4950 ? reading::right : reading::wrong;
}

reading judge_guarded_sum_1(const std::string& out, int team)
{
    // The protected total must be right on every run; only the unprotected
    // reads of the thread lines may show a total that is still growing.
    const reading total = judge_guarded_total(out, team);
    if (total != reading::right) {
        return total;
    }
    for (int total : values_after(out, ", sum=")) {
        if (total != 4950) {
            return reading::wrong;
        }
    }
    return reading::right;
}

reading judge_extremes(const std::string& out, int)
{
    if (out.find("エラー発生!!!") != std::string::npos) {
        return reading::wrong;
    }
    return values_after(out, " diff=").empty() ? reading::nothing : reading::right;
}

// The minimum/maximum searches that print no error line of their own: right
// when every trial's difference is 20000.
reading judge_every_diff(const std::string& out, int)
{
    const auto diffs = values_after(out, " diff=");
    if (diffs.empty()) {
        return reading::nothing;
    }
    for (int diff : diffs) {
        if (diff != 20000) {
            return reading::wrong;
        }
    }
    return reading::right;
}

reading judge_prints_nothing(const std::string& out, int)
{
    return out.empty() ? reading::right : reading::wrong;
}

reading judge_chain(const std::string& out, int)
{
    // The one result is the last line, the sums: only the whole text holds it.
    return exact_text(out, chain_text(), chain_text().size());
}

reading judge_loop_bound_edit(const std::string& out, int)
{
    const std::string marker = "\n並列開始.\n";
    const auto at = out.find(marker);
    if (at == std::string::npos) {
        return reading::nothing;
    }
    // Right: the parallel part ran i = 0 to 9, each once, in any order. A
    // part of them, none twice and none beyond, is where a stopped run was.
    std::vector<int> seen(10, 0);
    int count = 0;
    for (int i : values_after(out.substr(at + marker.size()), "i=")) {
        if (i < 0 || i > 9 || seen[i] > 0) {
            return reading::wrong;
        }
        ++seen[i];
        ++count;
    }
    return count == 10 ? reading::right : count > 0 ? reading::unfinished : reading::started;
}

}  // namespace judging
