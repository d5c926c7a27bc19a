// Just enough JSON to read what Google Benchmark writes with
// --benchmark_format=json: objects, arrays, strings, numbers, true/false/null.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace report {

struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<json_value> items;
    std::map<std::string, json_value> fields;

    // The field of an object, or nullptr when there is none.
    const json_value* find(const std::string& key) const;
};

// Parses a whole document; on a syntax error returns false with a message.
bool parse_json(const std::string& document, json_value& result, std::string& error);

}  // namespace report
