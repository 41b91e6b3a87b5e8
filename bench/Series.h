#pragma once
// The measurements of one contender in interleaved benchmark rounds: its median and spread.
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

struct Series {
    const char* name;
    const char* unit;  // printed after each figure
    std::vector<double> values;

    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // "  <name>  median <m> <unit>, spread <min>-<max> <unit>"
    void print() const {
        if (values.empty()) return;
        std::printf("  %-28s median %8.2f %s, spread %8.2f-%8.2f %s\n", name, median(), unit,
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()),
                    unit);
    }
};

}  // namespace bench
