// Writes the tour's sample recording and picture into a directory, for the
// Windows zip: the same files the tour makes for itself, made by its own
// code, for a learner who runs a converter or a filter by hand.
//
//   sample_files <directory>
#include <cstdio>
#include <string>

#include "samples.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_files <directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // As the tour's sound and image sections make them.
    const int rate = 44100;
    const bool written =
        tour::write_file(dir + "/sample.wav", tour::wav_bytes(tour::mix(tour::make_sounds(rate), rate))) &&
        tour::write_file(dir + "/sample.bmp", tour::bmp_bytes(256, 192));
    if (!written) {
        std::fprintf(stderr, "sample_files: cannot write the samples into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
