// ThreadSanitizer's first report on a run's standard error, read into its
// kind and its accesses (detector_report.h).
#include "detector_report.h"

#include <regex>
#include <sstream>

namespace lab {

namespace {

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The file name of a path: "libarcher.so" of "/usr/lib/llvm-14/lib/libarcher.so".
std::string fs_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool has_report(const std::string& err)
{
    return err.find("WARNING: ThreadSanitizer: ") != std::string::npos;
}

std::string detector_failure(const std::string& err)
{
    // "==28576==ERROR: ThreadSanitizer: SEGV on unknown address 0x000000000000 (pc ...)",
    // "ThreadSanitizer: CHECK failed: ...", "FATAL: ThreadSanitizer: unexpected memory mapping ..."
    static const std::regex error_line(R"(^(?:==\d+==)?((?:ERROR: |FATAL: )?ThreadSanitizer: \S.*)$)");
    static const std::regex signal_kind(R"(ThreadSanitizer: (SEGV|BUS|FPE|ILL|ABRT|signal|stack-overflow))");
    // The top frame of a crash's stack: "    #0 <null> <null> (libarcher.so+0x48ed) ..."
    static const std::regex top_frame(R"(^    #0 (\S+) .*\(([^()+]+)\+0x[0-9a-f]+\))");
    std::istringstream in(err);
    std::string line, first;
    while (std::getline(in, line)) {
        std::smatch match;
        if (first.empty()) {
            if (line.find("ThreadSanitizer: reported") != std::string::npos ||
                !std::regex_match(line, match, error_line) ||
                match[1].str().rfind("ThreadSanitizer: data race", 0) == 0) {
                continue;
            }
            first = match[1].str();
            if (!std::regex_search(first, signal_kind)) {
                // Its own check failed, or it ran out of memory or mappings:
                // never the program's fault.
                return first;
            }
            continue;
        }
        if (line.rfind("    #0 ", 0) == 0) {
            // A signal: the detector's when the first frame is in the detector,
            // its OpenMP tool or the runtime; the program's when it is in the program.
            if (!std::regex_search(line, match, top_frame)) {
                return "";
            }
            const std::string function = match[1].str();
            const std::string module = fs_name(match[2].str());
            for (const char* own : {"libarcher", "libomp", "libclang_rt.tsan", "libtsan"}) {
                if (module.rfind(own, 0) == 0) {
                    return first;
                }
            }
            for (const char* own : {"__tsan", "__sanitizer", "__interceptor"}) {
                if (function.rfind(own, 0) == 0) {
                    return first;
                }
            }
            return "";
        }
    }
    return "";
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
