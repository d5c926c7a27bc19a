// The page as the reporter's second output, and the file it is written to.
#include "page.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "on_this_system.h"
#include "sources.h"

namespace tour {

namespace {

class page_filler final : public report_output {
public:
    explicit page_filler(page& filled) : page_(filled) {}

    void opening(const std::string& line) override { page_.opening = line; }
    void subsystem(int number, const std::string& name, const std::string& title, const std::string& teaches) override
    {
        page_.subsystems.push_back({number, name, title, teaches, {}, {}});
        in_program_ = false;
    }
    void program(const std::string& name, const std::string& look_for) override
    {
        auto& shown = add_program(name, look_for);
        read_program_source(name, shown.source_name, shown.source);
    }
    void skipped(const std::string& name, const std::string& look_for, const std::string&) override
    {
        add_program(name, look_for).skipped = true;
    }
    void command(const std::string& line, const std::string&) override
    {
        add_item({page_program::item::type::command, line, "", ""});
    }
    void output(const shown_run& run) override
    {
        add_item(
            {page_program::item::type::output, run.empty_note.empty() ? run.out : run.empty_note, run.err, run.ending});
    }
    void sentence(const std::string& text, bool) override
    {
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == '\n') {
            trimmed.pop_back();
        }
        if (!trimmed.empty()) {
            add_item({page_program::item::type::note, trimmed, "", ""});
        }
    }
    void mark(const std::string& text) override
    {
        const std::string anchor = "mark-" + std::to_string(page_.marks.size() + 1);
        std::string where = "the tour";
        if (page_program* shown = current()) {
            where = shown->name;
        } else if (!page_.subsystems.empty()) {
            where = page_.subsystems.back().title;
        }
        page_.marks.push_back({anchor, where});
        add_item({page_program::item::type::mark, text, "", anchor});
    }
    void gloss(const glossed_lines&) override {}  // the page glosses every line of its outputs
    void race_bars(const std::vector<race_bar>& bars) override
    {
        if (page_program* shown = current()) {
            shown->race = bars;
        }
    }
    void levels(const std::vector<level_row>& rows) override
    {
        if (page_program* shown = current()) {
            shown->levels = rows;
        }
    }
    void cycle_counts(const std::vector<long long>& counts) override
    {
        if (page_program* shown = current()) {
            shown->cycles = counts;
        }
    }
    void cycle_table(const std::vector<std::pair<std::string, std::vector<long long>>>&) override {}
    void pictures(const std::vector<picture>& shown) override
    {
        if (page_program* program = current()) {
            program->pictures.insert(program->pictures.end(), shown.begin(), shown.end());
        }
    }
    void step(int, int, const std::string&) override {}
    void steps_done() override {}
    void blank() override {}
    void closing(const std::string& text) override { page_.closing = text; }

private:
    page_program& add_program(const std::string& name, const std::string& look_for)
    {
        if (page_.subsystems.empty()) {
            page_.subsystems.push_back({});
        }
        auto& programs = page_.subsystems.back().programs;
        programs.push_back({});
        programs.back().name = name;
        programs.back().look_for = look_for;
        in_program_ = true;
        return programs.back();
    }
    page_program* current()
    {
        if (!in_program_ || page_.subsystems.empty() || page_.subsystems.back().programs.empty()) {
            return nullptr;
        }
        return &page_.subsystems.back().programs.back();
    }
    void add_item(page_program::item item)
    {
        if (page_program* shown = current()) {
            shown->shown.push_back(std::move(item));
        } else if (!page_.subsystems.empty()) {
            page_.subsystems.back().notes.push_back(std::move(item));
        } else {
            page_.subsystems.push_back({});
            page_.subsystems.back().notes.push_back(std::move(item));
        }
    }

    page& page_;
    bool in_program_ = false;  // a new subsystem starts outside any program
};

}  // namespace

std::unique_ptr<report_output> page_output(page& filled)
{
    return std::make_unique<page_filler>(filled);
}

page_file::~page_file()
{
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(utf8_path(scratch_), ignored);
    }
}

bool page_file::prepare(const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    if (fs::is_directory(utf8_path(path), failed)) {
        error = "cannot write the page to " + path + ": it is a folder";
        return false;
    }
    const fs::path target = utf8_path(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A name that is taken (a page of a killed tour with the same process id,
    // or anything planted there) is never opened: the next one is tried.
    const std::u8string stem =
        (folder / (u8"." + target.filename().u8string() + u8".tour-" + utf8_path(std::to_string(::getpid())).u8string()))
            .u8string();
    std::string scratch;
    bool made = false;
    for (int n = 0; n < 100 && !made; ++n) {
        scratch = std::string(stem.begin(), stem.end()) + (n == 0 ? "" : "-" + std::to_string(n));
        errno = 0;
        made = create_new_file(utf8_path(scratch));
        if (!made && errno != EEXIST) {
            break;
        }
    }
    if (!made) {
        const auto where = folder.u8string();
        error = "cannot write the page to " + path + ": " + std::strerror(errno != 0 ? errno : EACCES) +
                " (a new file in " + std::string(where.begin(), where.end()) + ")";
        return false;
    }
    path_ = path;
    scratch_ = scratch;
    return true;
}

bool page_file::commit(const std::string& text, std::string& error)
{
    std::ofstream out(utf8_path(scratch_), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        error = "cannot write the page to " + scratch_;
    } else if (std::error_code failed; std::filesystem::rename(utf8_path(scratch_), utf8_path(path_), failed), failed) {
        error = "cannot put the page in place of " + path_ + ": " + failed.message();
    } else {
        scratch_.clear();
        return true;
    }
    std::error_code ignored;
    std::filesystem::remove(utf8_path(scratch_), ignored);
    scratch_.clear();
    return false;
}

std::string machine_line(int processors)
{
    std::string model = "an unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                model = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            break;
        }
    }
    char when[64];
    const std::time_t now = std::time(nullptr);
    // The tour makes its page on one thread, so the shared result of gmtime is safe here.
    const std::tm utc = *std::gmtime(&now);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
#if defined(__clang__)
    const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "g++ " __VERSION__;
#else
    const std::string compiler = "an unknown compiler";
#endif
    return model + "; " + std::to_string(processors) + (processors == 1 ? " processor" : " processors") +
           " available; built with " + compiler + "; " + when;
}

}  // namespace tour
