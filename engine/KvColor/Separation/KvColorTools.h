// Ink mixing on tone values in percent (0 no ink, 100 full ink): two inks printed on
// top of each other, two device colours overprinted channel by channel, an amount split
// into two inks that overprint to it, and a blend of two colours that keeps the
// darkness of grey and black.
#pragma once

class KvVector;

// The tone value of ink b printed over ink a. Both at or above 0: 100 - (100 - a)(100 - b)
// / 100; both at or below 0: (a + 100)(b + 100) / 100 - 100; a negative amount of the
// other sign removes a layer. Values beyond +-100 are scaled down by max(|a|, |b|) / 100
// first and the result scaled back.
double KvOverprintInk(double a, double b);
// c2 printed over c1 channel by channel, in c1's type (c2 is converted to it; an 'RGB '
// colour is overprinted as 'CMY ' and converted back).
KvVector KvOverprintColors(const KvVector& c1, const KvVector& c2);
// Two inks printing a x and b x (fractions of full ink) for the one x, the smaller real
// root of a b x^2 - (a + b) x + amount / 100 = 0, whose overprint is amount percent:
// out1 = 100 a x, out2 = 100 b x; both 0 when there is no real root.
void KvSplitInk(double amount, double a, double b, double& out1, double& out2);
// c1 blended toward c2 (converted to c1's type) by the factor eased by mode (1 smooth
// step, 2 t^2, 3 1 - (1 - t)^2, other t). An ink colour of four or more channels keeps
// the grey-plus-black darkness of the blend, moving the grey between C, M, Y and black.
KvVector KvMergeColors(const KvVector& c1, const KvVector& c2, double factor, int mode);
