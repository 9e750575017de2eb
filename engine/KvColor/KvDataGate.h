// The one gate for colour data that enters the engine: a data set handed over by a
// caller (the C interface's data setters, the linearization and link calls, the
// correction session) or read from a chart file is checked against its colour type and
// its role before any work is done on it.
#pragma once

#include <vector>

class KvMatrix;
class KvString;
class KvVector;

// What a data set stands for in the call that receives it.
enum class KvDataRole
{
    Device,   // device values: the type must be a device type ('CMYK', 'RGB ', 'mc..')
    Measured, // measurements: the type must be a CIE, spectral or density type
    Light,    // measurements of emitted light (a display's colours): as Measured, but XYZ
              // and the Y of Yxy and Yu'v' are luminances in cd/m2, bounded by
              // kKvMaxDisplayLuminance instead of the lightness margin of a surface colour
    ByType,   // a chart's matrix: device or measured as its type says
};

// Lightness above 100 that a measurement may reach: paper with optical brighteners
// measured without a UV cut reads a little above the perfect diffuser (L* up to 110,
// Y up to 128.2).
constexpr double kKvLightnessMargin = 10.0;

// Luminance (cd/m2) a display's light may reach: the brightest displays and signs show
// some thousands of cd/m2, the high-dynamic-range formats code up to 10,000. Display
// measurements in absolute units (a white of 80 to 1000 cd/m2) stay well below it; the
// same values scaled by 1000 or read as 0..65535 do not. Set as Light, X and Z keep the
// same multiple of the D50 white's as a surface colour's do.
constexpr double kKvMaxDisplayLuminance = 10000.0;

// Checks every patch of data against its colour type and role:
// - the type is a known type of as many channels as the set has rows, of the role's
//   kind (a device set typed 'Lab ' or a measured set typed 'CMYK' is refused);
// - every value is a finite number;
// - device values lie within their type's range (`KvColorType::GetValueRange`; CMYK
//   0..100, RGB 0..255), so negated or 0..255-scaled ink values are refused;
// - measurements: L* (and J) within 0..100 + kKvLightnessMargin, XYZ and Y of Yxy
//   not negative and Y within the lightness margin, a* and b* (and a, b of CAM) within
//   +-200, u* and v* within +-250, chroma within 0..200 (CIELUV 250), hue within 0..360,
//   X and Z within twice the D50 white's at the lightness margin, chromaticities x, y,
//   u', v' within 0..1 with x + y at most 1, spectra not negative, densities within
//   0..10, colour temperatures within 1000..30000 K (the reasons beside the constants);
//   chromaticity types (Yxy, Yu'v', and Luv and LChu, u' and v' scaled by L*) give X
//   and Z within the limits of XYZ (Z not negative);
// - emitted light (role Light): as measurements, with Y (XYZ, Yxy, Yu'v') within 0 to
//   kKvMaxDisplayLuminance and X and Z within twice the D50 white's at that Y.
// A refusal is KvError 10 whose message names the set, the patch (from 1) and the
// field (the CGATS field name of the channel, "LAB_L", as the chart readers name it)
// with the value and the range. set names
// the data set in the message ("KvSetProfilerData: device set"). fields, when given,
// are the channels' field names as the file being read spells them (PC4_1, 1CLR_1,
// SPECTRAL_NM450), one a channel; an empty or missing one is named as above.
// readScale is the factor a reader read the file's values at (0.01 for a spectrum written
// in percent): a refusal then quotes the value as written, its range on the written
// scale, and the value read.
void KvCheckDataSet(const KvMatrix& data, KvDataRole role, const char* set,
                    const std::vector<KvString>* fields = nullptr, double readScale = 1.0);

// While one is alive on a thread (and quiet), the refusals of the checks above on that
// thread are built untraced (KvError::kNoTrace); they are still thrown and recorded. For
// a caller that tries a set against one role and falls back to another: a refusal it
// then does not raise leaves no error line. One it raises after all it builds anew.
class KvQuietDataGate
{
public:
    explicit KvQuietDataGate(bool quiet = true);
    ~KvQuietDataGate();
    KvQuietDataGate(const KvQuietDataGate&) = delete;
    KvQuietDataGate& operator=(const KvQuietDataGate&) = delete;

private:
    bool fWasQuiet;
};

// Where a step builds on measured prints (a printer's chart, printed ramps, the
// correction session, a link's measurements): the measured set is a print's colour, not
// the light of a source. Emission spectra ('emis') are refused with error 10 naming set;
// other types pass (KvCheckDataSet checks them).
void KvCheckPrintMeasurements(const KvMatrix& measured, const char* set);

// Where a chart's measurements stand beside its device values (a chart fitted as a
// device, a link's measured print): emission spectra measure a display's light, so they
// pass beside display values (RGB, HSV, HLS) only; beside ink values they are refused
// with error 10 naming set, as KvCheckPrintMeasurements does.
void KvCheckLightBesideDisplay(const KvMatrix& device, const KvMatrix& measured, const char* set);

// Where a colour stands for an ink (a colorant's colour): the colour of its print, as
// colorimetry or a remission spectrum. Densities (no colour), emission spectra (a light)
// and transmission spectra (a film) are refused with error 10 naming set; other types
// pass (KvCheckDataSet checks them).
void KvCheckInkColour(const KvMatrix& colour, const char* set);

// The role a colour type gives its data in a chart: Device for device types, Measured
// otherwise.
KvDataRole KvDataRoleOfType(unsigned long type);

// The paper and solid checks below read a polar device type (HSV, HLS) as RGB, so its
// paper is white (HSV: S 0, V at its maximum; HLS: L at its maximum), not "every
// channel at its maximum".
//
// Where a step relies on it: the paper (device value 0 in every channel) lighter than
// every solid (one channel at its maximum, the others 0), and a paper at all: at least
// kKvLeastWhiteAboveBlack L* (a colour's lightness; densities pass). device and measured are
// the two sets of one chart (measured: a set KvCheckDataSet accepts as Measured, of a
// type with lightness or Y); a chart without a paper patch passes. Error 10 naming
// set, the paper and the solid's patch otherwise.
void KvCheckPaperLighterThanSolids(const KvMatrix& device, const KvMatrix& measured,
                                   const char* set);

// Where a step relies on a paper (a printer profile is anchored to it): the device set
// holds a paper patch (no ink in any channel; RGB every channel at its maximum) and at
// least one patch of some ink (unless inked is false: a step that moves the paper alone).
// Error 10 naming set otherwise.
void KvCheckDeviceSetHasPaper(const KvMatrix& device, const char* set, bool inked = true);

// Lightness a ramp may gain from one ink step to a stronger one before it counts as
// lightening: measurement noise and the unevenness of a print (about 0.5 L* between two
// readings of one patch) stay below it; in density, 0.03.
constexpr double kKvRampTolerance = 1.0;
constexpr double kKvRampDensityTolerance = 0.03;

// Where a step relies on it (a linearization): every ramp of one ink over the paper
// (patches with one channel inked, the others at none; the paper starts each ramp)
// darkens as its ink increases: no patch is lighter than a patch of less of the same ink
// by more than kKvRampTolerance L* (Y is compared as L*; densities as their largest
// channel, which must not fall by more than kKvRampDensityTolerance). Measured types
// without a lightness or density pass. Error 10 naming set, the patch and the field
// otherwise.
void KvCheckRampsDarken(const KvMatrix& device, const KvMatrix& measured, const char* set);

// Where a step balances greys of a chart (the grey-balance aims of the tone value
// correction): the chart holds a grey to balance, a patch that mixes the first three inks
// (C, M and Y), each more than kKvGreyInk of its range. The paper and single-ink ramps say
// nothing of how the inks balance: curves fitted to a model's guess beyond them miss any
// grey aim. Error 10 naming set otherwise; an ink type of fewer than three channels is
// refused first (KvCheckGreyInks). Types other than inks pass. inks names the channels of
// cyan, magenta and yellow where they are not the first three.
constexpr double kKvGreyInk = 0.01;
// A grey is balanced in cyan, magenta and yellow: an ink type of one or two channels
// ('GRAY', '1CLR', '2CLR') has none to balance, and the grey search would read channels it
// lacks. Error 10 naming set and the ink count; other types pass.
void KvCheckGreyInks(unsigned long type, const char* set);
void KvCheckGreyToBalance(const KvMatrix& device, const char* set,
                          const std::vector<int>& inks = {});

// Where a step builds a device's tables from a chart (a printer's tables, a device link
// fitted to a chart) every device channel takes more than one value: a channel that never
// varies (C at 0 in every patch) leaves its ink to the model's guess, which prints it as
// paper. Error 10 naming set and the channels otherwise. With only, the channels whose
// entry is true are checked (a step that acts on some inks alone).
void KvCheckChannelsVary(const KvMatrix& device, const char* set,
                         const std::vector<bool>* only = nullptr);

// Where a step relies on device values given in their type's units (inks 0 to 100 %, RGB 0
// to 255): a device set whose every value lies within 1 % of its range above the low end is
// values written as fractions of 1, and is refused (10 naming set); HSV and HLS are read as
// their RGB. Other types pass.
void KvCheckInksNotFractions(const KvMatrix& device, const char* set);

// Where a step relies on a chart's patches differing in their device values (smoothing and
// correcting along the device values): a device set of two patches or more whose every
// patch has the same device values is refused (10 naming set and the fields with their
// values). Other types pass.
void KvCheckDeviceValuesDiffer(const KvMatrix& device, const char* set);

// Where a step predicts colours asked for from a chart's measurements (a rescale to a
// reference layout): every channel of every patch asked for lies within the least and the
// most the chart prints of it, give or take a tenth of its range; beyond it the colour is
// a guess past every measurement (a chart of inks up to 50 % asked for 100/100/100/100 gives
// L* below 0). So does every patch's total of the channels (inks summed over their least,
// lights under their most) within the most one patch of the chart prints, give or take a
// tenth of a channel's range: a chart of single-ink ramps asked for 100/100/100/100 gives
// L* 0.03, a guess past every overprint. Error 10 naming askedSet, the patch (from 1), the
// field or the fields with their values and chartSet otherwise. Sets of other heights than
// the chart's pass; the total is not taken for one channel or a polar type.
void KvCheckWithinChartInks(const KvMatrix& chart, const char* chartSet, const KvMatrix& asked,
                            const char* askedSet);

// Where a step characterises a device from a chart (a printer's tables, a device link
// fitted to a chart) every channel that varies is printed nearly alone somewhere: a patch
// that prints at least a tenth of its range, and no less than the most of it any patch of
// the chart prints less a tenth of its range, with every other channel at most a fifth of it
// (a trace of an ink alone measures as the paper, and a tint alone among solid greys
// leaves the model to carry the ink up to the solid along the greys; C, M and Y printed only as
// greys, the same or balanced along a curve, with or without a grey nudged by a percent,
// cannot tell cyan from magenta or yellow, and the model gives a grey for each). Where a
// step follows each ink's ramp (linearization and grey-balance curves), ramps is true and
// every channel has a tint of 10 to 90 % of its range with the others at none (paper and
// solid are the ends every curve pins, and a tint next to either prints as it). A set
// whose every value is at most 1 % of its range is values written as fractions of 1, and
// refused as such (KvCheckInksNotFractions). Error 10
// naming set and the channels (with the most of each printed nearly alone and in the
// chart) otherwise.
void KvCheckChannelsVaryApart(const KvMatrix& device, const char* set, bool ramps);

// Where a chart stands for a device as a profile would (a chart file given for a link's
// source or destination, a chart given where a profile option is expected) and a model
// fitted to it characterises the device: the chart's device set passes KvCheckDataSet as
// device values and its measured set as measurements, the measurements give colours
// (KvCheckColorimetricMeasurements, no densities), every channel varies and is printed nearly alone
// (KvCheckChannelsVary, KvCheckChannelsVaryApart), and the chart holds a paper lighter than every
// solid (KvCheckDeviceSetHasPaper, KvCheckPaperLighterThanSolids). set names the chart; the refusal
// (10) names it followed by ": device set" or ": measured set".
void KvCheckChartCharacterisesDevice(const KvMatrix& device, const KvMatrix& measured,
                                     const char* set);

// Where a step compares two measured sets with each other (a print and the reference
// print it is to match): both colorimetry (CIE and spectral types, compared as Lab) or
// both densities of one type. Error 10 naming both sets and their types otherwise.
void KvCheckComparableMeasurements(const KvMatrix& first, const char* firstSet,
                                   const KvMatrix& second, const char* secondSet);

// Where a step builds colours from measurements (a printer's tables, a device link fitted
// to a print): densities give no colour. Error 10 naming set for a density type.
void KvCheckColorimetricMeasurements(const KvMatrix& measured, const char* set);

// Where a step moves the paper to a white target and keeps the black where it was
// measured, every tone of the data ends between the two. A target less than this many L*
// above the black leaves the tones of a chart's ramps (about 20 steps from paper to
// solid) closer than two readings of one patch differ (about 1 L*, kKvRampTolerance): no
// target anybody means; at or below the black it turns the tones over.
constexpr double kKvLeastWhiteAboveBlack = 20.0;

// True when a white target (any CIE type) for data of the given black and paper (any CIE
// types) keeps their tones apart: it lies at least kKvLeastWhiteAboveBlack L* above the
// black, or it is no darker than the paper (in Y), so that data whose own paper lies
// closer to its black keep or widen their range.
bool KvWhiteTargetKeepsTones(const KvVector& black, const KvVector& paper, const KvVector& target);

// The whites the engine takes (a paper white to rescale to, a reference white, a display
// white, the colour of a light): a chromaticity near the black-body whites, within
// kKvWhiteMostDuv in CIE 1960 u, v of the Planckian locus between kKvWhiteLeastKelvin and
// kKvWhiteMostKelvin. The daylights, the lamps of the F series and paper whites from
// yellowish newsprint to papers with optical brighteners lie within 0.015; "XYZ 1 100 1" is
// a green no light has (a paper rescaled to it reads Lab 100 -391 154), Lab 96 40 -50 a
// violet 0.04 below the locus, and the red of a display lies by the locus only below 1500 K.
constexpr double kKvWhiteMostDuv = 0.02;
constexpr double kKvWhiteLeastKelvin = 1500.0;
constexpr double kKvWhiteMostKelvin = 25000.0;

// True when colour (any CIE type: XYZ, Lab, an emission, ...) is a white: finite, X, Y
// and Z above 0, a luminance Y of at least leastY (XYZ on the scale of 100) and a
// chromaticity near the black-body whites as above; a colour temperature ('kelv') also
// lies within kKvWhiteLeastKelvin to kKvWhiteMostKelvin. Anything that does not convert to
// XYZ is no white.
bool KvIsWhite(const KvVector& colour, double leastY = 0.0);
// The same for the chromaticity x, y of a colour whose luminance is checked elsewhere.
bool KvIsWhiteChromaticity(double x, double y);
// The whites' bound as message text ("a chromaticity within 0.02 in u, v of the black-body
// whites from 1500 K to 25000 K").
const char* KvWhiteWindowText();
// A white to correct a chart's paper to: a white (KvIsWhite) whose Lab values lie within
// the Lab range, with an L* above 0 (a white of L* 0 or beyond the range has no paper to
// map to). The correction session's setting and its white step ask the same.
bool KvIsPaperWhiteAim(const KvVector& colour);
