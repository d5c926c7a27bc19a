// A small SVG writer for one kind of picture: speed-up against team size,
// with the ideal line (n threads, n times the speed) drawn for comparison.
#pragma once

#include <string>
#include <vector>

namespace svg {

struct point {
    double x, y;
};

struct series {
    std::string name;
    std::vector<point> points;
};

std::string scaling_plot(std::vector<series> lines, const std::string& title, const std::string& x_label,
                         const std::string& y_label);

}  // namespace svg
