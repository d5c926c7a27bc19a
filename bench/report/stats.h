// The two figures the report gives of every repeated measurement.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace stats {

// The middle value (the mean of the two middle ones for an even count); NaN
// for no value. NaN entries are left out.
inline double median(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How far apart the repetitions lie: (largest - smallest) / median, 0 for a
// single one.
inline double spread(const std::vector<double>& values)
{
    const double m = median(values);
    if (std::isnan(m) || m == 0)
        return NAN;
    double low = INFINITY, high = -INFINITY;
    for (double v : values)
        if (!std::isnan(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    return (high - low) / m;
}

}  // namespace stats
