// The expression solver: numeric expressions over a closed table of mathematical functions.
//
// Syntax: numbers with "." and an optional exponent (1.5E-5), unary minus and plus, + - * / ^
// (^ binds tighter than the unary signs and groups to the right), parentheses, and the functions
// below, whose names may be written in any case. Nothing else is reachable: no variables, no
// assignment, no strings, nothing that touches files, processes or libraries.
//
// Functions (a, the angle argument, and the angle results follow the name's suffix: none =
// radians, "deg" = decimal degrees, "dms" = packed degrees DDD.MMSS):
//   sqrt(x)  sqr(x)  power(b, e)  log(base, x)  ln(x)  exp(x)  round(x)  trunc(x)  pi
//   sin cos tan arcsin arccos arctan, each plain, with "deg" and with "dms"
//   pol(x, y)  -> two values: distance sqrt(x^2 + y^2), then the angle atan2(y, x) in [0, full circle)
//   rec(d, a)  -> two values: d cos a, then d sin a
//   (pol and rec with "deg"/"dms" as well; they stand only as the whole expression)
//   degrad dmsrad raddeg dmsdeg raddms degdms: angle conversions, "from" then "to"
//
// A result that is not a finite number (sqrt(-1), 1/0, ln(0)) is an error, never a value.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kvinterpreter {

// The text is not a valid expression, or its value cannot be computed.
class SolveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A result asked for as one number while it holds several.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One number, or a one-dimensional array of numbers (pol, rec).
struct Value {
  std::vector<double> Items;
  bool IsArray = false;

  // The number of a single value; throws ConversionError for an array.
  double AsDouble() const;
};

// Evaluates Expression into Result; throws SolveError (Result then unchanged).
void Solve_Expression(const char* expression, Value& result);

// Calls the function or constant Name of the table with Args; throws SolveError when there is no
// such name or the number of arguments does not fit. Flags is reserved (0).
void Call_Func(Value& result, const char* name, const std::vector<double>& args, int flags = 0);

}  // namespace kvinterpreter
