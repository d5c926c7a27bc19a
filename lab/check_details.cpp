// The words a check shows after its table: the detector's first report, a
// run that went wrong, a run that hung and where its threads wait, each
// with the learner's lines and the English of the programs' Japanese lines.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "abridge.h"
#include "check_parts.h"
#include "command_words.h"
#include "detector_report.h"
#include "glossary.h"

namespace lab {

namespace {

// The line of the checked copy, as the report names it.
std::string source_line(const std::string& checked, int line)
{
    std::istringstream in(checked);
    std::string text;
    for (int n = 0; n < line && std::getline(in, text); ++n) {}
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

// Where the threads of a hung run slept: each thread's first return address
// that the debug information puts in the learner's file, as "file:line",
// with how many threads wait there, in the order first seen.
std::vector<std::pair<int, int>> wait_lines(const samples& kept, const layout& at, const std::string& copy)
{
    std::vector<std::pair<int, int>> places;  // line, threads
    const std::string symbolizer = on_path("addr2line");
    // Without addr2line no place can be named. The empty list makes describe_hang fall back to the
    // reason that gives only where the run took place.
    if (symbolizer.empty()) {
        return places;
    }
    for (const auto& thread : kept.hang_watch.waits) {
        // With no address to look up, this thread adds to no count, so the counts can sum to less
        // than the number of threads.
        if (thread.offsets.empty()) {
            continue;
        }
        runner::run_options settings;
        // -a -i: each address, then its inlined frames out to the function it is in.
        settings.args = {"-a", "-i", "-e", kept.hang_program};
        // The offsets keep their order, since the first frame of the answer that lies in the
        // learner's file is the one taken below.
        for (auto offset : thread.offsets) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(offset));
            settings.args.push_back(text);
        }
        settings.timeout = std::chrono::seconds(10);
        // The build is the learner's: addr2line reads its debug information
        // in the sandbox too, as the runs see it.
        std::string path = symbolizer;
        // A run outside the sandbox skips this block and calls addr2line by its path on the host,
        // with the settings as they stand.
        if (at.sandboxed) {
            reset_box_files(at);
            const auto bound = run_limits(1);
            // The watch is called by run_program, after this block has ended, so it shares
            // ownership of the string it writes to. A reference to a local here would dangle by
            // then.
            const auto seen = std::make_shared<std::string>();
            settings.watch = [bound, seen](int pid) { return sandbox_within_limits(pid, bound, *seen); };
            auto boxed = sandboxed(at.host, stage::run, bound, symbolizer, settings);
            // Both halves are replaced together: the program started is now the one that sets up
            // the sandbox, and its settings carry addr2line and its arguments.
            path = boxed.program;
            settings = boxed.settings;
        }
        const auto named = runner::run_program(path, settings);
        // The exit status is not looked at: a lookup that fails or times out simply offers fewer
        // lines, and the thread goes uncounted if none fits.
        for (const auto& line : runner::lines(named.out)) {
            // These are the address lines that -a adds; the places follow them.
            if (line.rfind("0x", 0) == 0) {
                continue;
            }
            // The search runs backwards from the first space, so a suffix is passed over: in
            // "/src/a.cpp:42 (discriminator 3)" it finds the colon before 42. With no space it
            // starts at the end of the line.
            const auto colon = line.rfind(':', line.find(' '));
            if (colon == std::string::npos || !ends_with(line.substr(0, colon), copy)) {
                continue;
            }
            // atoi stops at the first character that is no digit, so "42 (discriminator 3)" gives
            // 42. A "?" for an unknown line gives 0, which the next test drops.
            const int number = std::atoi(line.c_str() + colon + 1);
            if (number <= 0) {
                continue;
            }
            // This `at` is an iterator and hides the layout parameter of the same name until the
            // end of the loop's body.
            auto at = std::find_if(places.begin(), places.end(), [&](const auto& one) { return one.first == number; });
            if (at == places.end()) {
                places.push_back({number, 1});
            } else {
                ++at->second;
            }
            // One place a thread: the frames further out are its callers and would count the same
            // thread again.
            break;
        }
    }
    // In the order of the file, so that the reason names the same line every time.
    std::sort(places.begin(), places.end());
    return places;
}

// The English of the Japanese lines of what was shown, each the first time
// it appears, as the tour gives it.
void describe_english(const std::vector<std::string>& shown, std::string& said)
{
    // Entries are told apart by address, so two different lines that share one glossary entry are
    // explained once, with the text of the first.
    std::set<const gloss::gloss_entry*> seen;
    bool first = true;
    for (const auto& text : shown) {
        for (const auto& line : runner::lines(text)) {
            const gloss::gloss_entry* entry = gloss::has_japanese(line) ? gloss::gloss_of(line) : nullptr;
            // The null test must come first: it keeps a line without an entry out of the set.
            if (entry == nullptr || !seen.insert(entry).second) {
                continue;
            }
            // The heading waits for the first entry, so an output with nothing to translate adds
            // no words at all.
            if (first) {
                appendf(said, "In English (each Japanese line the first time it appears):\n");
                first = false;
            }
            appendf(said, "  %s\n    = %s\n", line.c_str(), gloss::english_of(line).c_str());
        }
    }
}

// A long output abridged as the tour does, but for the first wrong line
// (from 0, or -1), which is shown with the line before it wherever it is.
std::string abridge_around(const std::string& text, int wrong)
{
    const auto all = runner::lines(text);
    const int count = judging::line_count(text);
    const int head = 10, tail = 4;
    // A wrong of -1 and a text of up to 16 lines also end here. Past this test wrong is at least
    // 11 and below count - 4, so the pair of lines shown below overlaps neither the head nor the
    // tail.
    if (wrong < head + 1 || wrong >= count - tail || count <= 16) {
        return judging::abridge(text, 16, head, tail);
    }
    const auto gap = [](int lines) { return "    [... " + std::to_string(lines) + " more lines ...]\n"; };
    std::string shown;
    for (int n = 0; n < head; ++n) {
        shown += all[static_cast<std::size_t>(n)] + "\n";
    }
    shown += gap(wrong - 1 - head);
    for (int n = wrong - 1; n <= wrong; ++n) {
        shown += all[static_cast<std::size_t>(n)] + "\n";
    }
    // When the wrong line stands right before the tail, nothing is left out between them and no
    // gap is written.
    if (count - tail > wrong + 1) {
        shown += gap(count - tail - wrong - 1);
    }
    for (int n = std::max(wrong + 1, count - tail); n < count; ++n) {
        // The last line gets a newline only if the text ended with one, so the abridged text ends
        // as the original does.
        shown += all[static_cast<std::size_t>(n)] + (n + 1 < count || text.back() == '\n' ? "\n" : "");
    }
    return shown;
}

}  // namespace

std::string describe_report(const places& where, const std::string& name, const std::string& copy,
                            const std::string& checked, const sample& first, std::string& said)
{
    const auto report = first_report(first.run.err, copy);
    appendf(said, "\nThe detector's first report (%s): %s\n", first.where.c_str(),
            report.kind.empty() ? "(could not be read)" : report.kind.c_str());
    std::string reason;
    for (const auto& seen : report.accesses) {
        // Only a file that ends with the checked copy's name is the learner's. It is shown under
        // the learner's own path, and only for it can the source text be quoted, since `checked`
        // holds that one file.
        const bool mine = ends_with(seen.file, copy);
        std::string file = mine ? where.learner_file(name) : seen.file;
        replace_all(file, where.root + "/", "");
        appendf(said, "  %s\n", seen.what.c_str());
        // An access without a line is still listed, but it never becomes the reason.
        if (seen.line == 0) {
            appendf(said, "    (no line of the program is known)\n");
            continue;
        }
        const std::string at = file + ":" + std::to_string(seen.line);
        appendf(said, "    %s  %s\n", at.c_str(), mine ? source_line(checked, seen.line).c_str() : "");
        // The first access in the learner's file wins; later ones are listed without changing the
        // reason.
        if (reason.empty() && mine) {
            reason = "the detector reported a " + report.kind + " at " + at;
        }
    }
    // With no access read from the report, the raw standard error is shown instead, so that the
    // learner still sees what the detector said.
    if (report.accesses.empty()) {
        appendf(said, "%s\n", judging::abridge(first.run.err, 30, 20, 5).c_str());
    }
    return reason.empty() ? "the detector reported a " + (report.kind.empty() ? "race" : report.kind) : reason;
}

std::string describe_hang(const places& where, const std::string& name, const layout& at, const std::string& copy,
                          const std::string& checked, const samples& kept, std::string& said)
{
    // The caller must have a hung run in hand: kept.hang is read below without a test, and
    // hang_watch and hang_program belong to that same run.
    const auto& watch = kept.hang_watch;
    char slept[32];
    std::snprintf(slept, sizeof slept, "%.1f s", watch.asleep_seconds);
    appendf(said,
            "\nA run that hangs (%s): every thread slept for %s with no CPU time gained, so it was stopped; "
            "it would never have ended.\n",
            kept.hang->where.c_str(), slept);
    const auto lines = wait_lines(kept, at, copy);
    std::string first_place, first_text;
    for (const auto& [line, threads] : lines) {
        const std::string at = where.learner_file(name) + ":" + std::to_string(line);
        const std::string text = source_line(checked, line);
        // The places come sorted by line, so this is the lowest line in the file where a thread
        // waits, not the one with the most threads.
        if (first_place.empty()) {
            first_place = at;
            first_text = text;
        }
        appendf(said, "  %s thread%s wait%s at %s  %s\n", std::to_string(threads).c_str(), threads == 1 ? "" : "s",
                threads == 1 ? "s" : "", at.c_str(), text.c_str());
    }
    if (!kept.hang->run.out.empty()) {
        appendf(said, "What it had printed until then:\n%s\n", judging::abridge(kept.hang->run.out, 16, 10, 4).c_str());
    }
    if (first_place.empty()) {
        return "it hangs: every thread slept with no CPU time gained (" + kept.hang->where + ")";
    }
    // The reason is chosen from the text of that first line alone. Both names are needed, as
    // "omp_set_nest_lock" does not contain "omp_set_lock".
    if (first_text.find("omp_set_lock") != std::string::npos ||
        first_text.find("omp_set_nest_lock") != std::string::npos) {
        return "a deadlock: the threads wait for a lock that no thread will release, at " + first_place + " (" +
               first_text + ")";
    }
    if (first_text.find("critical") != std::string::npos) {
        return "a deadlock: the threads wait to enter a critical section, at " + first_place + " (" + first_text + ")";
    }
    return "it hangs: every thread sleeps, waiting at " + first_place + " (" + first_text + ")";
}

void describe_wrong_run(const exercise& entry, const sample& shown, std::string& said)
{
    const std::string abridged = abridge_around(shown.run.out, first_wrong_line(entry, shown.run.out, shown.team));
    std::string printed = shown.run.out.empty() ? "(nothing)" : abridged;
    if (printed.back() != '\n') {
        printed += '\n';
    }
    appendf(said, "\nA run that went wrong (%s) printed:\n%s", shown.where.c_str(), printed.c_str());
    switch (judging::how_it_ended(shown.run)) {
    case judging::ending::expected_status: appendf(said, "and ended with status 0.\n"); break;
    case judging::ending::time_limit: appendf(said, "until it was stopped at the time limit.\n"); break;
    case judging::ending::killed: appendf(said, "and was ended by signal %d.\n", shown.run.signal); break;
    case judging::ending::other_status: appendf(said, "and ended with status %d.\n", shown.run.status); break;
    }
    // Only text as it was shown is glossed, so no English appears for a line that the abridging
    // left out.
    std::vector<std::string> glossed = {abridged};
    // Standard error is added only for a run that ended badly, and not when it holds a detector
    // report, which describe_report puts into words.
    if (judging::how_it_ended(shown.run) != judging::ending::expected_status && !shown.run.err.empty() &&
        !has_report(shown.run.err)) {
        glossed.push_back(judging::abridge(shown.run.err, 16, 10, 4));
        appendf(said, "Its standard error:\n%s\n", glossed.back().c_str());
    }
    describe_english(glossed, said);
}

int first_wrong_line(const exercise& entry, const std::string& out, int team)
{
    std::vector<std::size_t> ends;  // the offset after each line
    for (std::size_t at = 0; at < out.size();) {
        const auto end = out.find('\n', at);
        // A last line without a newline ends where the output does: "a\nbc" gives the offsets 2
        // and 4.
        at = end == std::string::npos ? out.size() : end + 1;
        ends.push_back(at);
    }
    // `lines` must be at least 1, as it indexes ends[lines - 1].
    const auto wrong = [&](std::size_t lines) {
        const std::string start = out.substr(0, ends[lines - 1]);
        bool any_wrong = false;
        for (const auto judged : entry.judges) {
            const auto read = judged(start, team);
            // One judge that accepts the start, or could still accept it with more lines, is
            // enough to clear it. Otherwise at least one must read it as wrong; with no judges
            // nothing is wrong.
            if (read == judging::reading::right || read == judging::reading::unfinished ||
                read == judging::reading::started) {
                return false;
            }
            any_wrong = any_wrong || read == judging::reading::wrong;
        }
        return any_wrong;
    };
    if (ends.empty() || !wrong(ends.size())) {
        return -1;
    }
    // The halving relies on a start that reads wrong staying wrong as lines are added. With 8
    // lines, wrong from the fifth on, it tries 4, 6 and 5, stops with high at 5 and returns index
    // 4.
    std::size_t low = 1, high = ends.size();  // wrong(high) holds
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (wrong(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return static_cast<int>(high) - 1;
}

std::string line_text(const std::string& out, int index)
{
    const auto all = runner::lines(out);
    // The -1 of first_wrong_line lands here too, as does an index past the end.
    if (index < 0 || index >= static_cast<int>(all.size())) {
        return "(nothing)";
    }
    const std::string& line = all[static_cast<std::size_t>(index)];
    // The English is looked up from the whole line, before it is cut, since a shortened line might
    // not match its entry.
    const std::string english = gloss::has_japanese(line) ? gloss::english_of(line) : "";
    // The limit counts bytes, and a line of exactly 60 is kept whole.
    const std::string shown = line.size() > 60 ? line.substr(0, 60) + "..." : line;
    return english.empty() ? shown : shown + " (" + english + ")";
}

std::string last_line(const std::string& out)
{
    const auto all = runner::lines(out);
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        // Lines of blanks alone are passed over, so "a\n\n" gives "a"; an output with nothing else
        // gives "(nothing)".
        if (line->find_first_not_of(" \t") != std::string::npos) {
            const std::string english = gloss::has_japanese(*line) ? gloss::english_of(*line) : "";
            const std::string shown = line->size() > 60 ? line->substr(0, 60) + "..." : *line;
            return english.empty() ? shown : shown + " (" + english + ")";
        }
    }
    return "(nothing)";
}

}  // namespace lab
