#include "detector_report.h"

#include <regex>
#include <sstream>

namespace lab {

namespace {

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool has_report(const std::string& err)
{
    return err.find("WARNING: ThreadSanitizer: ") != std::string::npos;
}

detector_report first_report(const std::string& err, const std::string& source)
{
    // "  Write of size 4 at 0x7ffc13aaa2a4 by thread T3 (mutexes: write M0):"
    static const std::regex access_line(
        R"(^  ((?:Previous )?(?:[Aa]tomic )?(?:[Ww]rite|[Rr]ead) of size \d+) at \S+ by ([^:(]*[^:( ]).*:$)");
    // "    #0 .omp_outlined._debug__ /path/file.cpp:19:17 (race+0xd44f9)"
    static const std::regex frame_line(R"(^    #\d+ \S+ (\S+?)(?::(\d+))?(?::\d+)? \()");
    detector_report report;
    std::istringstream in(err);
    std::string line;
    bool inside = false;
    bool in_stack = false;  // reading the frames of the last access
    while (std::getline(in, line)) {
        if (!inside) {
            const auto at = line.find("WARNING: ThreadSanitizer: ");
            if (at != std::string::npos) {
                inside = true;
                report.kind = line.substr(at + 26);
                report.kind = report.kind.substr(0, report.kind.find(" (pid="));
            }
            continue;
        }
        if (line.rfind("SUMMARY:", 0) == 0 || line.rfind("==================", 0) == 0) {
            break;
        }
        std::smatch match;
        if (std::regex_search(line, match, access_line)) {
            report.accesses.push_back({match[1].str() + " by " + match[2].str(), "", 0});
            in_stack = true;
            continue;
        }
        if (line.empty()) {
            in_stack = false;
        }
        if (!in_stack || !std::regex_search(line, match, frame_line)) {
            continue;
        }
        auto& last = report.accesses.back();
        const std::string file = match[1].str();
        const int number = match[2].matched ? std::stoi(match[2].str()) : 0;
        if (number == 0 || (last.line > 0 && ends_with(last.file, source))) {
            continue;
        }
        if (last.line == 0 || ends_with(file, source)) {
            last.file = file;
            last.line = number;
        }
    }
    return report;
}

}  // namespace lab
