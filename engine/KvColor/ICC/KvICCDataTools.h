// Profiling information a profile carries beside its colour transforms: the
// measurement data it was made from ('targ', 'trg2', 'DevD', 'CIED', 'CxF '), the
// profiler's settings data base ('Info'), colorant table entries and names, a grey tone
// curve ('kTRC'), the file name a profile is saved under, the intent a LUT tag belongs
// to, and the white-point transform of an absolute join of two profiles. Free
// functions without state; each works on the profile it is given.
#pragma once

#include "KvColor/ICC/KvICCTag.h"
#include "KvIO/KvFileSpec.h"

class InkColorSpace;
class KvDataBase;
class KvICCProfile;
class KvMatrix;
class KvString;
class KvTrafo;
class KvVector;

// Side flags of GetProfilingData, or-ed.
enum
{
    kKvProfilingSecondTarget = 1, // take 'trg2' when the profile has it
    kKvProfilingMeasured = 2,     // the measured (CIE) side instead of the device side
    kKvProfilingCxFFallback = 4,  // without any CGATS tag, the profile's CxF data
};

// Largest CxF text a compressed 'ZXML' element may inflate to; more is error 19.
constexpr long kKvMaxCxFTextBytes = 32L * 1024 * 1024;
// Longest profile file name GetSaveICCProfileSpec accepts, in bytes.
constexpr long kKvMaxProfileFileName = 255;

// 'A2B0'/'B2A0' give 0 (perceptual), 'A2B2'/'B2A2' 2 (saturation), everything else 1.
int KvICCSignatureToRendering(icTagSignature sig);

// The device values (or with kKvProfilingMeasured the measurements) the profile was
// made from: one row per channel, one column per patch; empty when nothing is found.
// Device and measured sides come from the same tag, so their columns pair up. Errors
// of the CGATS reader reach the caller. info, when given, receives the keywords. With
// kKvProfilingCxFFallback and no CGATS tag, the matrices of the profile's CxF data
// (first measurement condition) serve; CxF data that cannot be read gives none.
KvMatrix GetProfilingData(const KvICCProfile& profile, long side, KvDataBase* info);

// Both sides of the profiling data, paired patch by patch: device gets the device
// values and measured the measurements (side without kKvProfilingMeasured). Where the two
// come from the tags 'DevD' and 'CIED', patches that disagree in number are error 19,
// and the measurements are put into the device values' order by SAMPLE_ID when both tags
// carry them (by position only when neither does, or the lists are the same); IDs that
// do not pair (one missing on a side, one named twice, one side without IDs) are error
// 19. The per-patch entries stored in info then follow the device values' order.
void GetProfilingDataPair(const KvICCProfile& profile, long side, KvDataBase* info,
                          KvMatrix& device, KvMatrix& measured);

// The CxF XML text of the 'CxF ' tag, inflated when its type is 'ZXML'; empty without
// the tag. A broken stream, or one that inflates beyond kKvMaxCxFTextBytes: error 19.
KvString GetProfilingCxFDataStr(const KvICCProfile& profile);

// The settings data base of the 'Info' tag (empty without one), scrambled or plain;
// wasScrambled, when given, tells which.
KvDataBase KvGetProfileInfoDB(const KvICCProfile& profile, bool* wasScrambled);
// Stores the data base's text as the 'Info' text tag, scrambled when asked.
void KvSetProfileInfoDB(KvICCProfile& profile, const KvDataBase& db, bool scramble);

// Colorant entries of 'clrt' (or of 'clot' for the output side of a device link).
// An index out of range or a missing table never raises: getters give an empty
// vector or text, setters do nothing. Without a table the getters answer the primary
// colour and channel name of the device space.
KvVector KvGetColorant(const KvICCProfile& profile, int index, bool outputSide);
void KvSetColorant(KvICCProfile& profile, int index, const KvVector& colour, bool outputSide);
// The entries of the colorant table of that side, or -1 when the profile has none (the
// output side of a profile other than a device link has none).
int KvGetColorantCount(const KvICCProfile& profile, bool outputSide);
KvString KvGetColorantName(const KvICCProfile& profile, int index, bool outputSide, int nameStyle);
void KvSetColorantName(KvICCProfile& profile, int index, const KvString& name, bool outputSide);

// The inks of the profile's device space (the output space of a device link with
// outputSide): the CMYK and RGB presets, one "Black" for grey, the colorant table's
// names in table order for a multi-colour space (none without a table). Any other
// space: no inks, or error 10 when strict.
InkColorSpace KvGetInkColorSpace(const KvICCProfile& profile, bool outputSide, bool strict);

// Stores the 256-entry grey tone curve of deviceToPCS (the profile's own device-to-PCS
// tag transform of rendering code 14 when null; nothing happens when the profile has
// none) as 'kTRC'.
void KvCalcProfilekTRC(KvICCProfile& profile, KvTrafo* deviceToPCS);

// Where a profile of this name is saved: folder 0 and 1 put it into the system profile
// folder when that file is writable, else into the user's; any other folder value puts
// it there. The name must be a plain file name (no folder part, not "." or "..", no
// control characters, at most kKvMaxProfileFileName bytes), else error 3. A target
// that is not writable: error 18. exists, when given, tells whether the file exists.
KvFileSpec GetSaveICCProfileSpec(const KvString& name, KvFolderType folder, bool* exists);

// The white-point scaling between two profiles joined with rendering code 19: the
// source white (XYZ) scaled onto the destination. A destination of class 'scnr', 'abst'
// and the like takes the source white times the smallest per-component ratio of the
// destination white to it. Null for any other intent and unless both PCS are CIE
// spaces. For a printer or monitor destination the source white is scaled along its
// own ray up to where the destination's absolute device values leave the device range
// (a margin of 2 % of the range for a monitor, 1/255 for a printer). A source white
// with a component at or below 0: error 31. The transform is the caller's.
KvTrafo* CalcSrcToDstPCS(KvICCProfile& source, KvICCProfile& destination, int intent);
