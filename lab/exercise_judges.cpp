// The judges of the lab's own exercises, those that have no program of the
// collection to judge them (exercise_judges.h).
#include "exercise_judges.h"

#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <vector>

#include "program_run.h"

namespace lab {

namespace {

using judging::reading;

// The lines of a run's output, without the empty piece after the last break.
std::vector<std::string> printed_lines(const std::string& out)
{
    auto all = runner::lines(out);
    while (!all.empty() && all.back().empty()) {
        all.pop_back();
    }
    return all;
}

// Right when at least one line was printed and each is `right`; wrong when
// one is not.
reading every_line(const std::string& out, const std::function<bool(const std::string&)>& right)
{
    const auto all = printed_lines(out);
    if (all.empty()) {
        return reading::nothing;
    }
    for (const auto& line : all) {
        if (!right(line)) {
            return reading::wrong;
        }
    }
    return reading::right;
}

// Every line is the text `before`, a whole number, then `after`, and the number is `value`.
reading every_value(const std::string& out, const std::string& before, int value, const std::string& after)
{
    const std::string expected = before + std::to_string(value) + after;
    return every_line(out, [&](const std::string& line) { return line == expected; });
}

// Every line is " thread=N, sum=VALUE." for a thread of the team.
reading every_thread_sum(const std::string& out, int value, int team)
{
    return every_line(out, [&](const std::string& line) {
        int thread = -1, sum = 0;
        char end = 0;
        char rest = 0;
        return std::sscanf(line.c_str(), " thread=%d, sum=%d%c%c", &thread, &sum, &end, &rest) == 3 && end == '.' &&
               thread >= 0 && (team <= 0 || thread < team) && sum == value;
    });
}

}  // namespace

int threadprivate_sum()
{
    unsigned seed = 1;
    int sum = 0;
    for (int k = 0; k < 1000; k++) {
        seed = seed * 1103515245u + 12345u;
        sum += static_cast<int>((seed >> 16) & 0x7fff);
    }
    return sum;
}

reading judge_sum_lines(const std::string& out, int team)
{
    const auto all = printed_lines(out);
    if (all.empty()) {
        return reading::nothing;
    }
    std::set<int> threads;
    int shares = 0;
    bool any_share = false;
    for (std::size_t n = 0; n < all.size(); ++n) {
        int thread = -1, value = 0;
        char end = 0, rest = 0;
        const char* line = all[n].c_str();
        if (std::sscanf(line, " thread=%d, sum=%d%c%c", &thread, &value, &end, &rest) == 3 && end == '.') {
            if (value != 4950) {
                return reading::wrong;
            }
        } else if (std::sscanf(line, " thread=%d, tsum=%d%c%c", &thread, &value, &end, &rest) == 3 && end == '.') {
            shares += value;
            any_share = true;
        } else if (std::sscanf(line, " sum=%d%c%c", &value, &end, &rest) == 2 && end == '.' &&
                   all[n].rfind(" sum=", 0) == 0) {
            // The total comes last, once every thread of the team has its line.
            // A fix may leave the thread lines out; one that prints them prints one for each thread.
            const bool whole = n + 1 == all.size() && value == 4950 &&
                               (team <= 0 || threads.empty() || static_cast<int>(threads.size()) == team) &&
                               (!any_share || shares == 4950);
            return whole ? reading::right : reading::wrong;
        } else {
            return reading::wrong;
        }
        if (thread < 0 || (team > 0 && thread >= team) || !threads.insert(thread).second) {
            return reading::wrong;
        }
    }
    return reading::unfinished;
}

std::string firstprivate_bound(const std::string& source)
{
    static const std::regex clause(R"(#\s*pragma\s+omp\s+parallel[^\n]*firstprivate\s*\([^)]*\bn\b)");
    return std::regex_search(source, clause)
               ? "n is firstprivate on the region: each thread's loop is bound by its own copy of n, which the body "
                 "changes, and a work-shared loop's bound must not change inside it (see scripts/lab hint "
                 "loop_bound_edit)"
               : "";
}

int team_splitting_pairs(int count)
{
    for (int team = 2;; ++team) {
        // The first count % team threads take one iteration more.
        const int base = count / team, more = count % team;
        for (int thread = 1, start = 0; thread < team; ++thread) {
            start += base + (thread - 1 < more ? 1 : 0);
            if (start % 2 == 1) {
                return team;
            }
        }
    }
}

reading judge_task_wait(const std::string& out, int)
{
    return every_value(out, " total = ", 4950, ".");
}

reading judge_sections(const std::string& out, int)
{
    return every_value(out, " total = ", 990000, ".");
}

reading judge_lock(const std::string& out, int)
{
    return every_value(out, " total = ", 99000, ".");
}

reading judge_simd(const std::string& out, int)
{
    std::string right;
    for (int row = 0; row < 16; row++) {
        right += " row " + std::to_string(row) + " ends at 63.\n";
    }
    if (out.empty()) {
        return reading::nothing;
    }
    if (out == right) {
        return reading::right;
    }
    // The first rows only: where a run stopped at its limit was, each row a result.
    return out.size() < right.size() && right.compare(0, out.size(), out) == 0 ? reading::unfinished : reading::wrong;
}

reading judge_lastprivate(const std::string& out, int)
{
    return every_value(out, " last = ", 999 * 999, ".");
}

reading judge_threadprivate(const std::string& out, int team)
{
    return every_thread_sum(out, threadprivate_sum(), team);
}

reading judge_master(const std::string& out, int team)
{
    return every_thread_sum(out, 4950, team);
}

reading judge_ordered(const std::string& out, int)
{
    std::string right;
    for (int i = 1, total = 0; i <= 10; i++) {
        total += i * i;
        right += " " + std::to_string(total);
    }
    return every_line(out, [&](const std::string& line) { return line == right; });
}

reading judge_index(const std::string& out, int)
{
    // A right run prints only its last line; every "bin[" line is a lost or
    // doubled count. A run stopped before its end has printed nothing that decides.
    const auto all = printed_lines(out);
    for (const auto& line : all) {
        if (line.rfind("bin[", 0) == 0) {
            return reading::wrong;
        }
    }
    if (all.empty()) {
        return reading::nothing;
    }
    return all.size() == 1 && all[0] == " 20 trials done." ? reading::right : reading::wrong;
}

}  // namespace lab
