// Number texts of the colour library's save map. They are the same in every locale (always
// a point as decimal separator) and are formatted without a fixed-size buffer limit.
#pragma once

#include <string>

typedef std::wstring STRINGTYPE;

// Fixed notation with six decimals ("%lf" form), e.g. -3.250000.
STRINGTYPE double2STRINGTYPE(const double& value);
STRINGTYPE uInt2STRINGTYPE(const unsigned& value);
// Leading white space and any text after the number are accepted; ok says whether a number
// was read.
double STRINGTYPE2Double(const STRINGTYPE& text, bool* ok);
unsigned STRINGTYPE2UInt(const STRINGTYPE& text, bool* ok);
