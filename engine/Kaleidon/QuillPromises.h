// What a calculated profile promises, checked on the finished result before the
// calculator answers 0. A broken promise is KvError 2 whose text begins "promise broken: "
// and names the promise; a target that cannot be met is refused with 3.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVector.h"

class KvTrafoList;

typedef unsigned long icTagSignature;

class KvICCProfile;
class KvString;
class KvMatrix;
class KvColorTrafo;
class KvInkLimitTrafo;
class KvTrafo;
class KvChannelOrderTrafo;
class KvInkSplitTrafo;
class QuillProfiler;
struct QuillInkSplitCurve;

// The ink limits of a device colour: every channel of an ink space (an 'RGB ' colour is
// held as its CMY) at most its single-ink limit (channels beyond the list get its largest
// value), and the sum at most total. Black is scaled only after the other inks are gone.
KvVector QuillKeepInkLimits(const KvVector& colour, const KvVector& limits, double total);

// A transform of device colours of the given type that keeps every colour within
// QuillKeepInkLimits (the last step of a chain with ink limits asked for).
KvColorTrafo* QuillNewKeepInkLimits(unsigned long type, const KvVector& limits, double total);

// A transform that limits through the given limiter and then keeps the limits above
// exactly, so that no blend the limiter makes near its corners leaves them. Owns a
// reference to the limiter.
KvColorTrafo* QuillNewKeptInkLimits(KvInkLimitTrafo* limiter, const KvVector& limits, double total,
                                    unsigned long type);

// Calls visit(input, output) for every node of an evenly spaced grid of the tag's grid
// size (at least 2, at most 33 points per channel) over the source range of the tag's
// chain, the output as the profile's table gives it. A table whose curves shape the
// result between its nodes asks for leastPoints per channel: the walk then takes that
// many (within kMostCurveWalkNodes nodes in all, never fewer than the table's own).
void QuillVisitTableNodes(const KvICCProfile& profile, icTagSignature sig,
                          const std::function<void(const KvVector&, const KvVector&)>& visit,
                          int leastPoints = 0);

// A kind that keeps the channel limits of "InkLimitChannel" only through its linearization
// refuses them (3, naming the option and how) when a limit below 100 is asked for and
// that linearization does not run: an empty text or limits of 100 ask for nothing.
void QuillRefuseUnkeptChannelLimits(const char* limits, bool linearized, const char* type,
                                    const char* how);

// The black limit of an "InkMax" asked for (its text as stored) on a device link into
// dstType: for an ink space of four inks or more (black the fourth), 100 for every channel
// but black, which gets the text's fourth value; empty when no black below 100 is asked
// for or the destination has no black. Such a link holds black to it as its last step.
KvVector QuillLinkBlackLimits(const KvString& inkMax, unsigned long dstType);
// The same for a black limit given as a number (a black of 100 or more asks for nothing).
KvVector QuillLinkBlackLimits(double black, unsigned long dstType);

// Throws the engine error of a broken promise: "promise broken: <name>: <detail>".
[[noreturn]] void QuillBrokenPromise(const char* name, const char* detail, int line);

// Ink links: every output channel within 0 .. its limit (plus the table's rounding),
// the sum within total (a negative total: not checked) at every node of 'A2B0' (of a
// grid of at least leastPoints per channel, see QuillVisitTableNodes). With leastPoints
// asked for and a table whose every output follows one input (an ink split: the shape
// lives in its curves), each input is walked alone at every entry of its curve and 15
// points between, and the total is checked as the sum of the inputs' largest shares:
// what an image gets between the nodes of any coarser walk.
void QuillCheckInkPromise(const KvICCProfile& link, const KvVector& limits, double total,
                          const char* name, int leastPoints = 0);

// An ink split's curves of its explicit "InkSplitCurves" records (all four values
// given), each channel as the last record that shaped it left it: the dark ink rises
// (never falls) from 0 to the record's dark maximum, reached at full input, and the light
// ink stays within 0 .. the record's light maximum (or its end, where that lies above) at
// every entry. Records of values from
// the data are the model's to shape. A broken one is QuillBrokenPromise naming the record.
void QuillCheckSplitCurves(const KvInkSplitTrafo& split,
                           const std::vector<QuillInkSplitCurve>& records);

// A printer profile: its tables are finite, its colorimetric table within the Lab
// encoding (L* 0 .. 100, a* and b* -128 .. 128), and its paper (the device white) is the
// lightest colour of that table, on its nodes and between them as a reader mixes a cell's
// corners (for an XYZ PCS, Y read as L*), within kPaperTolerance in L*. For a device of inks,
// with a total (not negative) the inks of every node of each PCS-to-device
// table (B2A0, B2A1, B2A2, as its output curves give them) add up to at most the total,
// and so do the inks between the nodes where bending output curves could lift a mix,
// and with a black limit (not negative) the black of a table of four inks or more at most
// that, each within 0.01 per channel (the table's rounding). Black is the table's channel
// blackChannel (from 0; a channel order may move it off the fourth).
constexpr double kPaperTolerance = 0.5;
// Each PCS-to-device table of a device of inks and a Lab or XYZ PCS sends the paper (L* 100,
// a* and b* 0; D50 of Y 100) to the device white, every channel within kPaperDot percent, unless
// the caller's clips ink the paper (paperInked: QuillClipsMovePaper).
constexpr double kPaperDot = 0.5;
void QuillCheckPrinterPromise(const KvICCProfile& profile, double total = -1.0,
                              double blackLimit = -1.0, int blackChannel = 3,
                              bool paperInked = false);

// The absolute colorimetric table of a printer profile against the data it was fitted on
// (device and Lab, one colour per column): the mean colour difference (Euclidean in Lab,
// the profile grading's own) at most kFitBound, the grade at which a profile stops being
// acceptable.
// A table checked again after its channels were moved may be held to a looser bound
// (never a tighter one than kFitBound).
constexpr double kFitBound = 3.0;
void QuillCheckFitPromise(const KvICCProfile& profile, const KvMatrix& device, const KvMatrix& lab,
                          double bound = kFitBound);
// That mean colour difference, of the engine's reading of the table or of a 16-bit ICC
// reader's (its grid interpolated as such readers do), whichever lies farther; negative
// when there is nothing to hold to the data (no data, or no colorimetric table).
double QuillFitFigure(const KvICCProfile& profile, const KvMatrix& device, const KvMatrix& lab);
// A four-ink table interpolates black by a rule of its own: a channel order that moves black
// makes the same nodes a different interpolant between them. The final tables of a
// reordered profile are held to the figure of the order they were built in plus this.
constexpr double kReorderedFitMargin = 1.0;

// A named-colour profile: its 'ncl2' tag holds every named colour with the device values
// and the colour it was made from (device values and colours in Lab or XYZ, one colour
// per column; either may be empty, for a profile without that half): measured colours
// stay the measured ones, and only a half that was missing is the reference profile's.
// Each channel within kNamedColourCodes codes of the tag's 16-bit encoding (the colours
// in the tag's PCS, converted as the writer converts them), a value beyond the
// encoding's range taken at the end it is held at.
constexpr double kNamedColourCodes = 1.0;
void QuillCheckNamedColoursPromise(const KvICCProfile& profile, const KvMatrix& device,
                                   const KvMatrix& lab);

// A reference printer profile re-toned to the data (device and Lab, one colour per
// column): the tone curve of every channel (the per-channel linearization fitted to the
// single-ink ramps) that its absolute colorimetric table gives equals the one the data
// give within kRetoneTolerance percent at every tone from 5 to 95 %. Its colours are
// the reference's: they are not held to the data.
constexpr double kRetoneTolerance = 2.0;
void QuillCheckRetonePromise(const KvICCProfile& profile, const KvMatrix& device,
                             const KvMatrix& lab);

// A device link between ink spaces: with pure primaries asked for, a source colour of a
// single chromatic ink (cyan, magenta or yellow) comes out as that ink alone (every other
// ink at most kPureTolerance); with K-only greys asked for (between spaces of four or more
// inks), a source colour of black alone comes out as black alone; with a total (not
// negative) the destination's total ink holds at every node of 'A2B0' and between the
// nodes (within a rounding an ink, as a reader of the table sees it); with the 100 % black
// kept asked for (between spaces of four or more inks), every source colour of black 100
// comes out with black 100, or the total where that is lower (black is the last ink a total
// takes).
//
// The inks are found on the channels that hold them (QuillInkChannels of the link's source
// and destination as the link was built for them): a source of black on channel 0 keeps
// that channel as its black.
constexpr double kPureTolerance = 0.5;

// The source colours of a device link that its total ink covers. A record of the
// exception-colour text whose line carries "IgnoreTAC" lets the colours inside it skip the
// ink limit; they are read as the link's exceptions read them (the TAC band first, then the
// records, the first one a colour lies in deciding). A link that holds the total as its last
// step keeps it for them as well and covers every colour (the default).
//
// A table reads the colours between its nodes as blends of the nodes around them: a colour
// just outside a record blends towards the record's nodes above the total, and no node
// below them could hold it there. What skips the total is therefore the record's colours
// and the cells of the table around its nodes (up to a node spacing beyond the record on
// each channel); every colour outside those cells keeps it, at the nodes and between them.
class QuillLinkCoverage
{
public:
    QuillLinkCoverage() = default;
    // The exception-colour text as the link hands it to its exceptions ("GridSize" line
    // included), for source colours of srcType into dstType.
    QuillLinkCoverage(const KvString& exceptionColours, unsigned long srcType,
                      unsigned long dstType);
    // Whether the total ink covers the source colour.
    bool TotalCovers(const KvVector& source) const;
    // Whether some source colour may skip the total.
    bool Exempts() const;

private:
    KvSmartPtr<KvColorException> mExceptions;
};

// Which device channels of an ink space hold cyan, magenta, yellow and black. The first
// four channels wherever their solids show the four inks, in whatever order (FirstFourInks:
// 'CMYK' as it is, or a printer profile built in the channel order of a chart with black
// first), even when a spot ink lies nearer to an ink's aim (an aqua by cyan, a rubine by
// magenta). Otherwise the channels the solids name by GetPrimaries: four inks found, each
// on another channel (a five-ink printer whose black is its last channel and a spot ink
// its fourth). Where the solids do not name all four inks, the type's order stands and
// established is false: whoever needs the inks where they are refuses rather than guess.
struct QuillInkChannels
{
    int channel[4] = {0, 1, 2, 3}; // cyan, magenta, yellow, black
    bool established = true;
    bool TypeOrder() const
    {
        return channel[0] == 0 && channel[1] == 1 && channel[2] == 2 && channel[3] == 3;
    }
    // The ink (0 cyan .. 3 black) channel c holds, -1 for none of the four.
    int InkOf(int c) const
    {
        for (int i = 0; i < 4; ++i)
            if (channel[i] == c) return i;
        return -1;
    }
};
// Judged from the colour of each channel's solid through a device-to-PCS transform.
QuillInkChannels QuillInkChannelsOf(KvTrafo* deviceToPCS);
// The text "cyan, magenta, yellow and black on channels 1 2 3 5" (channels counted from 1)
// of a refusal, or of the solids that name fewer than four inks.
KvString QuillInkChannelsText(const QuillInkChannels& inks);
// Judged from the profile's colorimetric device-to-PCS table; the type's order for a
// profile of no ink space of four or more channels.
QuillInkChannels QuillInkChannelsOf(const KvICCProfile& profile);
// The channels a channel order (scatter: ink i to channel order[i]) puts the inks on.
QuillInkChannels QuillInkChannelsOf(const KvChannelOrderTrafo& order);

// A device link keeps what its exceptions ask for at every node of its table: pure
// primaries (a source channel of cyan, magenta or yellow alone gives that ink alone, between
// the spaces of QuillLinkKeepsPurePrimaries, an 'RGB ' side read as light: a primary has the
// other two channels at full; asked for between other spaces, the promise is broken),
// K-only greys and the pure black (black alone, and black at 100 alone, give black alone;
// four inks or more on both sides; a grey source's greys and an RGB source's nodes of three
// equal channels give black alone too, and their black (grey 100, RGB no light), into a
// destination of four inks or more; K-only greys into a destination of two or three channels,
// which has no black, and either from a source of QuillLinkSourceKeepsBlack false, are
// refused before the work; asked for from such a source, the promise is broken), the paper
// (no ink gives no ink; ink spaces other than 'RGB ' on both sides), the 100 % black at full
// (fullBlackKept), and a total (not negative) within a rounding an ink, at the nodes and
// between them where coverage asks.
void QuillCheckLinkPromise(const KvICCProfile& link, bool purePrimaries, bool blackOnlyGreys,
                           double total, bool fullBlackKept = false,
                           const QuillLinkCoverage& coverage = QuillLinkCoverage(),
                           const QuillInkChannels& srcInks = QuillInkChannels(),
                           const QuillInkChannels& dstInks = QuillInkChannels(),
                           bool pureBlack = false, bool paperKept = false);

// Whether pure primaries mean anything in a link from src to dst: cyan, magenta and yellow on
// both sides, an ink space of three channels or more or 'RGB ', whose light the link's
// exceptions read as the inverse of the three inks (a primary leaves the other two channels
// at full). A grey, a two-ink or a colour (Lab, XYZ) side has none: a source primary would
// have no ink of its own to go to, or there would be no primary to keep.
bool QuillLinkKeepsPurePrimaries(unsigned long src, unsigned long dst);
// Refuses pure primaries asked for by key (0x20 of "DLExceptions" or "DLOptimizeExceptions")
// in a link from src to dst where they mean nothing: error 3 naming the bit, the key and
// both spaces, before any work.
void QuillRefusePurePrimariesBetween(unsigned long src, unsigned long dst, const char* key);

// Whether K-only greys and the pure black mean anything in a link from src: a source with a
// black of its own, an ink space of four channels or more (its black ink), 'GRAY' (every
// inked node a grey, 100 its black) or 'RGB ' (three equal channels a grey, no light its
// black). A colour (Lab, XYZ) source or one of three inks or fewer has none: its neutrals
// and its darkest colour are no black ink to keep alone, and the bit would be left unkept.
bool QuillLinkSourceKeepsBlack(unsigned long src);
// Refuses K-only greys (0x4, 0x8) or the pure black (0x1), the bits asked for by key
// ("DLExceptions" or "DLOptimizeExceptions"), in a link from src to dst where the source
// keeps none: error 3 naming the bits, the key and both spaces, before any work.
void QuillRefuseBlackAloneFrom(unsigned long src, unsigned long dst, long bits, const char* key);

// Clears the traces a device link leaves on the colours it promises: a first step put in
// front of chain (the link's, complete) notes each source colour as it enters, and a last
// step put behind it writes, where QuillCheckLinkPromise with the same arguments keeps inks
// at 0 (the other inks of a pure primary, of the pure black and of a K-only grey, every ink
// of the paper), a trace of no more than kPureTolerance as none. The link's searches and
// blends leave such traces (a few hundredths of a percent), which a least output of the
// profile edits would lift to the least output.
void QuillClearPromisedTraces(KvTrafoList& chain, bool purePrimaries, bool blackOnlyGreys,
                              const QuillInkChannels& srcInks, const QuillInkChannels& dstInks,
                              bool pureBlack, bool paperKept);

// The top each output channel of a link promises after the profile edits (percent, one a
// channel). flat: where a flat top is promised, at that value: a hard maximum output clip
// below the channel's limit cuts the ramp flat exactly from where it reaches the clip (and it
// rises below); a soft clip above 100 % lifts the ramp and the limit (100 without one) holds
// it flat. Negative: no flat top (the ramp rises to its end). inputCut: 1 where a maximum
// input clip below 1 gives above it what it gives at it. lastPinned: the clip pins the last
// point of each curve to full (bit 0x20).
struct QuillClippedTop
{
    KvVector flat, inputCut;
    bool lastPinned = false;
};
// From the clip options as given: maxOut "ClipMaxOutValues", mode "ClipOutValuesMode", maxIn
// "ClipMaxInValues" (vectors as read, fractions of 1; empty when not given), limits the
// channel limits (one a channel, channels beyond the list its largest; empty: 100).
QuillClippedTop QuillClippedTopOf(const KvVector& maxOut, long mode, const KvVector& maxIn,
                                  const KvVector& limits, int channels);

// A linearization link: along each channel's ramp (the other channels at 0) the channel
// rises (never falls by more than kPureTolerance), starts at the paper (0) and leaves the
// other channels at 0, every value finite and within 0 .. 100, and within its limit of
// limits (one a channel, channels beyond the list its largest; empty: 100) where the
// builder applied them. Each channel rises to its end (at 31/32 of the ramp it lies more
// than 0.05 below it), as built and after the edits, unless top promises otherwise: then
// after the edits a channel with a flat top rises below it and, from where it reaches it,
// stays at it (within 0.05; the last point may be pinned to full), and a channel whose
// input is clipped is not held to its end. With solids, each channel at full input prints
// its limit (at most 100) as built, within an ink's rounding.
void QuillCheckLinearizationPromise(const KvICCProfile& link, const KvVector& limits = KvVector(),
                                    const QuillClippedTop& top = QuillClippedTop(),
                                    bool solids = false);
// An ink-split link scales each output into its limit (below 100): no output stays at its
// limit over two steps of 32 along a source ramp, where a cut would leave it flat. Checked
// again after the edits with the top they promise: an output with a flat top of top may stay
// at it, never above it (within 0.05; the last point may be pinned to full).
void QuillCheckSplitLimitsReached(const KvICCProfile& link, const KvVector& limits,
                                  const QuillClippedTop& top = QuillClippedTop());

// Keeps a total ink (not negative) at every node of the table sig of an ink profile (the
// PCS-to-device table of a printer, a link's table) and between the nodes, as the table's
// last step. Output curves that bend could lift a mix of nodes within the total above it,
// so they are folded into the grid (each node takes its value through them, and they
// become straight); every node above the total is then brought down to it (the other inks
// before black). Tables other than 'mft1'/'mft2' are left as they are.
// floor (percent a channel, a short list repeating its last value; empty: none): the least
// output of every inked channel, kept with the total. Each node keeps its inked channels at
// least at their floor (raised to the first entry of the output curves at or above it) and
// leaves room for the floors of the channels it keeps at 0, and the output curves lift a
// mix of nodes to the floor: the total then holds between the nodes too (a mix lifts a
// channel by at most its floor times the share of the nodes without it). lift false: the
// curves stay straight, the floors held at the nodes only (a mix of a node without the
// channel rises to it within the cell).
void QuillKeepTableTotal(KvICCProfile& profile, icTagSignature sig, double total,
                         const KvVector& floor = KvVector(), bool lift = true);

// A least output (floor, percent a channel, a short list repeating its last value) kept at
// the nodes of the table sig as a reader of the stored table sees them: a node whose inked
// channel the output curves take to less than its floor (a count or two left over, which
// the curve's step to the floor lifts only a little) is stored with that channel at 0.
void QuillZeroInkUnderFloor(KvICCProfile& profile, icTagSignature sig, const KvVector& floor);

// Whether the table sig of an ink profile (a printer's PCS-to-device table, a link's
// table) keeps a total ink (not negative) between its nodes, read as the profile's own
// check reads it: false wherever that check would refuse the table. perInk: the margin a
// link's check allows (kPureTolerance in all where no total was asked for); true holds a
// link to the printer's margin, kInkRounding an ink (the check of an ink-limit link, and of
// a device link asked for a total).
bool QuillTableKeepsTotalBetweenNodes(const KvICCProfile& profile, icTagSignature sig, double total,
                                      bool perInk = false);

// Keeps the channel limits (one a channel, channels beyond the list its largest) of the
// table sig of an ink profile as the table's last step: every entry of its output curves
// (the last stage of an 'mft1'/'mft2' table) is held to its channel's limit, rounded down,
// so that no value read from the table, at a node or between, leaves it. An 'RGB ' table
// states its limits on the inks its values stand for (cyan, magenta and yellow: 100 %
// less red, green and blue): each value is held at or above 100 % less its limit, rounded
// up. A 'GRAY' table stores 100 % less its ink (full at the paper) and is held the same way.
// Tables of other kinds, and profiles of no ink space, are left as they are.
void QuillKeepTableChannelLimits(KvICCProfile& profile, icTagSignature sig, const KvVector& limits);

// Whether the values a table of space stores are light, full at the paper ('RGB ', and 'GRAY'
// whose stored value is 100 % less its ink), not ink. Every reader or writer of a table's
// raw values asks this; the colours a table gives through its trafo are ink in every ink
// space but 'RGB ' (a 'GRAY' colour is its ink).
bool QuillTableStoresLight(unsigned long space);

// No ink stays no ink: the link's 'A2B0' gives the paper (no ink on every channel; full
// 'RGB ') for the paper, within kPureTolerance an ink. Checked again after the edits.
void QuillCheckPaperPromise(const KvICCProfile& link, const char* name);

// Which clip options reach the paper end of a side of space: the paper is the top of an
// 'RGB ' channel (full light) and the bottom of an ink channel ('GRAY' included, whose
// colours are ink). So the input clip that moves a source's paper is the most input of
// 'RGB ' and the least input of inks, the output clip that moves a destination's paper is
// the most output of 'RGB ' and the least output of inks, and the "ClipOutValuesMode" bits
// that pin the output curve's paper end are 0x20 (its last point) for 'RGB ' and 0x10 (its
// first point) for inks, 0x100 for both. Every check of a clip against the paper asks this.
struct QuillPaperEnd
{
    const char* inKey;  // "ClipMaxInValues" or "ClipMinInValues"
    const char* outKey; // "ClipMaxOutValues" or "ClipMinOutValues"
    bool top;           // the paper is the channel's top: a value below 1 moves it
    long keepBits;      // the output mode bits that keep the paper end unclipped
    const char* keepText;
};
QuillPaperEnd QuillPaperEndOf(unsigned long space);

// Whether the clips asked for move the paper of a link from src to dst: the input clip of
// src's paper end, or the output clip of dst's paper end where "ClipOutValuesMode" does not
// pin that end (QuillPaperEndOf).
bool QuillClipsMovePaper(const KvVector& minIn, const KvVector& maxIn, const KvVector& minOut,
                         const KvVector& maxOut, long outMode, unsigned long src,
                         unsigned long dst);
// The same for the clips profiler was asked for.
bool QuillClipsMovePaper(QuillProfiler& profiler, unsigned long src, unsigned long dst);
// A link that keeps the paper refuses, before the work, a clip that moves it (as
// QuillClipsMovePaper reads them), naming the option and the link (kind): the input clip
// of src's paper end (no input mode keeps that end), and with output the output clip of
// dst's paper end where the mode does not pin it. Without output, an output clip of the
// paper end and no pinning mode moves the paper on purpose (a least dot printed on it).
// A direct link joins the caller's pairs of values as they are: a black point (inkMax, read
// as asked) whose black lies below 100 is refused by name (3), before any work.
void QuillRefuseDirectLinkBlackLimit(const KvVector& asked, const KvString& inkMax);
void QuillRefuseClipsOfPaper(QuillProfiler& profiler, unsigned long src, unsigned long dst,
                             const char* kind, bool output);

// While a record lives on a thread, every promise checked there is kept in it as well, so
// that the calculator checks it again on the result it answers with: the profile
// manipulations edit the tables after the builder has checked them. Records nest; the
// innermost one keeps the promises.
class QuillPromiseRecord
{
public:
    QuillPromiseRecord();
    ~QuillPromiseRecord();
    QuillPromiseRecord(const QuillPromiseRecord&) = delete;
    QuillPromiseRecord& operator=(const QuillPromiseRecord&) = delete;
};

// While a walk progress lives on a thread, the checks and keeps there that walk the nodes
// of a table (and search between them) report through it, on that thread and between
// nodes, every kWalkReport nodes walked (a region of the search between the nodes counts
// as kWalkRegionNodes): its parent reports its last fraction again. The reports depend only
// on the tables walked, never on the clock or on the threads. A failing report ends the
// walk with its error, also where the walk only asks whether a table keeps a promise.
// Walk progresses nest; the innermost one reports (a null parent: none).
class KvProgressEx;
class QuillWalkProgress
{
public:
    static constexpr long kWalkReport = 4096;
    static constexpr long kWalkRegionNodes = 16;

    explicit QuillWalkProgress(KvProgressEx* parent);
    ~QuillWalkProgress();
    QuillWalkProgress(const QuillWalkProgress&) = delete;
    QuillWalkProgress& operator=(const QuillWalkProgress&) = delete;

    // Counts nodes walked; reports once kWalkReport have been walked since the last report.
    static void Walked(long nodes);
    // Counts nodes walked one at a time, as nodes calls of Walked(1) would: a report at
    // every kWalkReport-th node (a walk that checks its nodes on the cores counts them
    // so afterwards, on its own thread, and reports as a walk node by node does).
    static void WalkedEach(long nodes);
    // How many reports made through the thread's walk progresses have failed.
    static long FailedReports();

private:
    KvProgressEx* fParent;
    QuillWalkProgress* fOuter;
    long fWalked = 0;
};

// Keeps a builder's own check in the thread's record (nothing without one), to run again on
// the result the calculator answers with.
void QuillKeepPromise(std::function<void(const KvICCProfile&)> check);

// The channel limits of every ink promise kept by the thread's record, the least of them
// for each of channels (a list's channels beyond it take its largest; 100 where no promise
// limits a channel); empty without a record or without a channel limit kept.
KvVector QuillKeptChannelLimits(int channels);

// Checks every promise kept by the thread's record again on the profile (nothing without
// a record). A broken one is the error of its check, its text ending in "; broken by "
// and what (the edit that was asked for).
void QuillCheckPromisesAgain(const KvICCProfile& profile, const std::string& what);

// What the result of a kind of profile keeps of the options asked for, declared beside its
// builder in the calculator's table of profile types. The calculator checks the options a
// declaration names on the final result of every kind (after the profile manipulations);
// the builders' own checks stay where they know more (where black lies, the data fitted).
enum QuillPromise : unsigned
{
    // An "InkTotal" asked for: the device values of the result (every node of a printer's
    // PCS-to-device tables, of a link's table, every colour of a chart) add up to at most it.
    kPromiseInkTotal = 1u << 0,
    // "InkTotal" is acted on only by the output clipping ("ClipMinOutValues",
    // "ClipMaxOutValues"): without one the total is refused by name.
    kPromiseInkTotalWithClip = 1u << 1,
    // "InkMax": black at most its fourth value (the builder's check: it knows the channel
    // order that places black).
    kPromiseBlackMax = 1u << 2,
    // "InkLimitChannel": every channel of the link within its limit at every node.
    kPromiseChannelLimits = 1u << 3,
    // "Exceptions": pure primaries, K-only greys and the pure black of a device link (the
    // builder's check).
    kPromisePurePrimaries = 1u << 4,
    // A printer profile: its paper is its lightest colour, its tables finite and encodable.
    kPromisePaper = 1u << 5,
    // A printer profile follows the data it was fitted on (the builder's check).
    kPromiseFit = 1u << 6,
    // A linearization rises from the paper within the ink range (the builder's check).
    kPromiseTone = 1u << 7,
    // A display profile states the white and luminance asked for (the builder's check).
    kPromiseDisplay = 1u << 8,
    // "ClipMinOutValues" (hard clip curves): every ink channel of a link's table (of a
    // printer's PCS-to-device tables) at least its least output at every node and between
    // them, or 0 where "ClipOutValuesMode" keeps the paper end (0x10, 0x100), the cells
    // next to a node of no ink then exempt.
    kPromiseLeastOutput = 1u << 9,
    // Without an "InkTotal" asked, a corrected link keeps the most ink of the link it
    // corrects ("Src2DstProfile", QuillCorrectedLinkTotal) at every node and between them.
    kPromiseCorrectedTotal = 1u << 10,
};

// The total a link correcting the device link corrected keeps when none is asked: the most
// ink that link gives at its table's nodes, rounded up to 0.01 %; -1 when it gives no inks
// (dst, its destination, is no ink space) or holds no total (every ink at full somewhere).
double QuillCorrectedLinkTotal(const KvICCProfile* corrected, unsigned long dst);

// The corrected link keeps that total (negative: none) at every node of its table and as a
// reader reads between them; else the engine error of QuillBrokenPromise naming the kind.
void QuillCheckCorrectedLinkTotal(const KvICCProfile& link, double total, const char* type);

// The most and the least output of every channel of the device link corrected (its table's
// nodes; the most rounded up, the least down to 0.01 %): most empty when every channel reaches
// 100, least empty when every channel reaches 0, both empty for no ink destination (dst).
void QuillCorrectedLinkRange(const KvICCProfile* corrected, unsigned long dst, KvVector& most,
                             KvVector& least);

// A transform of device colours of an ink type that lifts every channel to its least, the
// sum then kept within total (what lies above the least values gives way).
KvColorTrafo* QuillNewKeepLeastOutput(unsigned long type, const KvVector& least, double total);

// The corrected link keeps the channel range of the link it corrects (QuillCorrectedLinkRange
// of corrected) at every node of its table; else the engine error naming the kind.
void QuillCheckCorrectedLinkRange(const KvICCProfile& link, const KvICCProfile* corrected,
                                  const char* type);

// The options a declared promise holds the result to, as the caller asked for them
// (read before the builder stores its defaults); a negative total: none asked.
struct QuillAskedPromises
{
    double total = -1.0;
    KvVector channelLimits; // "InkLimitChannel" of an ink-limit link
    QuillLinkCoverage coverage; // the source colours of a link the total covers
    KvVector leastOutput;       // "ClipMinOutValues" in percent (empty: none asked)
    bool leastOutputKeepsZero = false; // "ClipOutValuesMode" keeps the paper end at 0
    // The caller's clips as asked (empty: none), which may ink the paper (QuillClipsMovePaper).
    KvVector clipMinIn, clipMaxIn, clipMinOut, clipMaxOut;
    long clipOutMode = 0;
};

// The output curves of a link's 'A2B0' never turn back: each channel's curve runs one way
// from its first entry (the paper) to its last, within a rounding of an ink: the output
// curves of an 'mft1'/'mft2' table, the M and B curves of an 'mAB ' one (the A curves of an
// 'mBA '), a parametric curve as sampled. A curve that turns back is the engine error of
// QuillBrokenPromise naming the channel and the entry.
void QuillCheckOutputCurvesTurnNotBack(const KvICCProfile& link, const char* name);

// Checks the promises of the declaration that the calculator checks itself on the final
// result: the total ink, the channel limits and the paper. A broken one is the engine
// error of QuillBrokenPromise naming the promise and the kind of profile.
void QuillCheckDeclaredPromises(const KvICCProfile& result, unsigned promises,
                                const QuillAskedPromises& asked, const char* type);
