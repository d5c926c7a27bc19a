#include "judges.h"

#include <cstdio>
#include <vector>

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

}  // namespace

ending how_it_ended(const runner::run_result& run, int expected)
{
    if (run.timed_out) {
        return ending::time_limit;
    }
    if (run.signal != 0) {
        return ending::killed;
    }
    return run.status == expected ? ending::expected_status : ending::other_status;
}

verdict judge_run(const runner::run_result& run, judge judged, int team)
{
    switch (how_it_ended(run)) {
    case ending::expected_status:
    case ending::time_limit: return judged(run.out, team);
    case ending::other_status:
    case ending::killed: break;
    }
    return verdict::broken;
}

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

verdict judge_loop_pair_3(const std::string& out, int team)
{
    // Right: each thread printed the whole b line in turn, as if they had taken turns.
    std::string right;
    for (int n = 0; n < team; ++n) {
        right += b_line();
    }
    right += "\nc = " + numbers("%3d", 2, 11);
    return out == right ? verdict::right : verdict::race;
}

verdict judge_loop_pair_fixed(const std::string& out, int)
{
    return out == loop_pair_text() ? verdict::right : verdict::race;
}

verdict judge_guarded_total(const std::string& out, int)
{
    const auto totals = values_after(out, " sum=");
    return !totals.empty() && totals.back() == 4950 ? verdict::right : verdict::broken;
}

verdict judge_guarded_sum_1(const std::string& out, int team)
{
    // The protected total must be right on every run; only the unprotected
    // reads of the thread lines may show a total that is still growing.
    if (judge_guarded_total(out, team) != verdict::right) {
        return verdict::broken;
    }
    for (int total : values_after(out, ", sum=")) {
        if (total != 4950) {
            return verdict::race;
        }
    }
    return verdict::right;
}

verdict judge_extremes(const std::string& out, int)
{
    return out.find("エラー発生!!!") != std::string::npos ? verdict::race : verdict::right;
}

// The minimum/maximum searches that print no error line of their own: right
// when every trial's difference is 20000.
verdict judge_every_diff(const std::string& out, int)
{
    for (int diff : values_after(out, " diff=")) {
        if (diff != 20000) {
            return verdict::race;
        }
    }
    return verdict::right;
}

verdict judge_prints_nothing(const std::string& out, int)
{
    return out.empty() ? verdict::right : verdict::race;
}

verdict judge_chain(const std::string& out, int)
{
    return out == chain_text() ? verdict::right : verdict::race;
}

verdict judge_loop_bound_edit(const std::string& out, int)
{
    const std::string marker = "\n並列開始.\n";
    const auto at = out.find(marker);
    if (at == std::string::npos) {
        return verdict::broken;
    }
    // Right: the parallel part ran i = 0 to 9, each once, in any order.
    std::vector<int> seen(16, 0);
    for (int i : values_after(out.substr(at + marker.size()), "i=")) {
        if (i < 0 || i > 15) {
            return verdict::race;
        }
        ++seen[i];
    }
    for (int i = 0; i < 16; ++i) {
        if (seen[i] != (i < 10 ? 1 : 0)) {
            return verdict::race;
        }
    }
    return verdict::right;
}

}  // namespace judging
