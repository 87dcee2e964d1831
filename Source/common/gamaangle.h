// The angular values of GNU Gama XML (val of <direction>, <angle>, <z-angle>), read by one rule
// for the adjustment engine's network reader and for the field-book import alike.
#pragma once

#include <string_view>

namespace kv {

// A value in gon, a decimal number with an optional exponent ("-12.3456", "+100", "3.2e-05"), or,
// when a "-" other than an exponent's follows its first character, in degrees, minutes and
// seconds joined by dashes with an optional sign ("90-30-15", "-0-30-00", "187-33-60.00", a
// rounded 60 carried). Blanks around it are allowed; hexadecimal, "inf", "nan" and a gon value
// whose degrees overflow are refused. The result is in degrees;
// dms tells which of the two the text was taken for (its deviations are in that unit too), also
// when the value cannot be read. False when the text is neither; degrees is then left alone.
bool ParseGamaAngle(std::string_view text, double& degrees, bool& dms);

}  // namespace kv
