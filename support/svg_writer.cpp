// The SVG writer's escaping and numbers, and the picture's elements put
// together as text.
#include "svg_writer.h"

#include <cstdio>

namespace svg {

namespace {

// Leaves the tag without its closing bracket, so the caller can end it with ">" or "/>". Only the
// values are escaped; names go in as given.
std::string opened(const std::string& name, const attributes& values)
{
    std::string tag = "<" + name;
    for (const auto& [key, value] : values) {
        tag += " " + key + "=\"" + escaped(value) + "\"";
    }
    return tag;
}

}  // namespace

std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so an "&" just written is not escaped again; text already escaped
    // is, "&lt;" becoming "&amp;lt;".
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

picture::picture(const attributes& root) : body_(opened("svg", root) + ">\n") {}

void picture::add(const std::string& name, const attributes& values, const std::string& text)
{
    body_ += opened(name, values);
    body_ += text.empty() ? "/>\n" : ">" + escaped(text) + "</" + name + ">\n";
}

void picture::add_markup(const std::string& markup)
{
    body_ += markup;
}

// The closing tag goes on a copy and body_ stays open, so elements can still be added after a
// call.
std::string picture::text() const
{
    return body_ + "</svg>\n";
}

}  // namespace svg
