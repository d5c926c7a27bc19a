/*
 * Checks how the tour reads its command line and whether its table of programs is consistent. The
 * option tests pass a list of arguments through parse and look at the two halves of the result:
 * the error text, empty on success, and the chosen options. The table test then walks the programs
 * and checks what each kind of entry has to carry, so a new entry with a missing judge, sign,
 * setting or partner fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "programs.h"

namespace {

using testing::HasSubstr;

tour::parse_result parse(const std::vector<std::string>& args)
{
    return tour::parse_options(args);
}

TEST(TourOptions, DefaultsWalkEverythingWithTheRuntimesTeamSize)
{
    const auto parsed = parse({});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.chosen.subsystem, "");
    EXPECT_EQ(parsed.chosen.program, "");
    // Zero is not a size that can be asked for, as "--threads 0" is refused below; it marks that
    // no size was chosen.
    EXPECT_EQ(parsed.chosen.threads, 0);
    EXPECT_GT(parsed.chosen.repeat, 1);
    EXPECT_TRUE(parsed.chosen.viewer);
    EXPECT_EQ(parsed.chosen.progress, tour::progress_style::automatic);
}

TEST(TourOptions, ReadsEveryOption)
{
    const auto parsed = parse({"--subsystem", "sync", "--program", "loop_pair_3", "--threads", "3", "--repeat", "25",
                               "--budget", "9", "--no-viewer", "--plain"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.chosen.subsystem, "sync");
    EXPECT_EQ(parsed.chosen.program, "loop_pair_3");
    EXPECT_EQ(parsed.chosen.threads, 3);
    EXPECT_EQ(parsed.chosen.repeat, 25);
    EXPECT_EQ(parsed.chosen.budget, 9.0);
    EXPECT_FALSE(parsed.chosen.viewer);
    EXPECT_EQ(parsed.chosen.progress, tour::progress_style::plain);
    // Parsed on its own because --plain above sets the same member, progress.
    EXPECT_EQ(parse({"--counter"}).chosen.progress, tour::progress_style::counter);
    EXPECT_TRUE(parse({"--list"}).chosen.list);
    EXPECT_TRUE(parse({"--help"}).chosen.help);
    EXPECT_TRUE(parse({}).chosen.gloss);
    EXPECT_FALSE(parse({"--no-gloss"}).chosen.gloss);
}

// The options that take a value, as one line.
std::string values_of(const tour::options& chosen)
{
    return chosen.subsystem + "|" + chosen.program + "|" + std::to_string(chosen.threads) + "|" +
           std::to_string(chosen.repeat) + "|" + std::to_string(chosen.budget);
}

TEST(TourOptions, TakesAValueAfterAnEqualsSignAsWell)
{
    const auto joined = parse({"--subsystem=sync", "--program=loop_pair_3", "--threads=4", "--repeat=7", "--budget=3"});
    ASSERT_EQ(joined.error, "");
    EXPECT_EQ(values_of(joined.chosen), values_of(parse({"--subsystem", "sync", "--program", "loop_pair_3", "--threads",
                                                         "4", "--repeat", "7", "--budget", "3"})
                                                      .chosen));
    // The comparison above would also hold if both spellings lost their values in the same way, so
    // the values are checked once against a literal. The budget goes through to_string because
    // that writes a double with six decimals, 3.000000.
    EXPECT_EQ(values_of(joined.chosen), "sync|loop_pair_3|4|7|" + std::to_string(3.0));
}

TEST(TourOptions, TakesASubsystemsNameInAnyCase)
{
    for (const char* name : {"sync", "Sync", "SYNC"}) {
        const auto parsed = parse({"--subsystem", name});
        EXPECT_EQ(parsed.error, "") << name;
        EXPECT_EQ(parsed.chosen.subsystem, "sync") << name;
    }
    // The subsystem is compared with the program's own after its case has been evened out;
    // otherwise "Sync" would be refused as not holding loop_pair_3.
    EXPECT_EQ(parse({"--subsystem", "Sync", "--program", "loop_pair_3"}).error, "");
}

TEST(TourOptions, RefusesWhatItCannotUse)
{
    const struct {
        std::vector<std::string> args;
        // Only a part of the message, so the wording around it can change. The cases at both ends
        // of the thread range, 0 and 65, need no more than the option's name.
        const char* error_holds;
    } cases[] = {
        {{"--threads"}, "needs a value"},
        {{"--threads", "0"}, "--threads"},
        {{"--threads", "65"}, "--threads"},
        {{"--threads", "2x"}, "--threads"},
        {{"--threads", "-1"}, "--threads"},
        {{"--repeat", "0"}, "--repeat"},
        {{"--repeat", "ten"}, "--repeat"},
        {{"--budget", "0"}, "--budget"},
        {{"--subsystem", "media"}, "no subsystem named 'media'; the subsystems are begin, sync, "},
        {{"--threads="}, "--threads takes a whole number"},
        {{"--no-viewer=1"}, "unknown option '--no-viewer=1'"},
        {{"--program", "Loop_Pair_3"}, "no program named 'Loop_Pair_3'"},
        {{"--program", "loop_pair_9"}, "no program named 'loop_pair_9'"},
        {{"--subsystem", "begin", "--program", "loop_pair_3"}, "not in the subsystem"},
        {{"--no-build"}, "unknown option '--no-build'"},  // scripts/tour takes it away
        {{"sync"}, "unknown option 'sync'"},
        {{"--timelines", "build/timeline"}, "--timelines draws on the page: give --html FILE too"},
        {{"--html", "p.html", "--timelines="}, "--timelines needs a folder"},
    };
    for (const auto& test : cases) {
        const auto parsed = parse(test.args);
        // On failure the first argument tells which case it was.
        EXPECT_THAT(parsed.error, HasSubstr(test.error_holds)) << test.args.front();
    }
}

TEST(TourTable, NamesEveryProgramOnceInAKnownSubsystem)
{
    std::vector<std::string> seen;
    for (const auto& entry : tour::programs()) {
        EXPECT_NE(tour::find_subsystem(entry.subsystem), nullptr) << entry.name;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry.name), 0) << entry.name;
        seen.push_back(entry.name);
        if (entry.how == tour::kind::race || entry.how == tour::kind::guarded) {
            EXPECT_NE(entry.judged, nullptr) << entry.name;
        }
        if (entry.how == tour::kind::race) {
            EXPECT_NE(entry.race_sign, nullptr) << entry.name;
        }
        if (entry.how == tour::kind::setting) {
            // Ends the test on a missing setting, before the text is searched for the equals sign
            // of its NAME=value form.
            ASSERT_NE(entry.setting, nullptr) << entry.name;
            EXPECT_THAT(entry.setting, HasSubstr("=")) << entry.name;
        }
        if (entry.partner != nullptr) {
            const auto* partner = tour::find_program(entry.partner);
            ASSERT_NE(partner, nullptr) << entry.name;
            // A partner has to be the guarded form; a race paired with another race would leave
            // nothing right to compare it with.
            EXPECT_EQ(partner->how, tour::kind::guarded) << entry.name;
        }
    }
}

}  // namespace
