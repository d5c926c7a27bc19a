// Choosing, reading and checking the picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmpview.h"
#include "little_endian.h"
#include "platform/file_dialog.h"
#include "platform/path_split.h"

unsigned char* image_block = nullptr;
unsigned char* image_bits = nullptr;

namespace {

constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t info_header_size = 40;

const char* const read_failed = "エラー：ファイル読み込み.\n";
const char* const header_outside = "エラー：情報ヘッダーがファイルに収まっていない.\n";

using little_endian::get16;
using little_endian::get32;

std::int32_t get_int32(const unsigned char* at)
{
    return static_cast<std::int32_t>(get32(at));
}

bool fits_path_buffer(const char* path)
{
    return std::strlen(path) < static_cast<std::size_t>(path_buffer_size);
}

// Prints the message, then gives back the block (if any) and the file.
int refuse(const char* message, std::FILE* file)
{
    std::fprintf(stderr, "%s", message);
    release_image();
    std::fclose(file);
    return -1;
}

// Whether the pixel area, 3 x width x |height| bytes from file offset
// bits_offset, lies inside the file's first file_size bytes and after the
// info header of header_size bytes, so that the filters never rewrite a
// header field that the painting reads. Every quantity is below 2^32, so the
// 64-bit product 3 x 2^31 x 2^31 and the sums cannot overflow.
bool pixels_inside(std::uint32_t file_size, std::uint32_t header_size, std::uint32_t bits_offset, std::int32_t width,
                   std::int32_t height)
{
    const std::uint64_t header_end = std::uint64_t{file_header_size} + std::max(header_size, info_header_size);
    if (width < 0 || bits_offset < header_end || bits_offset > file_size) {
        return false;
    }
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::uint64_t area = 3 * static_cast<std::uint64_t>(width) * rows;
    return area <= file_size - bits_offset;
}

}  // namespace

int copy_bmp_path(const char* argument, char* path)
{
    // The buffer holds the platform's longest path; a longer one could only
    // be cut, and a cut path would name another file.
    if (!fits_path_buffer(argument)) {
        std::fprintf(stderr, "エラー：パス名が長すぎる.\n");
        return -1;
    }
    std::strcpy(path, argument);
    return 0;
}

int select_bmp_file(char* path)
{
    char file[path_buffer_size] = "";
    platform::open_file_name settings;
    settings.filter = "BMPファイル(*.bmp)\0*.bmp\0";  // the literal's own zero closes the list
    settings.filter_index = 1;
    settings.file = file;
    settings.max_file = 256;
    settings.flags = platform::ofn_file_must_exist | platform::ofn_hide_readonly;
    if (!platform::get_open_file_name(settings)) {
        return 0;
    }
    std::strcpy(path, file);
    return 1;
}

int load_bmp_image(const char* path)
{
    if (!fits_path_buffer(path)) {
        std::fprintf(stderr, "エラー：パス名が長すぎる.\n");
        return -1;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "エラー：ファイルのオープンに失敗.\n");
        return -1;
    }

    // Base name and extension together are no longer than the path.
    char name[path_buffer_size];
    char extension[path_buffer_size];
    platform::split_path(path, name, extension);
    char shown[path_buffer_size];
    std::strcpy(shown, name);
    std::strcat(shown, extension);
    std::fprintf(stdout, "ファイル名=[%s]\n", shown);

    unsigned char file_header[file_header_size];
    if (std::fread(file_header, file_header_size, 1, file) != 1) {
        return refuse(read_failed, file);
    }
    if (get16(file_header) != 0x4D42) {
        return refuse("エラー：BMPフォーマットでは無い.\n", file);
    }

    // A size of 14 asks for nothing after the file header, and one below 14
    // for less than nothing: neither can be read.
    const std::uint32_t file_size = get32(file_header + 2);
    if (file_size <= file_header_size) {
        return refuse(read_failed, file);
    }
    const std::uint32_t block_size = file_size - file_header_size;
    image_block = static_cast<unsigned char*>(std::malloc(block_size));
    if (image_block == nullptr) {
        return refuse("エラー：メモリが足りない.\n", file);
    }
    if (std::fread(image_block, block_size, 1, file) != 1) {
        return refuse(read_failed, file);
    }

    // The fields below are read from the info header.
    if (block_size < info_header_size) {
        return refuse(header_outside, file);
    }
    if (get16(image_block + 14) != 24) {
        return refuse("エラー：24ビット ビットマップではない.\n", file);
    }
    const std::int32_t width = get_int32(image_block + 4);
    const std::int32_t height = get_int32(image_block + 8);
    if (width % 4 != 0) {
        return refuse("横幅が4ピクセルの整数倍でない.\n", file);
    }
    // The painting reads the whole info header, as long as its first field
    // says.
    const std::uint32_t header_size = get32(image_block);
    if (header_size > block_size) {
        return refuse(header_outside, file);
    }
    // The filters and the painting touch every pixel of the area. A negative
    // height (rows stored top-down) is accepted and painted, but the filters'
    // loop over 0 <= y < height runs no row of it: such a picture is shown
    // unfiltered, as the programs always did.
    const std::uint32_t bits_offset = get32(file_header + 10);
    if (!pixels_inside(file_size, header_size, bits_offset, width, height)) {
        return refuse("エラー：画素データの範囲が不正.\n", file);
    }

    std::fclose(file);
    std::fprintf(stdout, "ビットマップサイズ= %d x %d\n", width, height);
    image_bits = image_block + (bits_offset - file_header_size);
    return 0;
}

void release_image()
{
    if (image_block != nullptr) {
        std::free(image_block);
        image_block = nullptr;
    }
}
