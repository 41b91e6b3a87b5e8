/*
 * Computes a stage's share of the overall percent.
 */
#include "updating/shared/AbsoluteProgressInfo.h"

#include <cmath>

double AbsoluteProgressInfo::percent() const {
    double value = offset;
    if (total != 0) {
        const double ratio = static_cast<double>(current) / static_cast<double>(total);
        // With offset 5, scale 80, current 50 and total 200 the ratio is 0.25 and the result 25.
        if (ratio > 0.0 && !std::isnan(ratio)) value += scale * ratio;
    }
    return value;
}

void AbsoluteProgressInfo::publish() const {
    if (report) report(percent());
}
