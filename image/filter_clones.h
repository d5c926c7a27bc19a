// Read by the compiler before a filter's unit (see image/CMakeLists.txt):
// apply_filter, and the OpenMP loop inside it, come in two versions, one for
// processors with AVX2 and one for any x86-64; the loader picks one when the
// program starts. The source of the filter stays as it is.
#pragma once

__attribute__((target_clones("avx2", "default"))) void apply_filter(int width, int height);
