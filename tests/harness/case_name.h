// Names for the cases of parameterised tests, so that a failure names its
// case and --gtest_filter runs one alone.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <tuple>

namespace harness {

// The text as a test name: its letters, digits and underscores, with every
// run of other characters turned into one underscore ("OMP_NUM_THREADS=4"
// gives OMP_NUM_THREADS_4, "-30 wide" gives _30_wide).
inline std::string identifier(const std::string& text)
{
    std::string name;
    for (char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (word) {
            name += c;
        } else if (name.empty() || name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

// For a table of rows (each with a `name`) crossed with programs
// (testing::Combine): "<row>_<program>".
inline constexpr auto row_and_program = [](const auto& info) {
    return identifier(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param));
};

// What GoogleTest shows of a case whose row has a name: the name, not the
// row's bytes. A test file takes it with `using harness::PrintTo;`.
template <class Row>
concept named_row = std::convertible_to<decltype(Row::name), std::string>;

template <named_row Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

}  // namespace harness
