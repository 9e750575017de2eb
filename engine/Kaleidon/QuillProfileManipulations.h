// The profile manipulations: the optional edits of a finished result profile
// (smoothing, input and output clipping with a minimum dot and total ink limit,
// black-point correction, the pure-black filter), steered by the profiler's options.
// QuillProfiler::ApplyProfileManipulations calls this with its result profile.
#pragma once

#include <string>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvMath/KvVector.h"

class QuillProfiler;
class KvICCProfile;
class KvMatrix;
class KvTrafo;

// Reads the options of profiler and edits profile in place; a null profile does
// nothing. Errors of the edits pass to the caller as KvError; edits done before stay.
void KvApplyProfileManipulations(QuillProfiler& profiler, KvICCProfile* profile);

// The range the device values of a result keep, per device channel in percent, in the
// device's channel order (where the output clipping edits them): most, the least of the
// "InkMax" black (its fourth value, on the channel "ChannelOrder" moves black to) and the
// top of the "ClipMaxOutValues" curve; least, what the "ClipMinOutValues" curve makes of no
// ink (0 where the floor leaves no ink as it is). Every check of what black may be (the pure
// black, greys as black alone, a link's black separation) reads this one range.
struct KvOutputRange
{
    KvVector most, least;
    int black = -1;        // the device channel of black; -1: no black (fewer than four inks)
    std::string blackKey;  // the option holding black lowest ("InkMax", "ClipMaxOutValues"),
    std::string blackBy;   // with its text; both empty when black may reach 100
    std::string floorBy;   // "ClipMinOutValues" with its text when it puts ink under no ink
                           // on a channel other than black
    int floorChannel = -1; // that channel (the one with the highest floor)
    bool BlackHeld() const { return !blackBy.empty(); }
    double Black() const { return black >= 0 ? most[black] : 100.0; }
};

// type: the device's ink space; 0 when not known yet, then inks channels of ink (0: four).
// clips: false where the output clipping edits another space than the one black is made in
// (a link with a follow-up after its separation): "InkMax" alone then.
KvOutputRange KvEffectiveOutputRange(QuillProfiler& profiler, unsigned long type, int inks,
                                     bool clips = true);

// The pure black of a printer profile ("Exceptions" bit 1) is the black ink alone: with its
// black held below 100 ("InkMax", or "ClipMaxOutValues" on the black channel) it would print
// lighter than the profile's dark greys, so the pair is error 3 naming both. The pure black
// and the greys as black alone (bit 4) are refused alike with a floor ("ClipMinOutValues")
// that puts another ink under no ink: no colour would be black alone. type, inks: as for
// KvEffectiveOutputRange; fewer than four inks have no black ink, and nothing is refused.
// With a "ChannelOrder" and the chart (device data and their measurements; none: not
// checked), either exception is refused alike, naming both options, when the chart shows
// the channel the order names as black printing alone clearly lighter than another
// channel alone: the black would go on a coloured ink. A chart that shows the named channel
// or another one alone only as a light tint (below 90) or nowhere is refused too: it
// cannot tell which ink is black.
void KvRefuseBlackPromisesOutOfRange(QuillProfiler& profiler, unsigned long type, int inks,
                                     const KvMatrix* device = nullptr,
                                     const KvMatrix* measured = nullptr);

// The exception bits by which a device link keeps black alone: the pure black, black
// overprint, greys as black alone, the 100 % black kept and full black as black.
constexpr long kKvLinkKeepsBlack =
    KvColorException::kPureBlack | KvColorException::kBlackOverprint |
    KvColorException::kLinearizeGray | KvColorException::kIgnoreGray |
    KvColorException::kPreserve100Black | KvColorException::kFullBlackToBlack;

// The most black of the "Spot" colours of an exception list (list: its text) that are the
// black ink alone (four inks or more, the fourth the only one above 0), and of the "Range"
// boxes of CMYK colours that hold black alone (cyan, magenta and yellow may each be 0
// within the box, black above 0: the box's highest black), which the link keeps as they
// are; -1 where there is none.
double KvListedBlackAlone(const KvString& list);

// The device-link form of the channel-order check above: a link that keeps black alone
// (used: the bits of both exception words the link uses, with those they bring along, any
// of kKvLinkKeepsBlack; listed: KvListedBlackAlone of its exception list, above 0) puts it
// on the channel "ChannelOrder" names as black. The destination's solids (destination: its
// device values to colours, in its own channel order, before the order is applied) must
// show that channel's solid alone as dark as the darkest one within the same margin, else
// error 3 naming both options (asked: the options that keep black alone, as named). Called
// before the link's work.
void KvRefuseLinkBlackOnAnotherInk(QuillProfiler& profiler, long used, double listed,
                                   const KvString& asked, KvTrafo& destination);

// A "ChannelOrder" (not "Auto", not the identity) of a device of four inks or more names
// where each ink lies, and the black generation builds on it whether or not anything keeps
// black alone. The solids must agree: the channel named black is held to the rule above
// (its solid alone the darkest within the margin, every channel shown alone near its
// solid), and each channel named cyan, magenta or yellow must show its solid alone with a
// CIE Lab chroma of at least 15 and a hue angle nearest its own ink's among cyan 230,
// magenta 350 and yellow 95 degrees (the three channels differ, so each hue is taken once).
// Else error 3 naming the order and the solid that contradicts it. The chart form checks a
// printer profile's data (device values and their measurements; "Printer" only); the
// destination form a device link's destination (its device values to colours, in its own
// channel order, before the order is applied).
void KvRefuseOrderAgainstChartSolids(QuillProfiler& profiler, const KvMatrix& device,
                                     const KvMatrix& measured);
void KvRefuseOrderAgainstDestinationSolids(QuillProfiler& profiler, KvTrafo& destination);

// The edits write 'mft1'/'mft2' tables only. An edit asked of a profile whose tables it
// would change are of another kind (the 'mAB '/'mBA ' tables of version 4 files), or a
// clipping asked of a profile without the tables it clips (a matrix display profile), would
// leave the profile as it was: error 3 naming the option, the table and its kind. With
// tableEdits the "A2B0EditMode" .. "B2A2EditMode" edits of "EditProfile" count too.
void KvRefuseEditsTheTablesCannotTake(QuillProfiler& profiler, const KvICCProfile& profile,
                                      bool tableEdits);

// The model an edited profile fits to its data re-computes one side of each table its
// "...EditMode" names: both data sets hold values of that side (device values of its
// channels, or colours), else error 10 naming the option, the table and the set. Before
// any work, for data that are fitted (no transform set).
void KvRefuseEditDataOfAnotherSide(QuillProfiler& profiler, const KvICCProfile& profile,
                                   const KvMatrix& device, const KvMatrix& measured);
