// The page's reading of a program's source: which lines to mark, the OpenMP
// words it uses and what they mean, and the little it must know of the build
// (which programs are serial).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>

#include "page.h"

namespace tour {

namespace {

struct word_entry {
    const char* word;
    bool directive;  // a word of a #pragma omp line; otherwise a routine, type or setting anywhere in the code
    const char* meaning;
};

// In the order the glossary lists them: the directives and clauses, then the
// routines, then the settings of the environment.
const word_entry words[] = {
    {"parallel", true, "starts a team of threads; each of them runs the block that follows"},
    {"for", true, "shares the iterations of the loop that follows among the threads of the team"},
    {"sections", true, "runs each of its section blocks once, each by some thread of the team"},
    {"section", true, "one block of a sections construct"},
    {"single", true, "the block is run by one thread of the team; the others wait at its end, unless nowait"},
    {"master", true, "the block is run by the team's main thread (thread 0) only, with no barrier"},
    {"critical", true, "one thread at a time runs the block; the others wait at its start"},
    {"atomic", true, "the one update of a variable that follows is made indivisibly"},
    {"barrier", true, "every thread of the team waits here until all of them have arrived"},
    {"nowait", true, "takes away the barrier at the end of a work-shared loop, single or sections"},
    {"schedule", true,
     "how a loop's iterations are dealt to the threads: static, dynamic or guided, with a chunk size"},
    {"static", true, "schedule(static, n): chunks of n iterations dealt to the threads in turn, fixed before the loop"},
    {"dynamic", true, "schedule(dynamic, n): chunks of n iterations, each taken by whichever thread is free"},
    {"guided", true, "schedule(guided): chunks that shrink as the loop goes on, taken by whichever thread is free"},
    {"num_threads", true, "num_threads(n): the team size of this region only"},
    {"shared", true, "shared(x): one x for the whole team"},
    {"private", true, "private(x): each thread gets an x of its own, with no value at the start"},
    {"firstprivate", true, "each thread gets a copy of its own, started from the value before the construct"},
    {"lastprivate", true, "the value the last iteration left is copied out after the loop"},
    {"threadprivate", true, "a global variable of which each thread keeps a copy of its own, from region to region"},
    {"copyin", true, "starts each thread's threadprivate copy from the main thread's"},
    {"copyprivate", true, "hands the values the single's thread gave its private variables to every thread"},
    {"reduction", true,
     "reduction(op: x): each thread works on a private x, and the copies are combined with op at the end"},
    {"task", true, "a block packed up to be run later, by whichever thread of the team is free"},
    {"taskwait", true, "waits until the tasks this task created have ended"},
    {"taskloop", true, "cuts a loop into tasks"},
    {"grainsize", true, "grainsize(n): each of taskloop's tasks gets at least n iterations and fewer than 2n"},
    {"simd", true, "the loop is run with vector (SIMD) instructions, several iterations at once"},
    {"collapse", true, "collapse(n): the n nested loops are shared as one loop of all their iterations"},
    {"cancel", true, "cancel for: ends the work-shared loop early, when cancellation is on (OMP_CANCELLATION=true)"},
    {"cancellation", true, "cancellation point: where a thread looks whether its loop was cancelled"},
    {"omp_get_thread_num", false, "the calling thread's number in its team: 0 for the main thread"},
    {"omp_get_num_threads", false, "the size of the current team (1 outside a parallel region)"},
    {"omp_set_num_threads", false, "sets the team size of the regions that follow"},
    {"omp_get_max_threads", false, "the team size the next region would get"},
    {"omp_get_num_procs", false, "the number of processors the program may run on"},
    {"omp_in_parallel", false, "1 inside a parallel region of more than one thread, 0 outside"},
    {"omp_set_dynamic", false, "lets the runtime give a region fewer threads than asked (1), or not (0)"},
    {"omp_get_dynamic", false, "whether that dynamic adjustment is on"},
    {"omp_get_wtime", false, "the time in seconds from some fixed point, for timing a stretch of work"},
    {"omp_get_cancellation", false, "whether cancellation is on (OMP_CANCELLATION)"},
    {"omp_lock_t", false, "a lock: one thread at a time holds it"},
    {"omp_init_lock", false, "makes a lock ready for use"},
    {"omp_set_lock", false, "waits until the lock is free and takes it"},
    {"omp_unset_lock", false, "gives the lock back"},
    {"omp_destroy_lock", false, "ends a lock's use"},
    {"OMP_NUM_THREADS", false, "the setting of the environment that gives the default team size"},
    {"OMP_CANCELLATION", false, "the setting of the environment that lets cancel take effect (true)"},
};

const word_entry* word_named(const std::string& word)
{
    for (const auto& entry : words) {
        if (word == entry.word) {
            return &entry;
        }
    }
    return nullptr;
}

bool identifier_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads a source line by line, keeping whether a block comment is open. A
// line's code is the line with its comments and the insides of its string and
// character literals turned into spaces, so that what a comment or a text
// says is never taken for code.
class code_reader {
public:
    std::string code_of(const std::string& line)
    {
        std::string code = line;
        char quote = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (in_comment_) {
                if (line.compare(at, 2, "*/") == 0) {
                    code[at] = code[at + 1] = ' ';
                    ++at;
                    in_comment_ = false;
                } else {
                    code[at] = ' ';
                }
            } else if (quote != 0) {
                if (line[at] == '\\' && at + 1 < line.size()) {
                    code[at] = code[at + 1] = ' ';
                    ++at;
                } else if (line[at] == quote) {
                    quote = 0;
                } else {
                    code[at] = ' ';
                }
            } else if (line.compare(at, 2, "//") == 0) {
                std::fill(code.begin() + static_cast<std::ptrdiff_t>(at), code.end(), ' ');
                break;
            } else if (line.compare(at, 2, "/*") == 0) {
                code[at] = code[at + 1] = ' ';
                ++at;
                in_comment_ = true;
            } else if (line[at] == '"' || (line[at] == '\'' && (at == 0 || !identifier_char(line[at - 1])))) {
                // A ' after a digit or letter is a digit separator (10'000), not a literal.
                quote = line[at];
            }
        }
        return code;
    }

private:
    bool in_comment_ = false;
};

// Every identifier of the code with where it starts.
std::vector<std::pair<std::size_t, std::string>> identifiers(const std::string& code)
{
    std::vector<std::pair<std::size_t, std::string>> found;
    for (std::size_t at = 0; at < code.size();) {
        if (identifier_char(code[at]) && !std::isdigit(static_cast<unsigned char>(code[at]))) {
            std::size_t end = at;
            while (end < code.size() && identifier_char(code[end])) {
                ++end;
            }
            found.emplace_back(at, code.substr(at, end - at));
            at = end;
        } else {
            ++at;
        }
    }
    return found;
}

bool is_directive(const std::string& code)
{
    const auto first = code.find_first_not_of(" \t");
    if (first == std::string::npos || code[first] != '#') {
        return false;
    }
    std::istringstream words(code.substr(first + 1));
    std::string pragma, omp;
    words >> pragma >> omp;
    return pragma == "pragma" && omp == "omp";
}

// The functions whose bodies make an unsynchronised access (the load and
// store helpers of the race demonstrations): a definition starts at the
// line's first column and ends at a line that is a lone "}".
// The line that starts each function is put in `heads`: it names the function, and calls nothing.
std::set<std::string> racing_helpers(const std::vector<std::string>& code, std::set<std::size_t>& heads)
{
    std::set<std::string> helpers;
    std::string open;  // the function being read
    bool racy = false;
    for (std::size_t n = 0; n < code.size(); ++n) {
        const std::string& line = code[n];
        if (open.empty()) {
            if (line.empty() || !identifier_char(line[0]) || line.find(';') != std::string::npos) {
                continue;
            }
            const auto paren = line.find('(');
            if (paren == std::string::npos) {
                continue;
            }
            const auto names = identifiers(line.substr(0, paren));
            if (names.size() >= 2) {
                open = names.back().second;
                racy = false;
                heads.insert(n);
            }
        } else if (line.starts_with('}') && line.find_first_not_of(" \t", 1) == std::string::npos) {
            if (racy) {
                helpers.insert(open);
            }
            open.clear();
        } else {
            racy = racy || line.find("atomic_ref") != std::string::npos;
        }
    }
    return helpers;
}

bool calls_one_of(const std::string& code, const std::set<std::string>& names)
{
    for (const auto& [at, name] : identifiers(code)) {
        const auto after = code.find_first_not_of(" \t", at + name.size());
        if (names.count(name) > 0 && after != std::string::npos && code[after] == '(') {
            return true;
        }
    }
    return false;
}

// The line as HTML, with its OpenMP words (those of the code only) linked to the glossary.
std::string linked_line(const std::string& line, const std::string& code, bool directive)
{
    std::string html;
    std::size_t done = 0;
    for (const auto& [at, name] : identifiers(code)) {
        const word_entry* entry = word_named(name);
        if (entry == nullptr || entry->directive != directive) {
            continue;
        }
        html += html_escaped(line.substr(done, at - done));
        html += "<a class=\"word\" href=\"#word-" + name + "\">" + name + "</a>";
        done = at + name.size();
    }
    return html + html_escaped(line.substr(done));
}

}  // namespace

std::string marked_source(const std::string& source, bool openmp, bool links)
{
    const auto lines = split_lines(source);
    std::vector<std::string> code;
    code_reader reader;
    for (const auto& line : lines) {
        code.push_back(reader.code_of(line));
    }
    std::set<std::size_t> heads;
    const std::set<std::string> helpers = racing_helpers(code, heads);
    std::string marked;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string& text = code[n];
        const bool directive = is_directive(text);
        // The racy accesses are relaxed atomic loads and stores, made where
        // they stand or through a helper; on one thread nothing races.
        const bool shared =
            openmp && !directive &&
            (text.find("atomic_ref") != std::string::npos || (heads.count(n) == 0 && calls_one_of(text, helpers)));
        // omp_get_thread_num() only labels a line; the other routines, and the
        // SIMD intrinsics, are lessons.
        bool routine = false;
        if (!directive && !shared) {
            for (const auto& [at, name] : identifiers(text)) {
                routine =
                    routine || (name.starts_with("omp_") && name != "omp_get_thread_num") || name.starts_with("_mm_");
            }
        }
        const std::string html = links ? linked_line(line, text, directive) : html_escaped(line);
        marked += directive ? "<span class=\"directive\">" + html + "</span>"
                  : shared  ? "<span class=\"shared\">" + html + "</span>"
                  : routine ? "<span class=\"routine\">" + html + "</span>"
                            : html;
        marked += "\n";
    }
    return marked;
}

std::vector<std::string> openmp_words(const std::string& source)
{
    std::set<std::string> used;
    code_reader reader;
    for (const auto& line : split_lines(source)) {
        const std::string code = reader.code_of(line);
        const bool directive = is_directive(code);
        for (const auto& [at, name] : identifiers(code)) {
            const word_entry* entry = word_named(name);
            if (entry != nullptr && entry->directive == directive) {
                used.insert(name);
            }
        }
    }
    return in_glossary_order(used);
}

std::vector<std::string> in_glossary_order(const std::set<std::string>& used)
{
    std::vector<std::string> ordered;
    for (const auto& entry : words) {
        if (used.count(entry.word) > 0) {
            ordered.push_back(entry.word);
        }
    }
    return ordered;
}

std::string openmp_word_meaning(const std::string& word)
{
    const word_entry* entry = word_named(word);
    return entry != nullptr ? entry->meaning : "";
}

bool built_with_openmp(const std::string& name)
{
    std::istringstream names(TOUR_SERIAL_PROGRAMS);
    std::string serial;
    while (names >> serial) {
        if (serial == name) {
            return false;
        }
    }
    return true;
}

}  // namespace tour
