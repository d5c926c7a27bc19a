// The sound and image parts of the tour, which run their programs on sample
// files that the tour makes itself.
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "bmp_grayscale/grey_pixel.h"
#include "bmp_keep_green/keep_green_pixel.h"
#include "on_this_system.h"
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
    // The pointers refer into the list that programs() returns and copy no entry, so that list has
    // to outlive the loop that walks the result.
    std::vector<const program_entry*> chosen;
    for (const auto& entry : programs()) {
        // An entry of another section, or one the options did not name, is passed over in silence;
        // an empty program option lets every name through. Only a program that was wanted but is
        // not built is reported.
        if (entry.how != section || (!ctx.chosen.program.empty() && ctx.chosen.program != entry.name)) {
            continue;
        }
        if (is_built(entry.name)) {
            chosen.push_back(&entry);
        } else {
            // The callers get the list before their loop begins, so the skipped programs of a
            // section are told before its first program runs.
            report_skipped(ctx, entry);
        }
    }
    return chosen;
}

// The number after "counter= " in a timed program's output, or -1.
long long cycle_count(const std::string& out)
{
    // The 9 is the length of "counter= ", so "counter= 1234" is read from its tenth character and
    // gives 1234. The first match counts. Text after it that is not a number gives 0, so -1 means
    // only that the words were not found.
    const auto at = out.find("counter= ");
    return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 9);
}

// Within a tenth of a per cent of the level asked for.
bool near(double level, double wanted)
{
    // The difference is absolute, so the same bound also works for a wanted level of 0, where a
    // relative one could not: 0.9995 passes for 1, 0.998 does not.
    return std::fabs(level - wanted) < 0.001;
}

void show_levels(tour_context& ctx, const sample_sounds& sounds, const stereo& before, const stereo& after)
{
    // The rows hold references, so the tone of a whole second is not copied for each.
    const struct {
        const char* name;
        const std::vector<double>& source;
    } rows[] = {{"centre sound, 440 Hz", sounds.centre}, {"side sound, 660 Hz", sounds.side}};
    std::vector<level_row> levels;
    for (const auto& row : rows) {
        // For a right conversion the centre row reads 1, 1 before and 0, 0 after, and the side row
        // 1, 0 before and 1, -1 after.
        levels.push_back({row.name, level_of(before.left, row.source), level_of(before.right, row.source),
                          level_of(after.left, row.source), level_of(after.right, row.source)});
    }
    ctx.report.levels(levels);
}

// What a filter's window shows of the sample picture, made with the
// filter's own pixel operation, for the page (a console cannot show it).
void show_pictures(tour_context& ctx, const program_entry& entry, const std::string& picture, bool first_filter)
{
    // Qualified, because the parameter named picture hides the type here.
    std::vector<tour::picture> shown;
    // The sample itself once, beside the first filter's result.
    if (first_filter) {
        shown.push_back({"The sample picture the tour made", "image/bmp", picture});
    }
    // The name alone chooses the operation: whatever lacks "grayscale" in it is shown through
    // keep_green, so a filter with another operation needs a case of its own.
    const bool grey = std::string(entry.name).find("grayscale") != std::string::npos;
    std::string filtered = picture;
    // The pixels start where the file header says; every row is whole pixels (the width is a multiple of 4).
    const std::size_t first = static_cast<unsigned char>(picture[10]) | static_cast<unsigned char>(picture[11]) << 8;
    // Two bytes of the offset are enough for a start below 65536. The bound stops the loop before
    // an incomplete last pixel, and the changes fall on the copy, so the sample's own bytes stay
    // as they were.
    for (std::size_t at = first; at + 3 <= filtered.size(); at += 3) {
        auto* pixel = reinterpret_cast<unsigned char*>(&filtered[at]);
        grey ? to_grey(pixel) : keep_green(pixel);
    }
    shown.push_back(
        {std::string("What the window of ") + entry.name + " shows: the same picture through its own pixel operation",
         "image/bmp", filtered});
    ctx.report.pictures(shown);
}

// Whether the command lines shown can be typed again once the tour is over.
const char* stays_note(const tour_context& ctx)
{
    return ctx.samples_stay ? "The sample files stay there after the tour, so that every command line shown\n"
                              "below can be typed again.\n"
                            : "The sample files are in a scratch folder that the tour removes at its end.\n";
}

}  // namespace

void tour_sound(tour_context& ctx)
{
    const int rate = 44100;
    // The unrounded tones are kept beside the mix, because level_of measures each channel against
    // them.
    const sample_sounds sounds = make_sounds(rate);
    const stereo mixed = mix(sounds, rate);
    const std::string input = ctx.work_dir + path_separator + "sample.wav";
    if (!write_file(input, wav_bytes(mixed))) {
        ctx.report.mark("the tour could not write its sample recording %s", input.c_str());
        ctx.report.blank();
        ++ctx.misbehaved;
        return;
    }
    ctx.report.tell("The tour made a sample recording, %s:\n"
                    "one second of 16-bit stereo at %d Hz, a 440 Hz tone in the centre (the same in\n"
                    "both channels) and a 660 Hz tone panned hard left. Each converter writes left\n"
                    "minus right and right minus left.\n%s\n",
                    input.c_str(), rate, stays_note(ctx));

    struct converter_run {
        const char* name;
        std::vector<long long> counts;
        std::string output_bytes;
    };
    // Only converters that ended well and left a readable file get in here; the comparison at the
    // end depends on that.
    std::vector<converter_run> done;
    for (const program_entry* converter : section_programs(ctx, kind::sound)) {
        const program_entry& entry = *converter;
        print_header(ctx, entry);
        const std::string output = ctx.work_dir + path_separator + entry.name + ".wav";
        const std::vector<std::string> args = {input, output};
        print_command(ctx, command_line(ctx, entry.name, args));
        const auto result = runner::run_program(entry.name, run_settings(ctx, args));
        print_output(ctx, result);
        print_gloss(ctx, result);
        stereo converted;
        std::string error;
        // The status comes before the file: the output path is the same from run to run, so after
        // a failed run an older or partial file there could be measured as this one's result.
        if (!check_status(ctx, entry.name, result)) {
            ctx.report.blank();
            continue;
        }
        if (!read_wav(output, converted, error)) {
            // The message holds a path, and a per cent sign in it would be taken for a conversion
            // if it were the format itself.
            ctx.report.mark("%s", error.c_str());
            ctx.report.blank();
            ++ctx.misbehaved;
            continue;
        }
        show_levels(ctx, sounds, mixed, converted);
        // With C the centre and S the side, the left channel is C + S and the right is C. Left
        // minus right is then S, levels 0 and 1, and right minus left is -S, levels 0 and -1.
        // Rounding to 16 bits moves these far less than near() allows.
        if (near(level_of(converted.left, sounds.centre), 0) && near(level_of(converted.right, sounds.centre), 0) &&
            near(level_of(converted.left, sounds.side), 1) && near(level_of(converted.right, sounds.side), -1)) {
            ctx.report.tell("  The centre is gone from both channels; the side sound is left in both,\n"
                            "  inverted on the right.\n\n");
        } else {
            ctx.report.mark("These are not the levels of left minus right and right minus left.");
            ctx.report.blank();
            ++ctx.misbehaved;
        }

        converter_run run{entry.name, {cycle_count(result.out)}, {}};
        // Read before the repeats, which write to the same path, so the bytes compared later are
        // those of the run that was shown and measured.
        read_file(output, run.output_bytes);
        // Starts at 1 because the run already shown gave the first count. The repeats are run for
        // their counts alone, and nothing they print is shown.
        for (int again = 1; again < cycle_runs; ++again) {
            run.counts.push_back(cycle_count(runner::run_program(entry.name, run_settings(ctx, args)).out));
        }
        ctx.report.cycle_counts(run.counts);
        done.push_back(run);
    }

    // A comparison needs both converters: when one was not chosen, not built or failed, this part
    // is left out. The sentences below speak of exactly two programs.
    if (done.size() == 2) {
        ctx.report.tell("Cycle counts of the conversion, %d runs each (they change from run to run):\n", cycle_runs);
        std::vector<std::pair<std::string, std::vector<long long>>> rows;
        for (const auto& run : done) {
            rows.emplace_back(run.name, run.counts);
        }
        ctx.report.cycle_table(rows);
        ctx.report.tell("  The two-thread count includes starting the second thread and waiting for\n"
                        "  it, which can cost more than the half of the work that thread takes over.\n"
                        "  Nor is it quite the same loop: on 16-bit data, as here, the one-thread\n"
                        "  converter's loop gives the processor a prefetch hint for the next block,\n"
                        "  and the two-thread converter's loops give none.\n");
        const bool same = done[0].output_bytes == done[1].output_bytes;
        ctx.report.tell("  The two output files are %s.\n\n", same ? "identical, byte for byte" : "DIFFERENT");
        if (!same) {
            ++ctx.misbehaved;
        }
    }
}

void tour_image(tour_context& ctx)
{
    const int width = 256, height = 192;
    const std::string picture = ctx.work_dir + path_separator + "sample.bmp";
    if (!write_file(picture, bmp_bytes(width, height))) {
        ctx.report.mark("the tour could not write its sample picture %s", picture.c_str());
        ctx.report.blank();
        ++ctx.misbehaved;
        return;
    }
    // Asked once, so that the explanation and every filter's run go by the same answer.
    const bool display = runner::display_present();
    const bool viewer = ctx.chosen.viewer && display;
    ctx.report.tell("The tour made a sample picture, %s:\n"
                    "%d x %d pixels of a 24-bit colour gradient. Nothing is written back to it.\n%s",
                    picture.c_str(), width, height, stays_note(ctx));
    if (viewer) {
        ctx.report.tell("A display is present, so each filter shows its result in a window; the tour\n"
                        "presses Enter for you two seconds after the prompt.\n\n");
    } else {
        // A display can be present on this branch only when the option turned the viewer off, so
        // display alone picks the reason. Without a display that is the reason given, even if
        // --no-viewer was given too.
        ctx.report.tell("%s, so each filter runs with a second argument, which turns\n"
                        "its viewer window off. The console shows no pixel: only the window shows what\n"
                        "a filter did to the picture. To see it, run the tour where a display is\n"
                        "present (DISPLAY set, as in a desktop session)%s.\n\n",
                        display ? "--no-viewer was given" : "There is no display",
                        display ? " without --no-viewer" : "");
    }
    bool first_filter = true;
    for (const program_entry* filter : section_programs(ctx, kind::image)) {
        const program_entry& entry = *filter;
        print_header(ctx, entry);
        std::vector<std::string> args = {picture};
        if (!viewer) {
            args.push_back("off");
        }
        print_command(ctx, command_line(ctx, entry.name, args));
        runner::run_result result;
        bool pressed = false;
        if (viewer) {
            runner::child process(entry.name, run_settings(ctx, args));
            // The viewer ends at a key press; from a pipe, any byte is one.
            const bool prompted = process.wait_for_output("Enterキーを押せば終わります...", std::chrono::seconds(10));
            // When the prompt does not come within ten seconds nothing is sent, and finish() still
            // collects the result, with a limit of its own. The pause leaves the window up long
            // enough to be seen before the key ends it.
            if (prompted) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                process.send("\n");
            }
            result = process.finish(std::chrono::seconds(10));
            pressed = prompted;
        } else {
            result = runner::run_program(entry.name, run_settings(ctx, args));
        }
        print_output(ctx, result);
        print_gloss(ctx, result);
        if (pressed) {
            ctx.report.tell("  (the tour pressed Enter in the console)\n");
        }
        std::string picture_bytes;
        // More than 54 bytes also means that show_pictures can read the offset at bytes 10 and 11.
        // The flag falls only once pictures were shown, so the sample appears with the first
        // filter that gets this far.
        if (read_file(picture, picture_bytes) && picture_bytes.size() > 54) {
            show_pictures(ctx, entry, picture_bytes, first_filter);
            first_filter = false;
            // A filter that printed no counter gives -1 and gets no line of counts.
            if (const long long cycles = cycle_count(result.out); cycles >= 0) {
                ctx.report.cycle_counts({cycles});
            }
        }
        // Unlike in the sound section, the status comes last and stops nothing: the picture shown
        // is computed by the tour from its sample, not taken from the filter, so it does not
        // depend on how the run ended.
        check_status(ctx, entry.name, result);
        ctx.report.blank();
    }
}

}  // namespace tour
