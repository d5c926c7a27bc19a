/*
 * Recognises a printed Japanese line by matching it against printf-style formats and rebuilds it
 * in English with the same printed values. find_entry tries the table from the top, fits matches
 * one format by recursion and collects the text behind each conversion, and english_of puts those
 * texts into the English format. The collected values are views into the caller's line, so that
 * line must stay alive until the English string is built.
 */
#include "glossary.h"

#include <cctype>

namespace gloss {

const std::vector<gloss_entry>& glossary()
{
    // Built once, on the first call, and kept until the program ends, so the entry pointers that
    // gloss_of hands out stay valid. Order matters where two formats could fit one line, because
    // the earlier entry wins. The conversions of both languages must come in the same order, since
    // values are carried over by position.
    static const std::vector<gloss_entry> table = {
        {"begin", "section0: スレッド番号=%d, スレッド数=%d", "section 0: thread number=%d, number of threads=%d"},
        {"begin", "section1: スレッド番号=%d, スレッド数=%d", "section 1: thread number=%d, number of threads=%d"},
        {"begin", "section2: スレッド番号=%d, スレッド数=%d", "section 2: thread number=%d, number of threads=%d"},
        {"begin", "エラー：スレッドを作成できません.", "Error: cannot create a thread."},

        {"sync", "エラー発生!!!", "An error occurred!!! (this trial's difference was not 20000)"},

        {"sound", "ステレオ WAV ファイルの左右チャンネルを入れ替えます.",
         "Swaps the left and right channels of a stereo WAV file. (the original wording: the channels are "
         "subtracted, not swapped)"},
        {"sound", "引数に <入力ファイル名> <出力ファイル名> を指定してください.",
         "Give <input file name> <output file name> as arguments."},
        {"sound", "[%s] の読み込み失敗!!!", "Reading [%s] failed!!!"},
        {"sound", "入力ファイルはステレオでなければなりません.", "The input file must be stereo."},
        {"sound", "このプログラムは無圧縮PCMのみを対象とします.", "This program handles uncompressed PCM only."},
        {"sound", "このプログラムは8/16ビットサンプリングされたものを対象とします",
         "This program handles 8- or 16-bit samples only"},
        {"sound", "[%s] の変換失敗!!!", "Converting [%s] failed!!!"},
        {"sound", "[%s] の書き込み失敗!!!", "Writing [%s] failed!!!"},
        {"sound", "[%s] を [%s] へ変換しました.", "Converted [%s] to [%s]."},

        {"image", "ファイル名=[%s]", "File name=[%s]"},
        {"image", "ビットマップサイズ= %d x %d", "Bitmap size= %d x %d"},
        {"image", "Enterキーを押せば終わります...", "Press the Enter key to finish..."},
        {"image", "表示ウィンドウ", "Display window (the viewer's title)"},
        {"image", "BMPファイル(*.bmp)", "BMP files (*.bmp) (the file-open dialog's file type)"},
        {"image", "エラー：パス名が長すぎる.", "Error: the path name is too long."},
        {"image", "エラー：ファイルのオープンに失敗.", "Error: opening the file failed."},
        {"image", "エラー：ファイル読み込み.", "Error: reading the file."},
        {"image", "エラー：BMPフォーマットでは無い.", "Error: not BMP format."},
        {"image", "エラー：メモリが足りない.", "Error: not enough memory."},
        {"image", "エラー：情報ヘッダーがファイルに収まっていない.",
         "Error: the info header does not fit in the file."},
        {"image", "エラー：24ビット ビットマップではない.", "Error: not a 24-bit bitmap."},
        {"image", "横幅が4ピクセルの整数倍でない.", "The width is not a whole multiple of 4 pixels."},
        {"image", "エラー：画素データの範囲が不正.", "Error: the range of the pixel data is invalid."},

        {"reference", "スレッド数=%d", "Number of threads=%d"},
        {"reference", "利用可能なプロセッサ数=%d", "Number of available processors=%d"},
        {"reference", "逐次部分: omp_in_parallel()=%d", "Serial part: omp_in_parallel()=%d"},
        {"reference", "並列リージョン: omp_in_parallel()=%d", "Parallel region: omp_in_parallel()=%d"},
        {"reference", "初期値:", "Initial value:"},
        {"reference", "動的調整=%d.", "Dynamic adjustment=%d."},
        {"reference", "singleで実行!", "Run in single!"},
        {"reference", "最後の, i=%2d, j=%2d", "Finally, i=%2d, j=%2d"},
        {"reference", "forループ中の j=%3d", "j in the for loop=%3d"},
        {"reference", "並列リージョンを出た後，j=%3d", "After leaving the parallel region, j=%3d"},

        {"unparallel", "逐次開始.", "Serial start."},
        {"unparallel", "並列開始.", "Parallel start."},
    };
    return table;
}

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool digit(char c)
{
    // The cast is needed because isdigit is undefined for negative values other than EOF, and
    // bytes of Japanese text are negative where char is signed.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The length of the conversion at the start of `format` ("%d", "%3d", "%lu",
// "%s"), and whether it is a number; 0 when it holds none.
std::size_t conversion_at(std::string_view format, bool& number)
{
    if (format.size() < 2 || format[0] != '%') {
        return 0;
    }
    // Digits after the percent sign are a width, which is skipped and not checked against the
    // line: for "%3d", at moves from 1 to 2 and the result is 3.
    std::size_t at = 1;
    while (at < format.size() && digit(format[at])) {
        ++at;
    }
    if (format.substr(at).starts_with("lu")) {
        number = true;
        return at + 2;
    }
    if (at < format.size() && (format[at] == 'd' || format[at] == 's')) {
        number = format[at] == 'd';
        return at + 1;
    }
    return 0;
}

// Whether `line` is what `format` prints; `values` gets what each conversion printed.
bool fits(std::string_view format, std::string_view line, std::vector<std::string_view>& values)
{
    if (format.empty()) {
        return line.empty();
    }
    bool number = false;
    const std::size_t length = conversion_at(format, number);
    if (length == 0) {
        // A literal byte must match exactly, and the recursion then moves both views on by one
        // byte. Characters of several bytes need no special care, and a percent sign that starts
        // no known conversion is matched as itself.
        return !line.empty() && line.front() == format.front() && fits(format.substr(1), line.substr(1), values);
    }
    const std::string_view rest = format.substr(length);
    if (number) {
        // A width pads with spaces in front; a minus sign may come before the digits.
        std::size_t end = 0;
        while (end < line.size() && line[end] == ' ') {
            ++end;
        }
        if (end < line.size() && line[end] == '-') {
            ++end;
        }
        const std::size_t digits = end;
        while (end < line.size() && digit(line[end])) {
            ++end;
        }
        // Spaces or a minus sign alone are no number, so at least one digit is required.
        if (end == digits) {
            return false;
        }
        // The padding stays in the value, so a "%2d" that printed " 5" appears as " 5" in the
        // English line too.
        values.push_back(line.substr(0, end));
        if (fits(rest, line.substr(end), values)) {
            return true;
        }
        // Takes back this guess, so that after a failed match values holds just what it held on
        // entry.
        values.pop_back();
        return false;
    }
    // A text: the shortest that lets the rest fit.
    for (std::size_t end = 0; end <= line.size(); ++end) {
        // For "[%s] を [%s] へ変換しました." and a line naming a.wav and b.wav, the first text grows from
        // empty until "] を [" fits behind it at "a.wav"; the second then ends at "b.wav". An empty
        // text is allowed.
        values.push_back(line.substr(0, end));
        if (fits(rest, line.substr(end), values)) {
            return true;
        }
        values.pop_back();
    }
    return false;
}

// The entry that fits the line, with what its conversions printed.
const gloss_entry* find_entry(std::string_view line, std::vector<std::string_view>& values)
{
    for (const auto& entry : glossary()) {
        values.clear();
        // Blanks and line ends around the line are dropped first, so a message printed with
        // newlines before or after it still matches.
        if (fits(trimmed(entry.japanese), trimmed(line), values)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Tests for any byte outside ASCII, so other non-ASCII text counts as well.
bool has_japanese(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

const gloss_entry* gloss_of(std::string_view line)
{
    std::vector<std::string_view> values;
    return find_entry(line, values);
}

std::string english_of(std::string_view line)
{
    std::vector<std::string_view> values;
    const gloss_entry* entry = find_entry(line, values);
    if (entry == nullptr) {
        // An empty string tells the caller that no entry fits.
        return "";
    }
    std::string english;
    std::size_t next = 0;
    for (std::string_view rest = entry->english; !rest.empty();) {
        bool number = false;
        const std::size_t length = conversion_at(rest, number);
        // The captured text replaces the whole conversion and is not formatted again, so a width
        // in the English format has no effect. Once the values are used up, a further conversion
        // is copied as plain characters.
        if (length > 0 && next < values.size()) {
            english += values[next++];
            rest.remove_prefix(length);
        } else {
            english += rest.front();
            rest.remove_prefix(1);
        }
    }
    return english;
}

}  // namespace gloss
