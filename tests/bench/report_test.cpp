#include "json.h"
#include "stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(ReportStats, MedianAndSpreadOfRepetitions)
{
    struct row {
        std::vector<double> values;
        double median, spread;
    };
    const row rows[] = {
        {{3}, 3, 0},
        {{5, 1, 3}, 3, 4.0 / 3},
        {{4, 1, 3, 2}, 2.5, 3 / 2.5},
        {{2, NAN, 4}, 3, 2.0 / 3},  // a repetition without the figure is left out
    };
    for (const row& r : rows) {
        EXPECT_DOUBLE_EQ(stats::median(r.values), r.median);
        EXPECT_DOUBLE_EQ(stats::spread(r.values), r.spread);
    }
    EXPECT_TRUE(std::isnan(stats::median({})));
    EXPECT_TRUE(std::isnan(stats::spread({NAN})));
}

TEST(ReportJson, ReadsWhatGoogleBenchmarkWrites)
{
    const std::string document = R"({
      "context": {"num_cpus": 15, "caches": [{"level": 1}, {"level": 2}], "library_build_type": "release"},
      "benchmarks": [
        {"name": "floor/64/real_time", "run_type": "iteration", "real_time": 2.5e+01,
         "bytes_per_second": 1.25E10, "error_occurred": false, "label": "a \"quoted\"\tword\u0041"},
        {"name": "grey/team:2", "real_time": -0.5, "skip": null, "ok": true}
      ]
    })";
    report::json_value doc;
    std::string error;
    ASSERT_TRUE(report::parse_json(document, doc, error)) << error;
    const report::json_value* list = doc.find("benchmarks");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 2u);
    const report::json_value& first = list->items[0];
    EXPECT_EQ(first.find("name")->text, "floor/64/real_time");
    EXPECT_DOUBLE_EQ(first.find("real_time")->number, 25);
    EXPECT_DOUBLE_EQ(first.find("bytes_per_second")->number, 1.25e10);
    EXPECT_FALSE(first.find("error_occurred")->flag);
    EXPECT_EQ(first.find("label")->text, "a \"quoted\"\twordA");
    EXPECT_DOUBLE_EQ(list->items[1].find("real_time")->number, -0.5);
    EXPECT_TRUE(list->items[1].find("ok")->flag);
    EXPECT_EQ(list->items[1].find("skip")->type, report::json_value::kind::null);
    EXPECT_EQ(doc.find("context")->find("caches")->items[1].find("level")->number, 2);
    EXPECT_EQ(first.find("missing"), nullptr);
}

TEST(ReportJson, RefusesABrokenDocument)
{
    // A benchmark run cut short leaves a file like the first.
    const char* const broken[] = {
        R"({"benchmarks": [{"name": "floor/1")", R"({"a" 1})", R"({"a": 1} x)", R"({"a": "open)",
        R"([1, 2,])", R"({"a": nope})", "",
    };
    for (const char* text : broken) {
        report::json_value doc;
        std::string error;
        EXPECT_FALSE(report::parse_json(text, doc, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
