// The JSON form of a check's result (result_json.h), with nlohmann-json. The
// reading never throws: every field is looked up and its type checked.
#include "result_json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "plain_file.h"

namespace lab {

namespace {

using json = nlohmann::json;

// Tells this form from any other JSON; a new form gets a new name.
constexpr const char* form = "lab check result 2";

// A result is a few lines of table and a few abridged outputs: far below this.
constexpr std::size_t most_bytes = std::size_t(64) << 20;

// These keys are the ones read_series asks for, and it requires all of them: rename or drop one
// here alone and results written afterwards are refused. An extra key would be ignored on reading.
json series_json(const series_result& row)
{
    return {{"build", row.build},
            {"detector", row.detector},
            {"threads", row.threads},
            {"schedule", row.schedule},
            {"runs", row.runs},
            {"right", row.right},
            {"right_so_far", row.right_so_far},
            {"raced", row.raced},
            {"broken", row.broken},
            {"not_decided", row.not_decided},
            {"reports", row.reports},
            {"least_team", row.least_team},
            {"most_team", row.most_team}};
}

// Each field read only when it is there with its type.
struct reader {
    // Held by reference, so the parsed object must outlive its reader.
    const json& object;
    std::string missing{};  // the first field that was not there or not of its type

    // Keeps the first key that failed and returns false, so that a getter can record the failure
    // and report it in one statement.
    bool bad(const char* key)
    {
        if (missing.empty()) {
            missing = key;
        }
        return false;
    }
    // Null when the key is absent. The pointer leads into the object, so it holds no longer than
    // the object does.
    const json* find(const char* key)
    {
        const auto at = object.find(key);
        return at == object.end() ? nullptr : &*at;
    }
    // The type of the output variable picks the overload and with it the JSON type demanded. On
    // failure the output keeps its old value, except in the list overload.
    bool get(const char* key, std::string& out)
    {
        const json* value = find(key);
        if (value == nullptr || !value->is_string()) {
            return bad(key);
        }
        out = value->get_ref<const std::string&>();
        return true;
    }
    bool get(const char* key, bool& out)
    {
        const json* value = find(key);
        // Only true and false count; the numbers 0 and 1 are refused.
        if (value == nullptr || !value->is_boolean()) {
            return bad(key);
        }
        out = value->get<bool>();
        return true;
    }
    bool get(const char* key, int& out)
    {
        const json* value = find(key);
        // Negative numbers and those too large for an int are refused before the cast: 2147483647
        // passes, 2147483648 does not. An unsigned value past the range of long long turns
        // negative in the conversion and is refused too. A number written as 3.0 is not an integer
        // here.
        if (value == nullptr || !value->is_number_integer() || value->get<long long>() < 0 ||
            value->get<long long>() > std::numeric_limits<int>::max()) {
            return bad(key);
        }
        out = static_cast<int>(value->get<long long>());
        return true;
    }
    bool get(const char* key, double& out)
    {
        const json* value = find(key);
        // Integers are accepted as well, so 60 reads as 60.0. A value that is not finite is
        // written by the library as null and therefore refused.
        if (value == nullptr || !value->is_number()) {
            return bad(key);
        }
        out = value->get<double>();
        return true;
    }
    bool get(const char* key, std::vector<std::string>& out)
    {
        const json* value = find(key);
        if (value == nullptr || !value->is_array()) {
            return bad(key);
        }
        // The list is emptied first and filled item by item, so an item of the wrong type leaves
        // it partly filled; the caller must drop the whole object on false.
        out.clear();
        for (const auto& item : *value) {
            if (!item.is_string()) {
                return bad(key);
            }
            out.push_back(item.get<std::string>());
        }
        return true;
    }
};

bool read_series(const json& item, series_result& row, std::string& why)
{
    // Tested apart so that the reason names the real trouble and not a missing first key.
    if (!item.is_object()) {
        why = "a series is not an object";
        return false;
    }
    reader in{item};
    // The chain stops at the first key that fails, which is the one named in the reason. A series
    // whose runs is absent or is a string gives "a series has no runs".
    const bool whole = in.get("build", row.build) && in.get("detector", row.detector) &&
                       in.get("threads", row.threads) && in.get("schedule", row.schedule) && in.get("runs", row.runs) &&
                       in.get("right", row.right) && in.get("right_so_far", row.right_so_far) &&
                       in.get("raced", row.raced) && in.get("broken", row.broken) &&
                       in.get("not_decided", row.not_decided) && in.get("reports", row.reports) &&
                       in.get("least_team", row.least_team) && in.get("most_team", row.most_team);
    if (!whole) {
        why = "a series has no " + in.missing;
    }
    return whole;
}

// Appends to the lists of the result it is given, so it needs a fresh one, and on failure it may
// leave some entries behind. result_from_json passes its local copy for this reason.
bool read_lists(const json& object, check_result& result, std::string& why)
{
    // Looked up without the reader, whose list overload takes only strings, while these two hold
    // objects.
    const auto failures = object.find("build_failures");
    const auto series = object.find("series");
    if (failures == object.end() || !failures->is_array() || series == object.end() || !series->is_array()) {
        why = "it has no list of build failures or of series";
        return false;
    }
    for (const auto& item : *failures) {
        build_failure failed;
        if (!item.is_object()) {
            why = "a build failure is not an object";
            return false;
        }
        reader in{item};
        if (!(in.get("build", failed.build) && in.get("message", failed.message))) {
            why = "a build failure has no " + in.missing;
            return false;
        }
        result.build_failures.push_back(failed);
    }
    for (const auto& item : *series) {
        series_result row;
        // No reason is set here because read_series has already written it.
        if (!read_series(item, row, why)) {
            return false;
        }
        result.series.push_back(row);
    }
    return true;
}

}  // namespace

std::string result_json(const check_result& result)
{
    // Made arrays from the start: a default json value is null, and with no failures or no series
    // it would be written so and then refused by read_lists.
    json failures = json::array(), series = json::array();
    for (const auto& failed : result.build_failures) {
        failures.push_back({{"build", failed.build}, {"message", failed.message}});
    }
    for (const auto& row : result.series) {
        series.push_back(series_json(row));
    }
    // The status travels as its number, so renumbering check_status changes the meaning of results
    // already written. Every key here but the two lists and the form is asked for by name in
    // result_from_json.
    const json object = {{"form", form},
                         {"exercise", result.exercise},
                         {"file", result.file},
                         {"judged_by", result.judged_by},
                         {"lab_failure", result.lab_failure},
                         {"sandbox_note", result.sandbox_note},
                         {"notes", result.notes},
                         {"built", result.built},
                         {"build_failures", failures},
                         {"repeat", result.repeat},
                         {"budget", result.budget},
                         {"series", series},
                         {"details", result.details},
                         {"decided", result.decided},
                         {"faults", result.faults},
                         {"missing", result.missing},
                         {"only_detector_failed", result.only_detector_failed},
                         {"first_build_tally", result.first_build_tally},
                         {"machine", result.machine},
                         {"again", result.again},
                         {"finished", result.finished},
                         {"keep_failure", result.keep_failure},
                         {"status", static_cast<int>(result.status)},
                         {"reason", result.reason},
                         {"complete", result.complete}};
    // A program's output may hold bytes that are not UTF-8: replaced, not thrown over.
    return object.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Checks from the outside in: whole JSON, the form's name, the single fields, the range of the
// status, then the lists. The first failure gives the reason, and the caller's result is left as
// it was.
bool result_from_json(const std::string& text, check_result& result, std::string& why)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        why = text.empty() ? "it is empty" : "it is not whole JSON (cut short or malformed)";
        return false;
    }
    reader in{object};
    std::string named;
    // Tested before the other fields, so that JSON of another form is reported as such and not as
    // a result lacking a field.
    if (!in.get("form", named) || named != form) {
        why = "it is not a check's result of this lab";
        return false;
    }
    // Everything is read into this local, which replaces the caller's result only at the end.
    check_result read;
    int status = 0;
    const bool whole =
        in.get("exercise", read.exercise) && in.get("file", read.file) && in.get("judged_by", read.judged_by) &&
        in.get("lab_failure", read.lab_failure) && in.get("sandbox_note", read.sandbox_note) &&
        in.get("notes", read.notes) && in.get("built", read.built) && in.get("repeat", read.repeat) &&
        in.get("budget", read.budget) && in.get("details", read.details) && in.get("decided", read.decided) &&
        in.get("faults", read.faults) && in.get("missing", read.missing) &&
        in.get("only_detector_failed", read.only_detector_failed) &&
        in.get("first_build_tally", read.first_build_tally) && in.get("machine", read.machine) &&
        in.get("again", read.again) && in.get("finished", read.finished) && in.get("keep_failure", read.keep_failure) &&
        in.get("status", status) && in.get("reason", read.reason) && in.get("complete", read.complete);
    if (!whole) {
        why = "it has no " + in.missing;
        return false;
    }
    // Must come before the cast to the enum. The reader has already refused negative numbers, so
    // the upper end is enough; a verdict numbered above not_decided would be refused here until
    // this bound is raised.
    if (status > not_decided) {
        why = "its status " + std::to_string(status) + " is none of the verdicts";
        return false;
    }
    read.status = static_cast<check_status>(status);
    if (!read_lists(object, read, why)) {
        return false;
    }
    result = std::move(read);
    return true;
}

// The text goes to a neighbouring .part file that is renamed when complete, so a reader of the
// path finds the earlier file or the whole new one, not a part.
bool write_result_file(const std::string& path, const check_result& result, std::string& why)
{
    const std::string part = path + ".part";
    const std::string text = result_json(result);
    // The e asks for close-on-exec, so programs started meanwhile do not inherit the open file.
    std::FILE* out = std::fopen(part.c_str(), "wbe");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands before written in the chain so that an opened file is closed even after a
    // short write. Its result counts because buffered bytes may fail only at the close.
    written = out != nullptr && std::fclose(out) == 0 && written;
    if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
        // The reason is built before the removal, which could change errno.
        why = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool read_result_file(const std::string& path, check_result& result, std::string& why)
{
    // Never through a link, never blocking on a FIFO: only the file the check wrote.
    std::string text;
    int error = 0;
    // Only a file read whole goes on to the parser, which sets its own reason; the other cases set
    // one and reach the return false below.
    switch (read_plain_file(path, most_bytes, text, error)) {
    case plain_read::read: return result_from_json(text, result, why);
    // A missing file gets plain words. A link also arrives here, since the open refuses it, and is
    // described by the system's message.
    case plain_read::cannot_open: why = error == ENOENT ? "it is missing" : std::strerror(error); break;
    case plain_read::read_failed: why = std::strerror(error); break;
    case plain_read::not_plain: why = "it is not a plain file"; break;
    // The figure repeats most_bytes, 64 shifted left by 20, or 67108864 bytes; change the two
    // together.
    case plain_read::too_large: why = "it is larger than 64 MiB"; break;
    }
    return false;
}

}  // namespace lab
