// The pack command: the learner's started exercise files and their last
// verdicts into one archive to hand in (pack.h).
#include "pack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "command_words.h"
#include "exercises.h"

namespace lab {

namespace {

namespace fs = std::filesystem;

const char* usage = "usage: scripts/lab pack --name LEARNER [--out FILE]\n"
                    "  writes LEARNER.tar (--out: FILE): your files lab/NAME/NAME.cpp as LEARNER/NAME.cpp,\n"
                    "  and LEARNER/verdicts.csv with the lab's last verdict on each (passed or not-passed)\n";

// Returns the exit status for a bad command line, so the argument checks in pack_command can
// return the call directly.
int bad_usage(const std::string& message)
{
    std::fprintf(stderr, "%s\n\n%s", message.c_str(), usage);
    return 2;
}

// One ustar header block. The name goes into the name field when it fits,
// else its folder into the prefix field.
std::string header(const std::string& path, std::size_t size, char type, std::time_t when)
{
    // Starting from zeros matters: the bytes that no put touches, such as the one closing each
    // octal field, are then already NUL.
    std::string block(512, '\0');
    std::string name = path, prefix;
    if (name.size() > 100) {
        // The search starts before the last byte so that a folder's closing slash is not taken for
        // the split. A 99-byte learner with /chain_par.cpp makes 113 bytes: 99 go to the prefix
        // and 13 to the name, and the slash between them is implied by the format.
        const auto slash = name.rfind('/', name.size() - 2);
        prefix = name.substr(0, slash);
        name = name.substr(slash + 1);
    }
    auto put = [&block](std::size_t at, std::size_t width, const std::string& text) {
        std::memcpy(&block[at], text.data(), std::min(width, text.size()));
    };
    // Writes width - 1 digits padded with zeros and leaves the field's last byte NUL: 0644 in a
    // field of 8 becomes 0000644.
    auto octal = [&put](std::size_t at, std::size_t width, unsigned long long value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), value);
        put(at, width - 1, digits);
    };
    put(0, 100, name);
    octal(100, 8, type == '5' ? 0755 : 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, static_cast<unsigned long long>(when));
    block[156] = type;
    // The length is given because the magic includes its NUL, where a plain C string would stop.
    put(257, 6, std::string("ustar\0", 6));
    put(263, 2, "00");
    put(345, 155, prefix);
    // The checksum: the sum of the header's bytes with its own field read as spaces.
    std::memset(&block[148], ' ', 8);
    unsigned sum = 0;
    // Bytes are summed as unsigned, so a UTF-8 name adds positive values. The sum needs the other
    // fields in place, and at most 512 * 255 = 130560, octal 377000, it fits six digits.
    for (unsigned char byte : block) {
        sum += byte;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    // Seven bytes are copied, the six digits and their NUL; the field's eighth byte keeps its
    // space.
    std::memcpy(&block[148], digits, 7);
    return block;
}

}  // namespace

bool good_learner_name(const std::string& learner)
{
    // With 99 bytes at most, the folder entry and its slash still fit the 100-byte name field.
    if (learner.empty() || learner.size() > 99 || learner == "." || learner == ".." || learner.back() == '.' ||
        learner.back() == ' ') {
        return false;
    }
    for (unsigned char c : learner) {
        // The control range is tested before strchr, which would also find a zero byte, as the end
        // of its list. Bytes from 0x80 up pass, so names in UTF-8 are accepted.
        if (c < 0x20 || c == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// The folder comes without its slash, while each file's name must already begin with the folder:
// nothing here joins them.
std::string tar_archive(const std::string& folder, const std::vector<packed_file>& files)
{
    const std::time_t now = std::time(nullptr);
    std::string archive = header(folder + "/", 0, '5', now);
    for (const auto& file : files) {
        archive += header(file.name, file.bytes.size(), '0', now);
        archive += file.bytes;
        // Contents are filled up to whole blocks: 1000 bytes get 24 zeros. The outer remainder
        // makes it 0, not 512, for a size that is already a multiple.
        archive.append((512 - file.bytes.size() % 512) % 512, '\0');
    }
    // The end: two blocks of zeros.
    archive.append(1024, '\0');
    return archive;
}

int pack_command(const places& where, const std::vector<std::string>& args)
{
    std::string learner, out;
    // Steps over option and value together, so a value is never read as an option. An option given
    // twice keeps its last value.
    for (std::size_t n = 0; n < args.size(); n += 2) {
        if (args[n] == "--help" || args[n] == "-h") {
            std::printf("%s", usage);
            return 0;
        }
        if (args[n] != "--name" && args[n] != "--out") {
            return bad_usage("unknown option '" + args[n] + "'");
        }
        if (n + 1 >= args.size()) {
            return bad_usage(args[n] + " needs a value");
        }
        (args[n] == "--name" ? learner : out) = args[n + 1];
    }
    if (learner.empty()) {
        return bad_usage("pack needs your name: --name LEARNER");
    }
    if (!good_learner_name(learner)) {
        return bad_usage("'" + learner +
                         "' cannot name a folder: at most 99 bytes, without / \\ : * ? \" < > | or a control "
                         "character, not ending in a dot or a space");
    }
    std::vector<packed_file> files;
    std::string verdicts = "exercise,verdict\r\n";
    for (const auto& entry : exercises()) {
        const std::string mine = where.root + "/lab/" + entry.name + "/" + entry.name + ".cpp";
        if (!fs::is_regular_file(mine)) {
            continue;
        }
        const std::string bytes = read_file(mine);
        const std::string passed = where.root + "/build/lab/" + entry.name + "/passed.cpp";
        // Any edit since the passing check makes the bytes differ and the verdict not-passed. The
        // same bytes are compared and packed, so the verdict fits the file handed in.
        const bool holds = fs::is_regular_file(passed) && read_file(passed) == bytes;
        files.push_back({learner + "/" + entry.name + ".cpp", bytes});
        verdicts += std::string(entry.name) + (holds ? ",passed\r\n" : ",not-passed\r\n");
    }
    // Tested before verdicts.csv joins the list, which is never empty after that.
    if (files.empty()) {
        std::fprintf(stderr, "Nothing to pack: no exercise is started in lab/ (scripts/lab start NAME starts one).\n");
        return 2;
    }
    // Must stay last: the closing messages leave out the last entry when they count and list the
    // exercise files.
    files.push_back({learner + "/verdicts.csv", verdicts});
    const std::string path = callers_path(out.empty() ? learner + ".tar" : out);
    // Written beside its place and renamed: a half-written archive never
    // stands under the name.
    const std::string part = path + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << tar_archive(learner, files);
        // Closed before the test, because buffered bytes may fail to reach the disk only at this
        // point.
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(part, ignored);
            std::fprintf(stderr, "cannot write %s.\n", path.c_str());
            return 2;
        }
    }
    std::error_code failed;
    fs::rename(part, path, failed);
    if (failed) {
        fs::remove(part, failed);
        std::fprintf(stderr, "cannot write %s.\n", path.c_str());
        return 2;
    }
    // Two entries mean one exercise file and the verdicts, hence the singular.
    std::printf("Packed %zu file%s for %s into %s:\n", files.size() - 1, files.size() == 2 ? "" : "s", learner.c_str(),
                path.c_str());
    for (std::size_t n = 0; n + 1 < files.size(); ++n) {
        std::printf("  %s\n", files[n].name.c_str());
    }
    std::printf("and the last verdicts, %s/verdicts.csv.\n", learner.c_str());
    std::printf("Hand it in; your teacher unpacks it (tar -xf) beside the others and runs scripts/lab grade.\n");
    return 0;
}

}  // namespace lab
