// The tour's page: its pieces, then whole pages made by the real tour and
// read back by a real browser (headless Chromium), which must find every
// program's section and nothing that reaches out to a network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browser.h"
#include "options.h"
#include "page.h"
#include "programs.h"
#include "reporter.h"
#include "runs.h"
#include "scratch.h"
#include "text.h"
#include "wine.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

struct text_case {
    const char* name;
    std::string given;
    std::string expected;
};

// gtest finds this function through the type's namespace when it prints a parameter; without it
// the struct would be dumped as raw bytes in the test listing and in failures.
void PrintTo(const text_case& given, std::ostream* out)
{
    *out << given.name;
}

class Base64 : public testing::TestWithParam<text_case> {};

TEST_P(Base64, EncodesAsTheStandardSays)
{
    // Three bytes become four characters, and a shorter last group is filled with "=": "f" gives
    // "Zg==" and "fo" gives "Zm8=". In the high_bytes case ff fe 80 splits into the six-bit values
    // 63, 63, 58 and 0, so "//6A"; bytes widened as signed numbers would spoil these.
    EXPECT_EQ(tour::base64(GetParam().given), GetParam().expected);
}

// The examples of the standard that defines the encoding, and bytes above 0x7f.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64,
                         testing::Values(text_case{"empty", "", ""}, text_case{"one", "f", "Zg=="},
                                         text_case{"two", "fo", "Zm8="}, text_case{"three", "foo", "Zm9v"},
                                         text_case{"four", "foob", "Zm9vYg=="}, text_case{"six", "foobar", "Zm9vYmFy"},
                                         text_case{"high_bytes", "\xff\xfe\x80", "//6A"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageText, EscapesWhatHtmlWouldRead)
{
    // Each & is escaped once: the "&lt;" made from "<" must not turn into "&amp;lt;". Quotes are
    // escaped too, which lets the same function fill an attribute, as the narrow-screen test does
    // with a whole page.
    EXPECT_EQ(tour::html_escaped("a < b && c > \"d\""), "a &lt; b &amp;&amp; c &gt; &quot;d&quot;");
    EXPECT_EQ(tour::html_escaped("ファイル名=[x]"), "ファイル名=[x]");
}

TEST(PageSource, MarksDirectivesSharedAccessesAndRoutines)
{
    // One source with a line of each kind, so the rules are tried side by side: a mark on one line
    // must not spill over to the next. The span takes in the whole line with its indentation.
    const std::string marked = tour::marked_source("int i;\n"
                                                   "    #pragma omp parallel for\n"
                                                   "    std::atomic_ref<int>(n).store(15);\n"
                                                   "    omp_set_num_threads(4);\n"
                                                   "    printf(\"%d\", omp_get_thread_num());\n"
                                                   "    x = a < b;\n");
    EXPECT_THAT(marked, HasSubstr("<span class=\"directive\">    #pragma omp parallel for</span>"));
    EXPECT_THAT(marked, HasSubstr("<span class=\"shared\">    std::atomic_ref&lt;int&gt;(n).store(15);</span>"));
    EXPECT_THAT(marked, HasSubstr("<span class=\"routine\">    omp_set_num_threads(4);</span>"));
    // A thread number in a printed line only labels it; ordinary lines stay plain, escaped.
    EXPECT_THAT(marked, HasSubstr("\n    printf(&quot;%d&quot;, omp_get_thread_num());\n"));
    EXPECT_THAT(marked, HasSubstr("\n    x = a &lt; b;\n"));
}

// A line of a source and how the page marks it: "" for not at all.
struct mark_case {
    const char* name;
    std::string source;
    // False stands for a build without OpenMP: shared accesses are then not marked, while
    // directives still are.
    bool openmp;
    std::string line;  // as it stands in the source
    std::string mark;  // "directive", "shared", "routine" or ""
};

void PrintTo(const mark_case& given, std::ostream* out)
{
    *out << given.name;
}

class PageSourceMarks : public testing::TestWithParam<mark_case> {};

TEST_P(PageSourceMarks, MarkOnlyTheCodeThatMatters)
{
    const auto& given = GetParam();
    const std::string marked = tour::marked_source(given.source, given.openmp);
    const std::string line = tour::html_escaped(given.line);
    // A span would stand between the line break and the text, so finding the line directly between
    // two breaks proves that it has no mark. The break put before the marked source lets this work
    // for a line that is the first of its source.
    if (given.mark.empty()) {
        EXPECT_THAT("\n" + marked, HasSubstr("\n" + line + "\n")) << marked;
    } else {
        EXPECT_THAT(marked, HasSubstr("<span class=\"" + given.mark + "\">" + line + "</span>\n")) << marked;
    }
}

// The helpers and the loop of chain_par, whose source chain_plain is built from without OpenMP.
const std::string chain_source = "// The elements at block boundaries are read by one thread and written by another.\n"
                                 "int load(int& element)\n"
                                 "{\n"
                                 "    return std::atomic_ref<int>(element).load(std::memory_order_relaxed);\n"
                                 "}\n"
                                 "\n"
                                 "void store(int& element, int value)\n"
                                 "{\n"
                                 "    std::atomic_ref<int>(element).store(value, std::memory_order_relaxed);\n"
                                 "}\n"
                                 "\n"
                                 "int main()\n"
                                 "{\n"
                                 "    int a[10];\n"
                                 "#pragma omp parallel for num_threads(4)\n"
                                 "    for (int i = 0; i < 9; i++) {\n"
                                 "        store(a[i], load(a[i]) + load(a[i + 1]));\n"
                                 "    }\n"
                                 "    std::printf(\"store(a, b) and omp_get_wtime\\n\");\n"
                                 "}\n";

// chain_source tries the rule that follows helpers: load and store hold the atomic accesses, so
// the line in main that calls them is marked shared although it names no atomic_ref itself. The
// helper's head and a printed text that only names store stay plain. Comments count for nothing,
// even a directive inside a block comment, but a comment after a routine call does not take the
// call's mark away. Without OpenMP the same two accesses lose their marks.
INSTANTIATE_TEST_SUITE_P(
    Rules, PageSourceMarks,
    testing::Values(
        mark_case{"comment_naming_a_routine", "    // omp_get_wtime() gives seconds\n", true,
                  "    // omp_get_wtime() gives seconds", ""},
        mark_case{"block_comment_over_lines", "/* the team:\n   #pragma omp parallel\n   omp_set_num_threads(4); */\n",
                  true, "   omp_set_num_threads(4); */", ""},
        mark_case{"directive_inside_a_block_comment", "/* the team:\n#pragma omp parallel\n*/\n", true,
                  "#pragma omp parallel", ""},
        mark_case{"routine_with_a_comment_after_it", "    t = omp_get_wtime();  // the start\n", true,
                  "    t = omp_get_wtime();  // the start", "routine"},
        mark_case{"routine_named_in_a_text", "    std::printf(\"omp_get_dynamic()=\\n\");\n", true,
                  "    std::printf(\"omp_get_dynamic()=\\n\");", ""},
        mark_case{"racing_helper_itself", chain_source, true,
                  "    return std::atomic_ref<int>(element).load(std::memory_order_relaxed);", "shared"},
        mark_case{"line_that_races_through_the_helpers", chain_source, true,
                  "        store(a[i], load(a[i]) + load(a[i + 1]));", "shared"},
        mark_case{"helper_head_names_it_and_calls_nothing", chain_source, true, "int load(int& element)", ""},
        mark_case{"helper_named_in_a_text", chain_source, true,
                  "    std::printf(\"store(a, b) and omp_get_wtime\\n\");", ""},
        mark_case{"serial_build_helper", chain_source, false,
                  "    return std::atomic_ref<int>(element).load(std::memory_order_relaxed);", ""},
        mark_case{"serial_build_racing_line", chain_source, false, "        store(a[i], load(a[i]) + load(a[i + 1]));",
                  ""},
        mark_case{"serial_build_keeps_its_directive", chain_source, false, "#pragma omp parallel for num_threads(4)",
                  "directive"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program built without OpenMP: its section says nothing is shared unsynchronised.
TEST(PageSource, SerialBuildSaysItsDirectivesAreIgnoredAndMarksNoSharedAccess)
{
    tour::page filled;
    // Fills the page as its calls come: a subsystem first, then a program under it. The entry just
    // added can afterwards be reached and changed through filled, until html() writes the page
    // out.
    const auto out = tour::page_output(filled);
    out->subsystem(6, "unparallel", "Loops", "loops.");
    out->program("chain_plain", "the serial result.");
    auto& shown = filled.subsystems.back().programs.back();
    shown.source_name = "unparallel/chain_par/chain_par.cpp";
    shown.source = chain_source;
    // The flag is not set by this test, so it is checked first: with an OpenMP build of the
    // program the checks below would be testing the wrong rule.
    ASSERT_FALSE(shown.openmp) << "the build lists chain_plain as built without OpenMP";
    const std::string html = filled.html();
    EXPECT_THAT(html, Not(HasSubstr("unsynchronised shared access")));
    EXPECT_THAT(html, Not(HasSubstr("<span class=\"shared\">")));
    EXPECT_THAT(html, HasSubstr("OpenMP directive (ignored: built without OpenMP)"));
}

// The lines link to their rows of the glossary, which is one table at the end.
TEST(PageGlossary, OneTableAtTheEndLinkedFromTheLinesAndTheWords)
{
    tour::page filled;
    const auto out = tour::page_output(filled);
    out->subsystem(5, "reference", "Runtime routines and clauses", "routines.");
    out->program("team_size_query", "7, 2, then 5.");
    auto& shown = filled.subsystems.back().programs.back();
    // "critical" stands only in the comment, while the directive and the call give the words
    // parallel, num_threads and omp_get_num_threads. OMP_NUM_THREADS comes from the command line
    // below, so both places must feed the glossary.
    shown.source =
        "#pragma omp parallel num_threads(2)\n    n = omp_get_num_threads();  // critical: not a word here\n";
    out->command("OMP_NUM_THREADS=3 team_size_query", "");
    tour::shown_run run;
    run.out = "スレッド数=7\nplain line\n";
    run.ending = "[status 0]";
    out->output(run);
    const std::string html = filled.html();
    const auto table = html.find("<table class=\"glossary\">");
    ASSERT_NE(table, std::string::npos) << html;
    EXPECT_EQ(harness::count_of(html, "<table class=\"glossary\">"), 1);
    // A page without a program section fails here as well, because find then gives npos, the
    // largest position there is, and nothing can be greater.
    EXPECT_GT(table, html.find("<section class=\"program\"")) << "the glossary comes after the programs";
    EXPECT_THAT(html, HasSubstr("<a href=\"#glossary\">Glossary</a>"));
    // The Japanese line's English links to its row, which gives the line as the program writes it.
    const auto link = html.find("<td class=\"gloss\"><a href=\"#ja-");
    ASSERT_NE(link, std::string::npos) << html;
    // The measured text stops at the "#", so the id starts with "ja-" and is the whole link
    // target, ready to be looked up as the id of a table row.
    const auto id_start = link + std::string("<td class=\"gloss\"><a href=\"#").size();
    const std::string id = html.substr(id_start, html.find('"', id_start) - id_start);
    // The row holds the line's pattern with %d, not the printed 7, so one row can serve the line
    // whatever number it prints. The linked English keeps the 7.
    EXPECT_THAT(html.substr(table), HasSubstr("<tr id=\"" + id + "\"><td lang=\"ja\">スレッド数=%d</td>"));
    EXPECT_THAT(html, HasSubstr(">Number of threads=7</a></td>"));
    // The source's OpenMP words link to theirs; a word in a comment is none.
    for (const char* word : {"parallel", "num_threads", "omp_get_num_threads", "OMP_NUM_THREADS"}) {
        EXPECT_THAT(html.substr(table), HasSubstr("<tr id=\"word-" + std::string(word) + "\">")) << word;
    }
    EXPECT_THAT(html, HasSubstr("<a class=\"word\" href=\"#word-parallel\">parallel</a>"));
    EXPECT_THAT(html, HasSubstr("<a class=\"word\" href=\"#word-omp_get_num_threads\">omp_get_num_threads</a>"));
    EXPECT_THAT(html, Not(HasSubstr("id=\"word-critical\"")));
}

// How the page falls on sheets is judged by printing it (PagePrint below).
TEST(PageStyles, PrintWrapsAndNarrowScreensPutTheEnglishUnder)
{
    const std::string html = tour::page{}.html();
    const auto print = html.find("@media print");
    ASSERT_NE(print, std::string::npos);
    const std::string paper = html.substr(print, html.find("</style>") - print);
    EXPECT_THAT(paper, HasSubstr("overflow: visible; white-space: pre-wrap;"));
    const auto narrow = html.find("@media (max-width: 40rem)");
    ASSERT_NE(narrow, std::string::npos);
    EXPECT_THAT(html.substr(narrow, print - narrow), HasSubstr("table.output td { display: block;"));
    // Words are broken only when one alone is wider than its box.
    EXPECT_THAT(html, Not(HasSubstr("overflow-wrap: anywhere")));
}

// Each program's section names the lab exercise its facts give it, and only
// that; a race demonstration's own exercise comes with what to try next.
TEST(PageLab, ProgramsNameTheExerciseTheirFactsGive)
{
    for (const auto& entry : tour::programs()) {
        tour::page filled;
        const auto out = tour::page_output(filled);
        out->subsystem(2, entry.subsystem, "a subsystem", "things.");
        out->program(entry.name, "it.");
        const std::string html = filled.html();
        const std::string lab = entry.lab != nullptr ? entry.lab : "";
        const bool race = entry.how == tour::kind::race;
        if (lab.empty()) {
            EXPECT_THAT(html, Not(HasSubstr("scripts/lab start"))) << entry.name;
            EXPECT_THAT(html, Not(HasSubstr("--repeat 100"))) << entry.name;
            continue;
        }
        EXPECT_EQ(harness::count_of(html, "<code>scripts/lab start "), 1) << entry.name;
        EXPECT_THAT(html, HasSubstr("<code>scripts/lab start " + lab + "</code>")) << entry.name;
        // A race demonstration's exercise is itself, to mend; another program's is a race about what it shows.
        EXPECT_EQ(lab == entry.name, race) << entry.name << " and its exercise " << lab;
        if (race) {
            EXPECT_THAT(html, HasSubstr("<strong>What to try next</strong>")) << entry.name;
            EXPECT_THAT(html, HasSubstr("--program " + std::string(entry.name) + " --repeat 100")) << entry.name;
        } else {
            EXPECT_THAT(html, Not(HasSubstr("--repeat 100"))) << entry.name;
        }
    }
}

// Every exercise of the race lab stands beside one program: one facts file names it.
TEST(PageLab, EveryExerciseHasOneProgram)
{
    for (const auto& item : fs::directory_iterator(fs::path(TOUR_TEST_SOURCE_DIR) / "lab" / "exercises")) {
        if (item.path().extension() != ".cpp") {
            continue;
        }
        const std::string exercise = item.path().stem().string();
        int programs = 0;
        for (const auto& entry : tour::programs()) {
            programs += entry.lab != nullptr && entry.lab == exercise ? 1 : 0;
        }
        EXPECT_EQ(programs, 1) << "lab/exercises/" << exercise
                               << ".cpp: one program's facts file gives \"lab: " << exercise << "\"";
    }
}

TEST(PagePictures, RaceBarsNameEveryProgramAndCountWithItsOwnTeam)
{
    // race_bar: program, runs, right, right so far, raced, broken, not decided, team.
    const std::string svg = tour::race_svg(
        {{"extremes_race", 10, 3, 0, 7, 0, 0, "15 threads"}, {"extremes_worksplit", 10, 8, 2, 0, 0, 0, "4 threads"}});
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr(">extremes_race</text>"));
    // Right and raced are named even when they are 0, the other outcomes only when there are some:
    // 3 and 7 of 10 say nothing of right so far, while the second program shows its 2 and also "0
    // raced".
    EXPECT_THAT(svg, HasSubstr("3 right, 7 raced of 10; 15 threads"));
    EXPECT_THAT(svg, HasSubstr("8 right, 2 right so far, 0 raced of 10; 4 threads"));
    // Right so far has its own colour, and the legend names it.
    EXPECT_THAT(svg, HasSubstr("fill=\"#7bb662\""));
    EXPECT_THAT(svg, HasSubstr("&#9632; right so far</tspan>"));
    // This also rules out the usual SVG namespace address, which a picture placed inside an HTML
    // page does not need.
    EXPECT_THAT(svg, Not(HasSubstr("http")));
}

// Bars with nothing but runs stopped before their first result are still drawn and said.
TEST(PagePictures, RaceBarsSayARunThatDecidedNothing)
{
    const std::string svg = tour::race_svg({{"extremes_race", 1, 0, 0, 0, 0, 1, "2 threads"}});
    EXPECT_THAT(svg, HasSubstr("0 right, 0 raced, 1 not decided of 1; 2 threads"));
    EXPECT_THAT(svg, HasSubstr("fill=\"#bbb\""));
}

// The page is one of the reporter's outputs: what the console says, the page
// says, and its closing links to every mark it made.
TEST(PageOutput, KeepsEverySentenceAndMarkAndLinksTheMarksFromTheClosing)
{
    tour::page filled;
    const auto out = tour::page_output(filled);
    out->subsystem(2, "sync", "Synchronisation", "barriers.");
    out->program("chain_par", "the chain.");
    out->sentence("Its guarded form, chain_copy, is not built yet.", true);
    out->mark("chain_par should have ended with status 0.");
    out->closing("1 program did not end as expected: see the lines marked !! above.");
    const std::string html = filled.html();
    EXPECT_THAT(html, HasSubstr("<p class=\"note\">Its guarded form, chain_copy, is not built yet.</p>"));
    EXPECT_THAT(html, HasSubstr("<p class=\"mark\" id=\"mark-1\">!! chain_par should have ended with status 0.</p>"));
    EXPECT_THAT(html, HasSubstr("1 program did not end as expected: see the lines marked !! above."));
    // The closing sentence only counts programs and does not name them. The page adds the link
    // itself, with the program that was open when the mark came as its text, so the mark has to
    // follow its program call.
    EXPECT_THAT(html, HasSubstr("<a href=\"#mark-1\">chain_par</a>"));
}

// Records what the reporter hands it, as one line per piece.
class recorder final : public tour::report_output {
public:
    // Keeps a reference and not a copy, so the test can read the pieces while the reporter owns
    // the recorder. The vector has to outlive both.
    explicit recorder(std::vector<std::string>& seen) : seen_(seen) {}
    void opening(const std::string& line) override { seen_.push_back("opening " + line); }
    void subsystem(int, const std::string& name, const std::string&, const std::string&) override
    {
        seen_.push_back("subsystem " + name);
    }
    void program(const std::string& name, const std::string&) override { seen_.push_back("program " + name); }
    void skipped(const std::string& name, const std::string&, const std::string&) override
    {
        seen_.push_back("skipped " + name);
    }
    void command(const std::string& line, const std::string&) override { seen_.push_back("command " + line); }
    void output(const tour::shown_run& run) override { seen_.push_back("output " + run.out); }
    void sentence(const std::string& text, bool) override { seen_.push_back("sentence " + text); }
    void mark(const std::string& text) override { seen_.push_back("mark " + text); }
    void gloss(const tour::glossed_lines&) override { seen_.push_back("gloss"); }
    void race_bars(const std::vector<tour::race_bar>&) override { seen_.push_back("race bars"); }
    void levels(const std::vector<tour::level_row>&) override { seen_.push_back("levels"); }
    void cycle_counts(const std::vector<long long>&) override { seen_.push_back("cycle counts"); }
    void cycle_table(const std::vector<std::pair<std::string, std::vector<long long>>>&) override
    {
        seen_.push_back("cycle table");
    }
    void pictures(const std::vector<tour::picture>&) override { seen_.push_back("pictures"); }
    void step(int, int, const std::string&) override { seen_.push_back("step"); }
    void steps_done() override { seen_.push_back("steps done"); }
    void blank() override { seen_.push_back("blank"); }
    void closing(const std::string& text) override { seen_.push_back("closing " + text); }

private:
    std::vector<std::string>& seen_;
};

TEST(Reporter, HandsEveryPieceToItsSecondOutputOnceAndInOrder)
{
    // Declared before the reporter and so destroyed after it, which keeps the recorder's reference
    // valid for as long as the reporter can still write to it.
    std::vector<std::string> seen;
    tour::options chosen;
    chosen.progress = tour::progress_style::plain;
    tour::reporter report(chosen);
    report.add_page(std::make_unique<recorder>(seen));
    report.program("chain_par", "the chain.");
    report.command("chain_par");
    // The reporter fills in the format before it hands the text on: the output gets "The race
    // showed in 2 of 3 runs." and no format or arguments.
    report.say("The race showed in %d of %s.", 2, "3 runs");
    report.mark("%s should have ended with status %d.", "chain_par", 0);
    report.blank();
    report.closing("The tour is over.");
    // Asks for exactly these pieces in this order, so a piece handed over twice or an extra one
    // fails as surely as a missing one.
    EXPECT_THAT(seen, testing::ElementsAre(
                          "program chain_par", "command chain_par", "sentence The race showed in 2 of 3 runs.",
                          "mark chain_par should have ended with status 0.", "blank", "closing The tour is over."));
}

// Runs the tour once for a subsystem with --html, as a learner would.
class PageRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (harness::under_wine()) {
            GTEST_SKIP() << "the page is checked with the tour of this machine and its browser";
        }
    }

    std::string make_page(const std::string& subsystem, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"--subsystem", subsystem};
        args.insert(args.end(), more.begin(), more.end());
        return make_page_of(args);
    }

    std::string make_page_of(const std::vector<std::string>& more)
    {
        runner::run_options options;
        options.args = {"--html", (dir_ / "page.html").string(), "--repeat", "2", "--budget", "2", "--plain"};
        options.args.insert(options.args.end(), more.begin(), more.end());
        options.raw = true;
        options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "OMP_WAIT_POLICY"};
        // A quiet machine, as the tour's wait policy sees it: the page's lines do not depend on the load.
        options.env["COLLECTION_READY_TASKS"] = "0";
        options.timeout = std::chrono::minutes(3);
        const auto run = harness::run_program("tour", options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("The page is in "));
        return harness::read_file(dir_ / "page.html");
    }

    // The page as a browser builds it, or empty when no browser is installed.
    std::string rendered_dom(const std::string& page = "page.html")
    {
        const std::string chromium = harness::find_chromium();
        if (chromium.empty()) {
            return "";
        }
        // A closed network: no background traffic. As root Chromium starts only without its sandbox.
        std::vector<std::string> args = {"--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + (dir_ / "profile").string(),
                                         "--dump-dom",
                                         "file://" + (dir_ / page).string()};
        if (geteuid() == 0) {
            args.insert(args.begin(), "--no-sandbox");
        }
        std::string command = chromium;
        for (const auto& arg : args) {
            command += " '" + arg + "'";
        }
        command += " 2>/dev/null >'" + (dir_ / "dom.html").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return harness::read_file(dir_ / "dom.html");
    }

    // gtest makes a new fixture for each test, so each test has its own folder for the page, the
    // browser's profile and the dumped text, and none can read a page left by another.
    harness::scratch_dir dir_{"tour-page-test"};
};

TEST_F(PageRun, SyncHasEverySectionAndABarPictureForEachRace)
{
    const std::string page = make_page("sync");
    int races = 0;
    for (const auto& entry : tour::programs()) {
        if (entry.subsystem != std::string("sync")) {
            continue;
        }
        EXPECT_THAT(page, HasSubstr("<section class=\"program\" id=\"" + std::string(entry.name) + "\"")) << entry.name;
        EXPECT_THAT(page, HasSubstr("<a href=\"#" + std::string(entry.name) + "\">")) << entry.name;
        races += entry.how == tour::kind::race ? 1 : 0;
    }
    // The expected number comes from the table, so a new race program in this subsystem needs no
    // change here. A race shown without its bars breaks the equality.
    EXPECT_EQ(harness::count_of(page, "<title>how the runs came out"), races) << page;
    EXPECT_THAT(page, HasSubstr("#pragma omp"));
    EXPECT_THAT(page, Not(HasSubstr("http://")));
    EXPECT_THAT(page, Not(HasSubstr("https://")));

    // The checks on the page's own text come first, so they have been made, and their failures
    // stand, even where no browser is found and the rest is skipped.
    const std::string dom = rendered_dom();
    if (dom.empty()) {
        GTEST_SKIP() << "no chromium on PATH: the page was not rendered";
    }
    for (const auto& entry : tour::programs()) {
        if (entry.subsystem == std::string("sync")) {
            EXPECT_THAT(dom, HasSubstr("id=\"" + std::string(entry.name) + "\"")) << entry.name;
        }
    }
}

// The one program's section, and nothing of any other program: no section,
// no entry of the contents, no link to a section that is not there.
class PageOfOneProgram : public PageRun, public testing::WithParamInterface<const char*> {};

TEST_P(PageOfOneProgram, HoldsOnlyThatProgram)
{
    const std::string name = GetParam();
    const std::string page = make_page_of({"--program", name});
    EXPECT_EQ(harness::count_of(page, "<section class=\"program\""), 1) << page;
    EXPECT_THAT(page, HasSubstr("<section class=\"program\" id=\"" + name + "\""));
    EXPECT_EQ(harness::count_of(page, "<section class=\"subsystem\""), 1) << page;
    for (const auto& entry : tour::programs()) {
        if (entry.name != name) {
            // The closing quote is part of the search, so a program whose name only begins with
            // another one's is not taken for it.
            EXPECT_THAT(page, Not(HasSubstr("id=\"" + std::string(entry.name) + "\""))) << entry.name;
        }
    }
    // Walks through the links within the page; 7 is the length of href="# and so the step to the
    // target's name. Each search starts one character after the last hit, which keeps the loop
    // moving. A link with no matching id is one that leads nowhere.
    for (auto at = page.find("href=\"#"); at != std::string::npos; at = page.find("href=\"#", at + 1)) {
        const auto start = at + 7;
        const std::string target = page.substr(start, page.find('"', start) - start);
        EXPECT_THAT(page, HasSubstr("id=\"" + target + "\"")) << "a link to #" << target;
    }
}

// A lesson, and a race demonstration shown beside its guarded form.
INSTANTIATE_TEST_SUITE_P(Programs, PageOfOneProgram, testing::Values("static_chunk_plan", "chain_par"),
                         [](const auto& info) { return std::string(info.param); });

// The static plan's chunks and the dynamic one's, on the page beside the output;
// only a clang build has the tool they are drawn with.
class PageTimeline : public PageRun, public testing::WithParamInterface<const char*> {};

TEST_P(PageTimeline, LoopPlansCarryTheirChunks)
{
    tour::timeline_build found;
    std::string line, error;
    // Having no clang build is not an error here: the call then succeeds with an empty list of
    // programs. Only a failed lookup stops the test.
    ASSERT_TRUE(tour::find_timeline_build("", found, line, error)) << error;
    const std::string page = make_page_of({"--program", GetParam(), "--threads", "4"});
    // Even on a build without timelines the page is made and its note checked before the test is
    // skipped, so this path is covered there.
    if (found.programs.empty()) {
        // Never a silent gap: the page says how to get them.
        EXPECT_THAT(page,
                    HasSubstr("This page has no timelines of the threads: they need the programs built with clang"));
        GTEST_SKIP() << "this build is not a clang build: its programs have no tool interface to draw from";
    }
    const auto figure = page.find("<figure class=\"timeline\">");
    ASSERT_NE(figure, std::string::npos) << page;
    EXPECT_GT(figure, page.find("<table class=\"output\">")) << "the timeline stands after the output";
    // Cut down to the first figure, so both loops of the program and the data of their chunks must
    // be in that one picture and not spread over the page.
    const std::string picture = page.substr(figure, page.find("</figure>", figure) - figure);
    EXPECT_THAT(picture, HasSubstr("data-loop=\"0\""));
    EXPECT_THAT(picture, HasSubstr("data-loop=\"1\""));
    for (const char* attribute : {"data-thread=\"", "data-first=\"", "data-last=\""}) {
        EXPECT_THAT(picture, HasSubstr(attribute));
    }
    EXPECT_THAT(picture, Not(HasSubstr("http")));
}

INSTANTIATE_TEST_SUITE_P(Plans, PageTimeline, testing::Values("static_chunk_plan", "dynamic_chunk_plan"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(PageRun, CancelSearchShowsBothCommandLines)
{
    const std::string page = make_page_of({"--program", "cancel_search"});
    const std::string path = runner::program_path("cancel_search");
    const auto with = page.find("<pre class=\"command\">$ OMP_CANCELLATION=true ");
    ASSERT_NE(with, std::string::npos) << page;
    // The search starts one character further on, or it would find the first command again. The
    // line with the variable must therefore come first, and the one without it after.
    const auto without = page.find("<pre class=\"command\">$ ", with + 1);
    ASSERT_NE(without, std::string::npos) << page;
    const std::string second = page.substr(without, page.find("</pre>", without) - without);
    EXPECT_THAT(second, Not(HasSubstr("OMP_CANCELLATION=true")));
    EXPECT_THAT(second, HasSubstr("cancel_search"));
}

// On a phone's width (390 px) the English of a line stands under it, and no
// table (an output, the glossary) runs wider than the screen.
TEST_F(PageRun, NarrowScreenPutsTheEnglishUnderItsLine)
{
    std::string page = make_page_of({"--program", "team_size_query"});
    // Without a line that has its English there would be nothing to measure, and the test stops
    // here instead of blaming the layout.
    ASSERT_THAT(page, HasSubstr("<td class=\"gloss\">"));
    // Headless Chromium's window is at least 500 px wide: the page goes into a
    // frame of 390, whose script tells the frame's document what it measured.
    const std::string measure =
        "<script>addEventListener('load', () => {"
        " let under = 0, beside = 0, wide = 0;"
        " for (const cell of document.querySelectorAll('table.output td.gloss')) {"
        "  const line = cell.previousElementSibling.getBoundingClientRect(), english = cell.getBoundingClientRect();"
        "  if (english.top >= line.bottom - 1) under++; else beside++; }"
        " for (const table of document.querySelectorAll('table'))"
        "  if (table.getBoundingClientRect().width > innerWidth) wide++;"
        " parent.document.body.setAttribute('data-layout', 'width ' + innerWidth + ' under ' + under +"
        " ' beside ' + beside + ' wide ' + wide); });</script>";
    page.insert(page.find("</body>"), measure);
    {
        // The page becomes the value of the srcdoc attribute, so it is escaped once more and the
        // browser undoes that when it builds the frame. The stream is a temporary: it is closed,
        // and the file complete, at the end of the statement, before the browser reads it.
        std::ofstream(dir_ / "narrow.html", std::ios::binary)
            << "<!DOCTYPE html><html><body><iframe width=\"390\" height=\"844\" srcdoc=\"" << tour::html_escaped(page)
            << "\"></iframe></body></html>";
    }
    const std::string dom = rendered_dom("narrow.html");
    if (dom.empty()) {
        GTEST_SKIP() << "no chromium on PATH: the page was not rendered";
    }
    const auto layout = dom.find("data-layout=\"");
    ASSERT_NE(layout, std::string::npos) << dom;
    // 13 is the length of data-layout=" so the search for the closing quote starts after the
    // opening one. The result holds the four measures, such as "width 390 under 3 beside 0 wide 0"
    // for a page with three such lines.
    const std::string said = dom.substr(layout, dom.find('"', layout + 13) - layout);
    // Shows that the script measured the frame and not the wider window around it, where the
    // narrow rules would not apply.
    EXPECT_THAT(said, HasSubstr("width 390 "));
    EXPECT_THAT(said, HasSubstr(" beside 0 wide 0"));
    // "beside 0" would also be true if no line had been measured, so at least one must have been
    // counted as under.
    EXPECT_THAT(said, Not(HasSubstr(" under 0 ")));
}

TEST_F(PageRun, ImagePicturesAreInlineAndJapaneseLinesHaveTheirEnglish)
{
    const std::string page = make_page("image", {"--no-viewer"});
    EXPECT_THAT(page, HasSubstr("ファイル名=[sample.bmp]"));
    EXPECT_THAT(page, HasSubstr("File name=[sample.bmp]"));
    // Every picture is in the page itself.
    const int pictures = harness::count_of(page, "<img ");
    EXPECT_GE(pictures, 2) << page;
    // The total is compared with the pictures that begin with an alt text and with those whose
    // data is inline. Equal counts mean that no picture lacks its description and none points to a
    // file beside the page.
    EXPECT_EQ(harness::count_of(page, "<img alt=\""), pictures) << page;
    EXPECT_EQ(harness::count_of(page, "src=\"data:image/bmp;base64,"), pictures) << page;
    EXPECT_THAT(page, Not(HasSubstr("http")));
    // No OpenMP lesson here, so no word of timelines either.
    EXPECT_THAT(page, Not(HasSubstr("This page has no timelines")));
    EXPECT_THAT(page, Not(HasSubstr("The timelines are of runs")));

    const std::string dom = rendered_dom();
    if (dom.empty()) {
        GTEST_SKIP() << "no chromium on PATH: the page was not rendered";
    }
    EXPECT_THAT(dom, HasSubstr("id=\"bmp_grayscale\""));
    // The browser has to keep as many inline pictures as the page's own text holds.
    EXPECT_EQ(harness::count_of(dom, "src=\"data:image/bmp;base64,"), pictures) << dom;
}

using harness::output_of;

// The whole collection as a handout: a page of every program with its real
// source and an output as long as an abridged one, printed by headless
// Chromium and read back sheet by sheet (poppler's pdfinfo and pdftotext).
TEST(PagePrint, AHandoutStartsEveryProgramWithItsSourceAndNamesEveryExercise)
{
    if (harness::under_wine()) {
        GTEST_SKIP() << "the page is printed by the tour of this machine and its browser";
    }
    const std::string chromium = harness::find_chromium();
    if (chromium.empty() || output_of("pdftotext -v 2>&1").empty()) {
        GTEST_SKIP() << "no chromium or no pdftotext (poppler-utils) on PATH: the page was not printed";
    }
    tour::page filled;
    {
        const auto out = tour::page_output(filled);
        int number = 0;
        for (const auto& subsystem : tour::subsystems()) {
            out->subsystem(++number, subsystem.name, subsystem.title, subsystem.teaches);
            for (const auto& entry : tour::programs()) {
                if (entry.subsystem != std::string(subsystem.name)) {
                    continue;
                }
                out->program(entry.name, entry.look_for);
                out->command(std::string("build/tour/bin/") + entry.name, "");
                // 14 lines, the count of the ones left out, 10 lines: an abridged output.
                std::string lines;
                for (int n = 0; n < 25; ++n) {
                    lines += " thread=" + std::to_string(n % 4) + ", sum=" + std::to_string(n * 99) + ".\n";
                }
                out->output({lines, "", "[status 0]", "", false});
            }
        }
    }
    const std::string html = filled.html();
    // Every exercise of the race lab, with its command, beside the program it comes from.
    for (const char* exercise :
         {"guarded_sum_1", "sections_race", "lock_race", "carried_dep_wrong", "loop_bound_edit", "lastprivate_race",
          "threadprivate_race", "master_race", "loop_pair_3", "loop_pair_nowait_race", "extremes_race",
          "extremes_worksplit_race", "chain_par", "ordered_race", "index_race", "task_wait_race", "simd_race"}) {
        EXPECT_THAT(html, HasSubstr("<code>scripts/lab start " + std::string(exercise) + "</code>")) << exercise;
    }

    const harness::scratch_dir dir{"tour-print-test"};
    std::ofstream(dir / "page.html", std::ios::binary) << html;
    std::string command = chromium + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --no-pdf-header-footer '--user-data-dir=" +
                          (dir / "profile").string() + "' '--print-to-pdf=" + (dir / "page.pdf").string() +
                          "' 'file://" + (dir / "page.html").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string info = output_of("pdfinfo '" + (dir / "page.pdf").string() + "'");
    const auto at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    const int sheets = std::atoi(info.c_str() + at + 6);
    // A section for each program and subsystem, and the glossary.
    const int sections = harness::count_of(html, "<section ");
    EXPECT_LE(sheets * 10, sections * 13) << sheets << " sheets for " << sections << " sections";

    // No sheet ends with a program's heading, its "Look for" and its source's
    // name alone: the heading always has lines of its source under it.
    std::set<std::string> headings;
    for (const auto& entry : tour::programs()) {
        headings.insert(entry.name);
    }
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        const std::string text = output_of("pdftotext -layout -f " + std::to_string(sheet) + " -l " +
                                           std::to_string(sheet) + " '" + (dir / "page.pdf").string() + "' -");
        std::vector<std::string> lines;
        for (const auto& line : tour::split_lines(text)) {
            if (line.find_first_not_of(" \f") != std::string::npos) {
                lines.push_back(line.substr(line.find_first_not_of(" \f")));
            }
        }
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (headings.count(lines[n]) == 0) {
                continue;
            }
            // Its source's lines are those after "Source: ..." and the legend.
            std::size_t source_lines = 0;
            bool in_source = false;
            for (std::size_t after = n + 1; after < lines.size() && headings.count(lines[after]) == 0; ++after) {
                if (in_source && !lines[after].starts_with("Marked:")) {
                    ++source_lines;
                }
                in_source = in_source || lines[after].starts_with("Source:");
            }
            EXPECT_GE(source_lines, 5u) << "sheet " << sheet << " ends with the heading of " << lines[n] << ":\n"
                                        << text;
        }
    }
}

}  // namespace
