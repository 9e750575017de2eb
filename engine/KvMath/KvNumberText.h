// Locale-independent number text for the numeric kernel's text forms: one double
// printed with a printf-style format, and the scanf-style readers of numbers in a
// text. The decimal point is always '.', whatever the user's locale.
#pragma once

#include <vector>

class KvString;

// Appends x printed with a printf format that holds exactly one floating-point
// conversion (%f %F %e %E %g %G %a %A with flags "-+ #0", width, precision and an
// ignored length modifier l or L) and any literal text; "%%" is a percent sign.
// A format without such a conversion, with a second one or with '*' is error 3, and
// so is a width above 1000 or a precision above 700. The engine's one double
// formatter (KvFormatDouble) does the work.
void KvAppendDouble(KvString& out, const char* format, double x);

// x as the shortest %g text (6 to 17 digits) that reads back as x: a refused value
// printed beside its bound reads as what it is (100.0001 is not "100"), while a plain
// value keeps its plain form (2.5, 150). Infinite and NaN values print as %g does.
KvString KvExactNumberText(double x);

// A value refused for lying outside low..high, as the shortest %g text (6 to 17 digits)
// that does not read as a value within the range: 100.0001 beside a bound of 100 prints
// as "100.0001", not "100", while a value far outside keeps the short %g form (1e+30).
KvString KvRefusedNumberText(double x, double low, double high);

// Reads a number as scanf's "%f%n" does at text[pos]: leading white space skipped,
// an optional sign, then the longest decimal number (or inf / nan) at single
// precision, widened to double. On success stores the value, advances pos past
// the number and returns true; otherwise returns false and leaves pos alone.
bool KvScanFloat(const char* text, long length, long& pos, double& value);

// The same at double precision, as a file's data values are read: a spectrum's values
// in one format read as the same numbers in another.
bool KvScanDouble(const char* text, long length, long& pos, double& value);

// Reads an integer as scanf's "%ld%n" does (leading white space, optional sign,
// decimal digits). Values outside the range of long count as not read.
bool KvScanLong(const char* text, long length, long& pos, long& value);

// The longest numeric prefix of a zero-terminated word as a double at full
// precision (optional sign, decimal number, inf or nan); 0 without one.
double KvWordToDouble(const char* word);

// The decimal integer that a zero-terminated word begins with (optional sign);
// sets ok to false when it has no digits or does not fit into a long.
long KvWordToLong(const char* word, bool& ok);

// True when the text, white space around it aside, is one decimal number and nothing
// else: an optional sign, digits with at most one decimal point or comma, an optional
// exponent. Words ("abc", "nan", "inf"), trailing text ("12abc"), hexadecimal text and
// lists are no numbers. Option and file readers check a text with it before atof, which
// would read such text as 0.
bool KvIsNumberText(const KvString& text);

// What a word read by KvReadNumberWord(s) must be: a number at double or at single
// precision, or a decimal integer (optional sign, digits only) that fits into a long.
enum class KvNumberWord
{
    Double,
    Float,
    Integer
};

// Reads a word that is wholly one number: KvIsNumberText's form ('.' or ',' as the
// decimal point) for Double and Float, digits for Integer. "--5", "5junk", "0.5.6",
// "0.5+0.1" and, for Integer, "1.9" or "4e0" are none. A number beyond the range of the
// type reads as an infinity (the caller decides about it). False leaves value alone.
bool KvReadNumberWord(const KvString& word, double& value,
                      KvNumberWord form = KvNumberWord::Double);

// Reads the white-space separated words of text, each wholly one number as
// KvReadNumberWord reads it, into values. False at the first word that is none: values
// then holds the numbers before it, and badWord (when given) the word itself, so that a
// refusal can name it. An empty text is an empty list.
bool KvReadNumberWords(const KvString& text, std::vector<double>& values,
                       KvString* badWord = nullptr, KvNumberWord form = KvNumberWord::Double);
