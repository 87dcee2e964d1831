// Means of directions: values on either side of north are neighbours, not opposites.
#pragma once

#include <vector>

namespace kv {

// deg moved by whole turns into (ref - 180, ref + 180]: a direction next to another one, so that
// values on either side of north stay neighbours.
double NearDirection(double deg, double ref);
// The mean of directions in degrees: each brought next to the first before the sum, so 359.99998
// and 0.00002 average to 360 (north), not 180. The result lies within 180° of the first value,
// which a single value gives back as it is (360 stays 360); 0 for no values.
double MeanDirection(const std::vector<double>& deg);

}  // namespace kv
