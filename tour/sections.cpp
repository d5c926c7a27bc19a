// The sound and image parts of the tour, which run their programs on sample
// files that the tour makes itself.
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "samples.h"
#include "walk.h"

namespace tour {

namespace {

// The runs of each converter whose cycle counts are compared.
constexpr int cycle_runs = 3;

// The programs of one section that the options choose and that are built;
// the others are reported as skipped.
std::vector<const program_entry*> section_programs(tour_context& ctx, kind section)
{
    std::vector<const program_entry*> chosen;
    for (const auto& entry : programs()) {
        if (entry.how != section || (!ctx.chosen.program.empty() && ctx.chosen.program != entry.name)) {
            continue;
        }
        if (is_built(entry.name)) {
            chosen.push_back(&entry);
        } else {
            report_skipped(ctx, entry);
        }
    }
    return chosen;
}

// The number after "counter= " in a timed program's output, or -1.
long long cycle_count(const std::string& out)
{
    const auto at = out.find("counter= ");
    return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 9);
}

std::string percent(double level)
{
    char text[32];
    // What rounds to 0.0 is shown as 0.0, not as -0.0.
    std::snprintf(text, sizeof text, "%6.1f%%", std::fabs(level) < 0.0005 ? 0.0 : 100 * level);
    return text;
}

// Within a tenth of a per cent of the level asked for.
bool near(double level, double wanted)
{
    return std::fabs(level - wanted) < 0.001;
}

void print_levels(const sample_sounds& sounds, const stereo& before, const stereo& after)
{
    std::printf("  Levels, as a share of how loud each tone was mixed in (each channel projected\n"
                "  onto the known tone; a minus sign means the tone came out inverted):\n");
    std::printf("                             before:  left    right   after:  left    right\n");
    const struct {
        const char* name;
        const std::vector<double>& source;
    } rows[] = {{"centre sound, 440 Hz", sounds.centre}, {"side sound, 660 Hz", sounds.side}};
    for (const auto& row : rows) {
        std::printf("    %-22s          %s %s          %s %s\n", row.name,
                    percent(level_of(before.left, row.source)).c_str(),
                    percent(level_of(before.right, row.source)).c_str(),
                    percent(level_of(after.left, row.source)).c_str(),
                    percent(level_of(after.right, row.source)).c_str());
    }
}

}  // namespace

void tour_sound(tour_context& ctx)
{
    const int rate = 44100;
    const sample_sounds sounds = make_sounds(rate);
    const stereo mixed = mix(sounds, rate);
    const std::string input = ctx.work_dir + "/sample.wav";
    if (!write_file(input, wav_bytes(mixed))) {
        std::printf("  !! the tour could not write its sample recording %s\n\n", input.c_str());
        ++ctx.misbehaved;
        return;
    }
    std::printf("The tour made a sample recording, %s:\n"
                "one second of 16-bit stereo at %d Hz, a 440 Hz tone in the centre (the same in\n"
                "both channels) and a 660 Hz tone panned hard left. Each converter writes left\n"
                "minus right and right minus left.\n\n",
                input.c_str(), rate);

    struct converter_run {
        const char* name;
        std::vector<long long> counts;
        std::string output_bytes;
    };
    std::vector<converter_run> done;
    for (const program_entry* converter : section_programs(ctx, kind::sound)) {
        const program_entry& entry = *converter;
        print_header(entry);
        const std::string output = ctx.work_dir + "/" + entry.name + ".wav";
        const std::vector<std::string> args = {input, output};
        std::printf("$ %s\n", command_line(ctx, entry.name, args).c_str());
        const auto result = harness::run_program(entry.name, run_settings(ctx, args));
        print_output(result);
        stereo converted;
        std::string error;
        if (!check_status(ctx, entry.name, result)) {
            std::printf("\n");
            continue;
        }
        if (!read_wav(output, converted, error)) {
            std::printf("  !! %s\n\n", error.c_str());
            ++ctx.misbehaved;
            continue;
        }
        print_levels(sounds, mixed, converted);
        if (near(level_of(converted.left, sounds.centre), 0) && near(level_of(converted.right, sounds.centre), 0) &&
            near(level_of(converted.left, sounds.side), 1) && near(level_of(converted.right, sounds.side), -1)) {
            std::printf("  The centre is gone from both channels; the side sound is left in both,\n"
                        "  inverted on the right.\n\n");
        } else {
            std::printf("  !! These are not the levels of left minus right and right minus left.\n\n");
            ++ctx.misbehaved;
        }

        converter_run run{entry.name, {cycle_count(result.out)}, {}};
        read_file(output, run.output_bytes);
        for (int again = 1; again < cycle_runs; ++again) {
            run.counts.push_back(cycle_count(harness::run_program(entry.name, run_settings(ctx, args)).out));
        }
        done.push_back(run);
    }

    if (done.size() == 2) {
        std::printf("Cycle counts of the conversion, %d runs each (they change from run to run):\n", cycle_runs);
        for (const auto& run : done) {
            std::printf("    %-18s", run.name);
            for (long long count : run.counts) {
                std::printf(" %12lld", count);
            }
            std::printf("\n");
        }
        std::printf("  The two-thread count includes starting the second thread and waiting for\n"
                    "  it, which can cost more than the half of the work that thread takes over.\n");
        const bool same = done[0].output_bytes == done[1].output_bytes;
        std::printf("  The two output files are %s.\n\n", same ? "identical, byte for byte" : "DIFFERENT");
        if (!same) {
            ++ctx.misbehaved;
        }
    }
}

void tour_image(tour_context& ctx)
{
    const int width = 256, height = 192;
    const std::string picture = ctx.work_dir + "/sample.bmp";
    if (!write_file(picture, bmp_bytes(width, height))) {
        std::printf("  !! the tour could not write its sample picture %s\n\n", picture.c_str());
        ++ctx.misbehaved;
        return;
    }
    const bool display = harness::display_present();
    const bool viewer = ctx.chosen.viewer && display;
    std::printf("The tour made a sample picture, %s:\n"
                "%d x %d pixels of a 24-bit colour gradient. Nothing is written back to it.\n",
                picture.c_str(), width, height);
    if (viewer) {
        std::printf("A display is present, so each filter shows its result in a window; the tour\n"
                    "presses Enter for you two seconds after the prompt.\n\n");
    } else {
        std::printf("%s, so each filter runs with a second argument, which turns\n"
                    "its viewer window off.\n\n",
                    display ? "--no-viewer was given" : "There is no display");
    }
    for (const program_entry* filter : section_programs(ctx, kind::image)) {
        const program_entry& entry = *filter;
        print_header(entry);
        std::vector<std::string> args = {picture};
        if (!viewer) {
            args.push_back("off");
        }
        std::printf("$ %s\n", command_line(ctx, entry.name, args).c_str());
        harness::run_result result;
        bool pressed = false;
        if (viewer) {
            harness::child process(entry.name, run_settings(ctx, args));
            // The viewer ends at a key press; from a pipe, any byte is one.
            const bool prompted = process.wait_for_output("Enterキーを押せば終わります...", std::chrono::seconds(10));
            if (prompted) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                process.send("\n");
            }
            result = process.finish(std::chrono::seconds(10));
            pressed = prompted;
        } else {
            result = harness::run_program(entry.name, run_settings(ctx, args));
        }
        print_output(result);
        if (pressed) {
            std::printf("  (the tour pressed Enter in the console)\n");
        }
        check_status(ctx, entry.name, result);
        std::printf("\n");
    }
}

}  // namespace tour
