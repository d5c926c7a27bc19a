// The main flow that both channel-difference converters share: arguments,
// load, format test, the kernel for the sample width, save, success line.
#pragma once

#include "wav_container.h"

// A kernel converts a loaded container's data in place, prints its timing and
// returns 0 (anything else is a conversion failure).
using channel_kernel = int (*)(wav_container& wave);

// Returns the program's exit status: 0, or -1 after one failure message.
int run_conversion(int argc, char** argv, channel_kernel kernel_8bit, channel_kernel kernel_16bit);
