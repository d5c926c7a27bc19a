// A small SVG writer: one picture built element by element, every attribute
// value and text escaped on the way in. The tour's page and the performance
// report draw their charts with it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace svg {

using attributes = std::vector<std::pair<std::string, std::string>>;

// The text with the characters that XML gives a meaning (& < > ") escaped.
std::string escaped(const std::string& text);
// A coordinate with one decimal ("12.5"), as the pictures use them.
std::string number(double value);

class picture {
public:
    // The root element's attributes (width, height, viewBox, ...).
    explicit picture(const attributes& root);

    // <name a="v" .../> or, with text, <name ...>text</name>; the text is escaped.
    void add(const std::string& name, const attributes& values, const std::string& text = "");
    // Markup written as it stands, for what the calls above cannot say (a
    // text of several coloured spans); the caller escapes its texts.
    void add_markup(const std::string& markup);
    // The whole picture, closed.
    std::string text() const;

private:
    std::string body_;
};

}  // namespace svg
