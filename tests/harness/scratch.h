// The tests' scratch directory: the common one (support/scratch_dir.h), made
// for one test and removed when it is done. One that cannot be made stops the
// test at once (GoogleTest reports the exception as its failure), before any
// file is written in the wrong place.
#pragma once

#include <stdexcept>
#include <string>

#include "scratch_dir.h"

namespace harness {

class scratch_dir : public support::scratch_dir {
public:
    explicit scratch_dir(const std::string& prefix = "test") : support::scratch_dir(prefix)
    {
        if (!made()) {
            throw std::runtime_error("cannot make a scratch directory for " + prefix);
        }
    }
};

}  // namespace harness
