/*
 * Takes one wav_container through load, format test, kernel and save, stopping with -1 at the
 * first step that fails, so save_wav is reached only after a successful conversion.
 */
#include "conversion_run.h"

#include <cstdio>

int run_conversion(int argc, char** argv, channel_kernel kernel_8bit, channel_kernel kernel_16bit)
{
    if (argc != 3) {
        std::fprintf(stderr, "ステレオ WAV ファイルの左右チャンネルを入れ替えます.\n"
                             "引数に <入力ファイル名> <出力ファイル名> を指定してください.\n\n");
        return -1;
    }
    const char* input = argv[1];
    const char* output = argv[2];
    wav_container wave;
    if (wave.load_wav(input) != 0) {
        std::fprintf(stderr, "\n\n[%s] の読み込み失敗!!!\n\n", input);
        return -1;
    }
    // No message here: check_format has already printed the reason.
    if (!wave.check_format()) {
        return -1;
    }
    // No third case is needed, as both earlier checks refuse other widths.
    const channel_kernel kernel = wave.bits_per_sample() == 8 ? kernel_8bit : kernel_16bit;
    if (kernel(wave) != 0) {
        std::fprintf(stderr, "\n\n[%s] の変換失敗!!!\n\n", input);
        return -1;
    }
    if (wave.save_wav(output) != 0) {
        std::fprintf(stderr, "\n\n[%s] の書き込み失敗!!!\n\n", output);
        return -1;
    }
    std::printf("\n[%s] を [%s] へ変換しました.\n", input, output);
    return 0;
}
