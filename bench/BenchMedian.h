// The median of a benchmark's timings: a turn that a busy machine slowed moves it less than it
// moves the mean. An even count takes the mean of the middle two.
#ifndef THQ_BENCH_BENCHMEDIAN_H
#define THQ_BENCH_BENCHMEDIAN_H

#include <algorithm>
#include <cstddef>
#include <vector>

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

#endif
