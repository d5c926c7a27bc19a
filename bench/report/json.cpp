/*
 * Parses a JSON text into a tree of json_value by recursive descent. parse_json starts a reader at
 * byte 0, and value picks the kind from the first character, calling itself for members and
 * elements. All steps share one position, which moves forward as text is consumed, and one error
 * message; a false result passes straight up through every level.
 */
#include "json.h"

#include <cstdlib>

namespace report {

// A value that is not an object has no fields, so it gives nullptr too. The pointer refers into
// this value and lasts no longer than it does.
const json_value* json_value::find(const std::string& key) const
{
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
}

namespace {

// Holds the document by reference, so the text must outlive the reader; at is the next unread
// byte.
struct reader {
    const std::string& s;
    std::size_t at = 0;
    std::string error;

    void skip_space()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t'))
            ++at;
    }

    // Returns false in every case, so that callers can report and leave in one statement. The
    // first message is kept.
    bool fail(const char* what)
    {
        if (error.empty())
            error = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }

    // compare stops at the end of the text, so a document cut off after "tru" is a mismatch and
    // not an overrun.
    bool literal(const char* word)
    {
        std::string w(word);
        if (s.compare(at, w.size(), w) != 0)
            return fail("unknown word");
        at += w.size();
        return true;
    }

    // Must be called with at on the opening quote; on success at is just past the closing one.
    // Characters are appended to out.
    bool string(std::string& out)
    {
        ++at;  // the opening quote
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= s.size())
                return fail("unfinished escape");
            char e = s[at++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                // Names and labels are ASCII; anything else is kept as '?'.
                if (at + 4 > s.size())
                    return fail("short \\u escape");
                unsigned code = std::strtoul(s.substr(at, 4).c_str(), nullptr, 16);
                out += code < 0x80 ? static_cast<char>(code) : '?';
                at += 4;
                break;
            }
            // Covers the quote, backslash and slash, which stand for themselves after a backslash.
            default: out += e;
            }
        }
        if (at >= s.size())
            return fail("unfinished string");
        ++at;
        return true;
    }

    bool value(json_value& v)
    {
        skip_space();
        if (at >= s.size())
            return fail("unexpected end");
        char c = s[at];
        if (c == '{') {
            v.type = json_value::kind::object;
            ++at;
            skip_space();
            if (at < s.size() && s[at] == '}') {
                ++at;
                return true;
            }
            // After a comma the loop asks for another key, so a trailing comma before the brace is
            // an error.
            for (;;) {
                skip_space();
                if (at >= s.size() || s[at] != '"')
                    return fail("expected a key");
                std::string key;
                if (!string(key))
                    return false;
                skip_space();
                if (at >= s.size() || s[at] != ':')
                    return fail("expected ':'");
                ++at;
                if (!value(v.fields[key]))
                    return false;
                skip_space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == '}') {
                    ++at;
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.type = json_value::kind::array;
            ++at;
            skip_space();
            if (at < s.size() && s[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                // The element is added first and parsed in place; nested arrays grow their own
                // items, so the reference to back() stays valid meanwhile.
                v.items.emplace_back();
                if (!value(v.items.back()))
                    return false;
                skip_space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == ']') {
                    ++at;
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v.type = json_value::kind::string;
            return string(v.text);
        }
        if (c == 't' || c == 'f') {
            v.type = json_value::kind::boolean;
            // The first letter only chooses which word to expect; literal then checks all of it.
            v.flag = c == 't';
            return literal(v.flag ? "true" : "false");
        }
        if (c == 'n')
            return literal("null");
        char* end = nullptr;
        v.type = json_value::kind::number;
        // strtod finds the end of the number itself: "-1.5e3" starting at byte 10 moves at to 16.
        // If it consumes nothing, the character cannot start any value.
        v.number = std::strtod(s.c_str() + at, &end);
        if (end == s.c_str() + at)
            return fail("unexpected character");
        at = static_cast<std::size_t>(end - s.c_str());
        return true;
    }
};

}  // namespace

bool parse_json(const std::string& document, json_value& result, std::string& error)
{
    reader r{document, 0, {}};
    result = json_value{};
    bool ok = r.value(result);
    r.skip_space();
    // Only white space may follow the value: "{} x" fails at byte 3.
    if (ok && r.at != document.size())
        ok = r.fail("text after the document");
    // Empty after a success; after a failure, result may hold the part read so far.
    error = r.error;
    return ok;
}

}  // namespace report
