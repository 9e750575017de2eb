// Tools that analyse and clean the two matrices of a measured chart before a device
// model is fitted to them: paper white and black, the property bits of a colour, the
// single-channel ramps and the cube corners of the device data, repeated and misordered
// ramp patches, the merging of two charts and spectra carried along with changed
// colours.
//
// A chart is a device matrix (one column per patch, rows = device channels) and a
// measured matrix of the same width (a CIE or spectral type); column i of both belongs to
// patch i. Device values are in the native ranges of their type (inks 0..100, RGB
// 0..255). Nothing here keeps state; inputs are never changed except by the functions
// that say so. A null progress is allowed everywhere.
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvProgress;
class KvTrafo;

// The property bits of one colour (GetColorProperties). A mask of several bits matches
// a property set when they share any bit. For device types:
enum
{
    kKvPropSingleInk = 0x0001,    // exactly one ink (RGB: one channel lit)
    kKvPropChromaticInk = 0x0002, // that ink is one of the first three channels
    kKvPropTwoInks = 0x0004,      // two inks, black not among them
    kKvPropBlackPlusOne = 0x0008, // black and one other ink
    kKvPropBlackPlusTwo = 0x0010, // black and two other inks
    kKvPropCorner = 0x0020,       // every channel at its minimum or maximum
    kKvPropBorder = 0x0040,       // some channel at its minimum or maximum
    kKvPropNeutral = 0x0080,      // grey
    kKvPropPaper = 0x0100,        // no ink (RGB 255s; CIE neutral at L* 100)
    kKvPropEdge = 0x0200,         // at most one channel strictly inside its range
    kKvPropMinAndMax = 0x0400,    // some channel at its minimum and some at its maximum
    kKvPropSolid = 0x0800,        // the single ink at full strength
    kKvPropNoInkBeyond3 = 0x1000, // nothing beyond the first three channels
    kKvPropNoInkBeyond4 = 0x2000, // nothing beyond the first four channels
    kKvPropFullBlack = 0x4000,    // CMY all full, black alone full, RGB 0s, L* 0
};

// The largest channel count whose 2^n cube corners the corner functions enumerate;
// more channels are error 3 (ArgErr).
constexpr int kKvMaxCornerChannels = 15;

// Paper white and black among the measurements: the measured columns of the patches
// nearest the device type's white and black (the darker, by L* + 0.5 C*, of the
// blacks of channels 0..3, channel 3 alone and channels 0..2 for four or more
// channels). With at most one device column both come from the measurements alone.
void GetBlackWhite(const KvMatrix& device, const KvMatrix& measured, KvVector& black,
                   KvVector& white);

// The property bits of a colour; channels within tolerance of a limit count as at it.
long GetColorProperties(const KvVector& colour, double tolerance);
// Number of columns whose property bits share a bit with mask.
long CountColorProperties(const KvMatrix& colours, long mask, double tolerance);

// Whether a column lies within 0.1 of every corner of the device type's cube. More than
// kKvMaxCornerChannels channels: error 3.
bool HasAllColorVertices(const KvMatrix& device);
// Appends the cube corners the device matrix lacks (farther than 0.1 from every
// column) with measured values estimated by model: the nearest patch's measurement
// plus the model's step from that patch to the corner, or the model's value alone for
// a corner farther than 100 from every patch (not for the dark corners, channel sum 400
// or more, of five or more channels). mode 1 skips, for more than three channels, the
// corners with channel 3 at its maximum. A null model or a complete cube: nothing. More
// than kKvMaxCornerChannels channels: error 3, nothing changed.
// With the bit kKvVerticesFromNeighbours in mode, a corner near the patches takes the
// model's value there plus the model's error as a weighted linear fit over the patches
// around the corner extrapolates it (the nearest patch's step as above where that fit
// cannot be made).
enum
{
    kKvVerticesFromNeighbours = 2
};
void AddColorVertices(KvTrafo* model, KvMatrix& device, KvMatrix& measured, long mode);

// Counts patches by channel 0's range of the type: single = all channels but one at the
// minimum; withExtremes = some channel at the minimum or maximum; inner = the rest.
void KvCountChartColors(const KvMatrix& device, int& single, int& withExtremes, int& inner);

// The columns whose other channels are all at most 0.01, sorted by ascending value of
// the channel (equal values in column order). With unique, a column whose value equals a
// listed one is skipped.
KvArray<int> KvGetPrimaryPatches(const KvMatrix& device, int channel, bool unique);

// A copy of measured in which repeated patches of each single-channel ramp share their
// (clipped) average and ramp measurements stand in the order of their device values.
KvMatrix KvCorrectPrimaries(const KvMatrix& device, const KvMatrix& measured);

// How far above the paper's L* a measured lightness may lie (KvAdjustLabRange).
constexpr double kLabRangeAbovePaper = 0.5;

// The top of the lightness range of measured: the L* of its paper (GetBlackWhite) plus
// kLabRangeAbovePaper.
double KvLabRangeTop(const KvMatrix& device, const KvMatrix& measured);

// Throws KvError 2 ("promise broken: no lightness above the paper: ...", naming the bound
// and the first patch, counted from 1) when an L* of measured (any CIE type) lies outside
// [0, top] by more than tolerance; NaN is outside.
void KvCheckLabRange(const KvMatrix& measured, double top, double tolerance);

// How far (L*) the range correction may move the lightness of a patch that already lay
// within [0, top], beyond the farthest any patch lay outside it: about what two readings
// of one patch differ by. A corner clamped into the range carries its change to the
// patches around it, so a solid measured at L* -2 may lift its neighbours by up to 2; a
// correction that moves patches inside the range by more than the data were out has taken
// a bound that is no paper's (a chart without one) or a model running away at a corner no
// patch stands on, and is answered as an error, not as data.
constexpr double kLabRangeInRangeMove = 0.5;

// Throws KvError 2 ("promise broken: patches within the lightness range move no more than
// the data lay outside it: ...", naming the patch, counted from 1, and both lightnesses)
// when a patch whose L* in before lies within [0, top] has an L* in after (both any CIE
// type, one column per patch) that differs from it by more than tolerance plus the
// farthest an L* of before lies outside [0, top]; NaN differs.
void KvCheckLabRangeKeepsInRange(const KvMatrix& before, const KvMatrix& after, double top,
                                 double tolerance);

// The measurements brought into the physical lightness range [0, paper L* + 0.5]: when
// some L* lies outside it, a point model of the data is evaluated at the device type's
// cube corners, their L* clamped into the range, and the model plus the pyramid-weighted
// corner corrections is applied to the device values (result in 'Lab '). A patch the
// corners leave outside the range is then held at its bound (a* and b* kept): every L*
// of the answer lies within the range, and no patch that lay within it moved by more than
// the data lay outside it plus kLabRangeInRangeMove, both checked before it is returned. Data
// within the range come back unchanged in their own type.
KvMatrix KvAdjustLabRange(const KvMatrix& device, const KvMatrix& measured, KvProgress* progress);

// Makes inks combine subtractively: a patch that carries at least as much of every ink as
// another patch must not be lighter than it. Mode 0 judges by a corner-cube model of the
// data and then scales (as mode 1) the X + Y + Z of an offending patch down to the other
// patch's; mode 1 does so without a model; mode 2 scales by the largest channel ratio;
// other modes change nothing. Every patch is adjusted in turn, the comparison partners
// as adjusted so far. Result in measured's type ('Lab ' for spectral measurements).
KvMatrix KvMakeInkSubstractive(const KvMatrix& device, const KvMatrix& measured, int mode,
                               KvProgress* progress);

// device gets device2's columns appended; measured gets measured2's (both as 'Lab ' when
// the types differ), or becomes measured2 when it has no columns.
void KvMergeChartColors(KvMatrix& device, KvMatrix& measured, const KvMatrix& device2,
                        const KvMatrix& measured2);

// The device channels that act as cyan, magenta, yellow and black (-1 where none does):
// GetPrimaries on the 'Lab ' measurements of the patches nearest each channel's solid.
void GetDataToPrimaries(const KvMatrix& device, const KvMatrix& measured, int& cyan, int& magenta,
                        int& yellow, int& black);
// The same judged by GetInkPrimaries: the first four channels where their solids show the
// four inks in order. Where the cyan, magenta and yellow so found are never printed
// together (each above 1 % in one patch), the first channels of those hues that are take
// their place: a light spot of cyan's hue on the paper alone is no process cyan. A light
// ink printed with the others gives way to the full ink of its hue printed with them too:
// a channel of that hue sector farther from the paper (the light ink at most 3/4 as far),
// no lighter, more chromatic and within 25 degrees of hue (Lc M Y K C: the cyan is
// channel 4). The black likewise: a near-neutral channel no lighter than the black found,
// which lies at most 3/4 as far from the paper, printed together with the cyan, magenta
// and yellow, takes its place (Lk Lc Lm Y C M K: the black is channel 6). Channels not
// told apart so leave the ink found.
void GetDataToInks(const KvMatrix& device, const KvMatrix& measured, int& cyan, int& magenta,
                   int& yellow, int& black);

// The spectrum reshaped to the colour's XYZ, in the spectrum's type; a copy of colour
// when colour is empty or spectral or spectrum is not spectral.
KvVector KvAdjustSpectrum(const KvVector& spectrum, const KvVector& colour);
// KvAdjustSpectrum column by column (spectra's size and type); a copy of colours when
// colours is empty or spectral or spectra are not spectral.
KvMatrix KvAdjustSpectrumMatrix(const KvMatrix& spectra, const KvMatrix& colours,
                                KvProgress* progress);
