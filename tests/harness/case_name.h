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
// run of other characters turned into one underscore, except at the end
// ("OMP_NUM_THREADS=4" gives OMP_NUM_THREADS_4, "-30 wide" gives _30_wide,
// "refuses it." gives refuses_it).
inline std::string identifier(const std::string& text)
{
    std::string name;
    bool ends_in_other = false;
    for (char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (word) {
            name += c;
        } else if (name.empty() || name.back() != '_') {
            name += '_';
        }
        ends_in_other = !word;
    }
    if (ends_in_other && name.size() > 1) {
        name.pop_back();
    }
    return name;
}

// A row of a table that has a name (a `name` member).
template <class Row>
concept named_row = std::convertible_to<decltype(Row::name), std::string>;

// What a row or a program of a table is called: its name, or the text itself.
template <named_row Row>
std::string name_of(const Row& row)
{
    return row.name;
}
inline std::string name_of(const std::string& text)
{
    return text;
}
inline std::string name_of(const char* text)
{
    return text;
}

// For a table of named rows: the row's name, as a test name
// (INSTANTIATE_TEST_SUITE_P(..., harness::row_name)).
inline constexpr auto row_name = [](const auto& info) { return identifier(name_of(info.param)); };

// For a table of rows crossed with programs, or with other rows
// (testing::Combine): "<row>_<program>".
inline constexpr auto row_and_program = [](const auto& info) {
    return identifier(name_of(std::get<0>(info.param)) + "_" + name_of(std::get<1>(info.param)));
};

// What GoogleTest shows of a case whose row has a name: the name, not the
// row's bytes. A test file takes it with `using harness::PrintTo;`.
template <named_row Row>
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

}  // namespace harness
