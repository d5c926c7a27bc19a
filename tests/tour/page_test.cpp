// The tour's page: its pieces, then whole pages made by the real tour and
// read back by a real browser (headless Chromium), which must find every
// program's section and nothing that reaches out to a network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

void PrintTo(const text_case& given, std::ostream* out)
{
    *out << given.name;
}

class Base64 : public testing::TestWithParam<text_case> {};

TEST_P(Base64, EncodesAsTheStandardSays)
{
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
    EXPECT_EQ(tour::html_escaped("a < b && c > \"d\""), "a &lt; b &amp;&amp; c &gt; &quot;d&quot;");
    EXPECT_EQ(tour::html_escaped("ファイル名=[x]"), "ファイル名=[x]");
}

TEST(PageSource, MarksDirectivesSharedAccessesAndRoutines)
{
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

TEST(PagePictures, RaceBarsNameEveryProgramAndCountWithItsOwnTeam)
{
    // race_bar: program, runs, right, right so far, raced, broken, not decided, team.
    const std::string svg = tour::race_svg(
        {{"extremes_race", 10, 3, 0, 7, 0, 0, "15 threads"}, {"extremes_worksplit", 10, 8, 2, 0, 0, 0, "4 threads"}});
    EXPECT_THAT(svg, HasSubstr("<svg"));
    EXPECT_THAT(svg, HasSubstr(">extremes_race</text>"));
    EXPECT_THAT(svg, HasSubstr("3 right, 7 raced of 10; 15 threads"));
    EXPECT_THAT(svg, HasSubstr("8 right, 2 right so far, 0 raced of 10; 4 threads"));
    // Right so far has its own colour, and the legend names it.
    EXPECT_THAT(svg, HasSubstr("fill=\"#7bb662\""));
    EXPECT_THAT(svg, HasSubstr("&#9632; right so far</tspan>"));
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
    EXPECT_THAT(html, HasSubstr("<a href=\"#mark-1\">chain_par</a>"));
}

// Records what the reporter hands it, as one line per piece.
class recorder final : public tour::report_output {
public:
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
    std::vector<std::string> seen;
    tour::options chosen;
    chosen.progress = tour::progress_style::plain;
    tour::reporter report(chosen);
    report.add_page(std::make_unique<recorder>(seen));
    report.program("chain_par", "the chain.");
    report.command("chain_par");
    report.say("The race showed in %d of %s.", 2, "3 runs");
    report.mark("%s should have ended with status %d.", "chain_par", 0);
    report.blank();
    report.closing("The tour is over.");
    EXPECT_THAT(seen, testing::ElementsAre(
                          "program chain_par", "command chain_par", "sentence The race showed in 2 of 3 runs.",
                          "mark chain_par should have ended with status 0.", "blank", "closing The tour is over."));
}

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where headless Chromium is, or empty.
std::string find_chromium()
{
    for (const char* name : {"chromium", "chromium-browser"}) {
        std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
        std::string dir;
        while (std::getline(path, dir, ':')) {
            const fs::path candidate = fs::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return "";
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
        runner::run_options options;
        options.args = {
            "--html", (dir_ / "page.html").string(), "--subsystem", subsystem, "--repeat", "2", "--budget", "2",
            "--plain"};
        options.args.insert(options.args.end(), more.begin(), more.end());
        options.raw = true;
        options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.timeout = std::chrono::minutes(3);
        const auto run = harness::run_program("tour", options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("The page is in "));
        return read_all(dir_ / "page.html");
    }

    // The page as a browser builds it, or empty when no browser is installed.
    std::string rendered_dom()
    {
        const std::string chromium = find_chromium();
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
                                         "file://" + (dir_ / "page.html").string()};
        if (geteuid() == 0) {
            args.insert(args.begin(), "--no-sandbox");
        }
        std::string command = chromium;
        for (const auto& arg : args) {
            command += " '" + arg + "'";
        }
        command += " 2>/dev/null >'" + (dir_ / "dom.html").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read_all(dir_ / "dom.html");
    }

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
    EXPECT_EQ(harness::count_of(page, "<svg"), races) << page;
    EXPECT_THAT(page, HasSubstr("#pragma omp"));
    EXPECT_THAT(page, Not(HasSubstr("http://")));
    EXPECT_THAT(page, Not(HasSubstr("https://")));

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

TEST_F(PageRun, ImagePicturesAreInlineAndJapaneseLinesHaveTheirEnglish)
{
    const std::string page = make_page("image", {"--no-viewer"});
    EXPECT_THAT(page, HasSubstr("ファイル名=[sample.bmp]"));
    EXPECT_THAT(page, HasSubstr("File name=[sample.bmp]"));
    // Every picture is in the page itself.
    const int pictures = harness::count_of(page, "<img ");
    EXPECT_GE(pictures, 2) << page;
    EXPECT_EQ(harness::count_of(page, "<img alt=\""), pictures) << page;
    EXPECT_EQ(harness::count_of(page, "src=\"data:image/bmp;base64,"), pictures) << page;
    EXPECT_THAT(page, Not(HasSubstr("http")));

    const std::string dom = rendered_dom();
    if (dom.empty()) {
        GTEST_SKIP() << "no chromium on PATH: the page was not rendered";
    }
    EXPECT_THAT(dom, HasSubstr("id=\"bmp_grayscale\""));
    EXPECT_EQ(harness::count_of(dom, "src=\"data:image/bmp;base64,"), pictures) << dom;
}

}  // namespace
