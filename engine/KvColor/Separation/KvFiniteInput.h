// Guards for values that come from outside (targets, reference colours, black points,
// ink amounts, line starts): a NaN or an infinity would run through the searches and
// formulas of the separations and the gamut and come out as silent device values. The
// entry points refuse them with KvError 7 (IndexError), the error a baked inverse already
// raises for such a target, with a message naming the value.
#pragma once

class KvVector;

// Throws KvError 7 "<what> is not a finite number" when a value of v is NaN or infinite;
// file and line are the caller's.
void KvRequireFinite(const KvVector& v, const char* what, const char* file, int line);
void KvRequireFinite(double x, const char* what, const char* file, int line);
