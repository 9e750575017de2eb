// The profile calculator: one calculator serves one job. It is given the device data
// and the measurement data of a chart (two data sets), the job's options as text
// key/value pairs, optionally a ready device model, and computes one ICC profile of
// the kind the option "ProfileType" names, which it then writes to a file.
//
// The option store keeps everything a calculation records for the next one: defaults
// read with storeDefault, "ProfilingTime", black-point and test results. Its whole
// content travels with the profile in the private 'Info' tag.
//
// Options read from outside data (a profile's 'Info' tag, a reference profile's
// stored settings) pass IsImportableOption: only separation and profiler settings get
// through, never a key naming a file, nothing that embeds or installs anything, no
// test result and no description. "MntrID" installs a written monitor profile as a
// display's profile only when the caller set it through SetOption.
#pragma once

#include "Kaleidon/QuillPromises.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

#include <set>
#include <string>

class KvChannelOrderTrafo;
class KvColorSeparationBase;
class KvError;
class KvFileSpec;
class KvICCProfilePrtr;
class KvMergeInk2ColorTrafo;
class KvMultiColorGeneration;
class KvProgress;
class KvTrafo;
class KvVector;
struct KvVectorDataSet;
struct QuillInkLimitParts;

class QuillProfiler
{
public:
    QuillProfiler();
    virtual ~QuillProfiler();
    QuillProfiler(const QuillProfiler&) = delete;
    QuillProfiler& operator=(const QuillProfiler&) = delete;

    // --- Calculation ---------------------------------------------------------------
    // Reads the option data, dispatches on "ProfileType" (default "Printer", stored;
    // ASCII case ignored) to the profile kind's slot, then applies the manipulations,
    // records "ProfilingTime" ("%.2f" seconds) and writes the 'Info' tag. An unknown
    // type: error 3 before anything is computed. progress may be null.
    virtual void CalcProfile(KvProgress* progress);
    // A profile type of the calculator and what its result keeps of the options asked for
    // (QuillPromise bits, checked by CalcProfile on the final result), or why it keeps
    // none. A type whose builder reads "InkTotal" (its row of the option table) without
    // the promise refuses an "InkTotal" asked for with error 3 naming it and the reason.
    struct TypePromise
    {
        const char* type;
        unsigned promises;
        const char* none;
    };
    // The table of profile types in dispatch order.
    static const TypePromise* GetTypePromises(int& count);
    // The result profile; valid while the calculator lives, replaced by each
    // CalcProfile. Never null.
    virtual KvICCProfile* GetProfile();
    // Writes the result of the last CalcProfile. A file fileSpec of kind text receives the
    // profile's characterization text instead (a failed write is an error). Files are
    // replaced whole, so a failure keeps the earlier file.
    virtual void SaveProfile(KvFileSpec& fileSpec);
    // The data sets (device values, measured values): one row per channel, one column
    // per patch. Error 23 for more than 36 channels or a failing callback; the old
    // matrix then stays. A measured set that passes only as a display's light (a Y above
    // a surface colour's) is kept whatever "ProfileType" says when it is set: the
    // calculation holds it to its kind's range, so options and data may come in either
    // order.
    virtual void SetDCSData(int count, KvVectorDataSet* set);
    virtual void SetPCSData(int count, KvVectorDataSet* set);
    // Both sets of one chart through the two calls above, or neither: a set refused
    // leaves the device set as it was too, so that no later calculation pairs the new
    // device values with the old measurements.
    // A refused pair is recorded until the next pair is kept: a later calculation that
    // misses the data names it (DataRefusalNote).
    void SetData(int count, KvVectorDataSet* dcs, KvVectorDataSet* pcs);
    // " (the data last handed over were refused ...: <the refusal>)" while the last
    // SetData was refused, else empty: for the messages of a calculation without data.
    KvString DataRefusalNote() const;
    // A device model to use instead of one fitted to the data (null clears). The
    // calculator takes a reference of its own.
    virtual void SetDCS2PCSTrafo(KvTrafo* trafo);
    // Gates a printer model (device values to colours) over a grid of its device values
    // by the data gate's ranges for its colour type and, when asked, the paper lighter
    // than every solid; KvError 10 naming the transform (origin: where it came from, the
    // caller's KvSetProfilerTrafo when null) and the grid point otherwise. The spectra of
    // a model the calculation made (origin given) may dip below 0 by its fitting noise.
    static void CheckPrinterModel(KvTrafo* model, bool paperLighterThanSolids,
                                  const char* origin = nullptr);
    // A printer model takes device values to CIE colours or spectra: a transform the other
    // way (a profile's B2A, Lab to CMYK) would be read backwards. KvError 10 naming the
    // transform (origin as for CheckPrinterModel) and both types otherwise.
    static void CheckPrinterModelDirection(KvTrafo* model, const char* origin = nullptr);
    // Gates the transform a "DirectLink" profile is written of: both ends device or CIE
    // types a profile's header holds, and its answers over a grid of its source within the
    // data gate's ranges of its destination type; KvError 10 naming the transform and the
    // grid point otherwise.
    static void CheckDirectLinkTrafo(KvTrafo* trafo);

    // --- Profile information and standard tags -----------------------------------------
    // Copyright, description, header signatures, flags and attributes, rendering
    // intent, the public 'info' text and, on request, the data sets, from the options.
    virtual void SetStandardTags(KvICCProfile& profile);
    // The option store (with the profile's test results when "CalcProfileStatistic"
    // asks for them) as the private 'Info' tag; nothing with "SaveProfilerInfo" 0.
    virtual void SetInfoTag(KvICCProfile& profile);
    // The data sets as CGATS text: mask bits 0 and 2 ask for 'targ', bits 1 and 3 for
    // 'trg2'. Nothing for empty data or data of different patch counts; never fails.
    virtual void SetTargDataTag(KvICCProfile& profile, const KvMatrix& dcs, const KvMatrix& pcs,
                                long mask);
    // "DCSData" and "PCSData" chart texts replace the data sets; "DCSDataType" retypes
    // CMY data as RGB and four-colour data as CMYK.
    virtual void ReadOptionData();

    // --- Measurement data preparation (QuillDataSteps.cpp) ------------------------------
    // The steps of QuillDataPreparation on the store's options, each a slot of its own:
    // a calculator that replaces a step changes the chain ProcessDataOptions runs.
    virtual int GetAdaptation(const KvString& key, int defaultValue);
    virtual void ProcessBrightenerCorrection(KvMatrix& dcs, KvMatrix& pcs);
    virtual void ProcessMeasurementCorrection(KvMatrix& dcs, KvMatrix& pcs, KvProgress* progress);
    virtual void ProcessWhiteCorrection(KvMatrix& dcs, KvMatrix& pcs);
    virtual void ProcessAdaptation(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation);
    virtual void ProcessGamutCompression(KvMatrix& dcs, KvMatrix& pcs);
    // The whole chain in its fixed order, through the slots above.
    virtual void ProcessDataOptions(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation,
                                    KvProgress* progress);
    // The white target against the profiler's data, before any work.
    void CheckWhiteCorrection();

    // --- Slots of the profile kinds ----------------------------------------------------
    // Each builds its profile and leaves it in mProfile.
    virtual void CalcPrtrProfile(KvProgress* progress);
    virtual void CalcLinearizePrtrProfile(KvProgress* progress);
    virtual void CalcMixPrtrProfile(KvProgress* progress);
    virtual void CalcMntrProfile(KvProgress* progress);
    virtual void CalcAdaptationProfile(KvProgress* progress);
    virtual void CalcChromaCorrectionProfile(KvProgress* progress);
    virtual void CalcCorrectionProfile(KvProgress* progress);
    virtual void CalcDeviceLinkProfile(KvProgress* progress);
    virtual void CalcDirectLinkProfile(KvProgress* progress);
    virtual void CalcTrafoToDirectLinkProfile(KvProgress* progress);
    virtual void CalcOptDeviceLinkProfile(KvProgress* progress);
    virtual void CalcOptNamedColorProfile(KvProgress* progress);
    virtual void CalcNamedColorProfile(KvProgress* progress);
    virtual void CalcTestchartColorsProfile(KvProgress* progress);
    virtual void CalcMergeDeviceLinkProfile(KvProgress* progress);
    virtual void CalcMergeDeviceLinkProfileEx(KvProgress* progress);
    // The merged source of "MergeDeviceLink": base (may be null; referenced, not taken
    // over) for the process channels, every chart channel an ink from its measured solid
    // (or base's colour of a process primary). A new transform with one reference for
    // the caller. A channel with neither: error 9.
    virtual KvMergeInk2ColorTrafo* NewAddSpotColors2Trafo(KvTrafo* base);
    virtual void CalcInkLimitDeviceLinkProfile(KvProgress* progress);
    virtual void CalcLinearizationDeviceLinkProfile(KvProgress* progress);
    virtual void CalcInkSplitDeviceLinkProfile(KvProgress* progress);
    virtual void CalcPreviewProfile(KvProgress* progress);
    virtual void CalcColorSeparationProfile(KvProgress* progress);
    virtual void CalcEditedProfile(KvProgress* progress);
    // --- Printer profiles (QuillPrinterProfile.cpp, QuillPrinterSettings.cpp) ----------
    // The second half of the printer road: separation, gamut-mapping settings and grid
    // sizes handed to the builder, all tables built from the device model (or, without
    // one, from the prepared data), 'chad', the '4CLR' rule and the measurement tag.
    virtual void CalcPrtrTrafoTags(KvICCProfilePrtr& profile, KvProgress* progress);
    // A printer of fewer than four inks (device, its colour type) has no black point to
    // limit: an "InkMax" below 100 for one of its inks is refused (3) by name. Every
    // printer road is held to it before its work, and the table step once more for a
    // text a reference's stored settings brought.
    // A printer of four inks or more is held instead to a locked black point ("Lock")
    // that is a black (RefuseLockedBlackPointThatIsNoBlack).
    void RefuseInkMaxWithoutBlackPoint(unsigned long device);
    // A locked black point lighter on the device model than the darkest solid of cyan,
    // magenta and yellow alone (the paper among them) is refused (3) naming "InkMax".
    void RefuseLockedBlackPointThatIsNoBlack(const KvString& text);
    // --- Monitor profiles (QuillMonitorProfile.cpp) -------------------------------------
    // By "MntrMode": the display model fitted, calibrated toward the option targets or
    // those of "SrcProfile" ("Auto"), written as matrix/TRC tags (with tables for
    // "MntrFormat" 2) and video-card table; "Test" instead appends a test of
    // "SrcProfile" to a copy of it.
    virtual void CalcMntrTrafoTags(KvICCProfile& profile, KvProgress* progress);
    // Grid points of A2B0, A2B1, A2B2, B2A0, B2A1, B2A2 and the gamut tag from
    // "ProfileSize" and the "Grid..." overrides; A2B tables for the channels of type,
    // B2A and gamut for 3.
    void GetGridSizes(unsigned long type, int& a2b0, int& a2b1, int& a2b2, int& b2a0, int& b2a1,
                      int& b2a2, int& gamut);
    // The grid points of the preset of "ProfileSize" alone, without the overrides.
    void PresetGridSizes(unsigned long type, int& a2b0, int& a2b1, int& a2b2, int& b2a0, int& b2a1,
                         int& b2a2, int& gamut);
    // A promise of the tables broken (broken: the engine error 2 of its check) on table
    // ('A2B0' .. 'B2A2', built for the channels of type) while its "Grid..." override asked
    // for fewer points than the preset gives and the table has them: the option is the
    // cause, refused (3) naming it, its value, the broken promise and the preset's grid.
    // Otherwise it returns, for the caller to pass the error on.
    void RefuseGridBehindBrokenPromise(const KvICCProfile& profile, unsigned long table,
                                       unsigned long type, const KvError& broken);
    // The "Grid..." overrides a table can hold: one above 255 points is error 3. Run
    // before a calculation starts, so a wrong value costs no work.
    void CheckGridOverrides();
    // "InkTotal", "InkMax", "BlackStart" and "BlackWidth" checked against their rows of
    // the option table: otherwise error 3. A NaN limit would silently become the automatic
    // one, a start or width beyond 100 would remove all black.
    void CheckSeparationOptions();
    // A colorant table ('clrt', or 'clot' with output) for a multi-colour space: names
    // and colours from "ChannelInfo"+i ("DstChannelInfo"+i), the source profile's table,
    // or computed from the solids. Other spaces get nothing.
    void AddColorantTableTag(KvICCProfile& profile, KvICCProfile* source, KvTrafo* trafo,
                             bool output);

    // --- Black point and black generation (QuillBlackGeneration.cpp) --------------------
    // The device channel order "ChannelOrder" asks for, or null (identity, empty). The
    // caller owns it.
    virtual KvChannelOrderTrafo* NewChannelOrderTrafo();
    // The device black point and total ink from "InkMax", "InkTotal" and the black-point
    // mode, searched on the device model; records the ".Last..." options.
    virtual void GetBlackpoint(KvVector& black, double& totalInk, int defaultMode,
                               KvChannelOrderTrafo* order);
    // The device model the black-point search works on (the caller holds one reference),
    // or null; deviceType (may be null) receives its device type.
    virtual KvTrafo* GetDCS2PCSSeparationTrafo(long method, KvChannelOrderTrafo* order,
                                               unsigned long* deviceType);
    // The black generation "BlackGeneration" asks for (the caller owns it), or null.
    KvColorSeparationBase* NewSeparation(KvVector& black, double& totalInk, int defaultMode,
                                         KvChannelOrderTrafo* order);
    // The multi-colour generation "MultiColorGeneration" asks for (the caller owns it),
    // or null.
    KvMultiColorGeneration* NewMCSeparation(const KvString& defaultValue);

    // The optional edits of the finished result profile the options ask for.
    virtual void ApplyProfileManipulations();
    // Takes the black generation of a printer profile ('prtr', four or more channels)
    // over into the options the flags select (0: all): bit 0 "BlackGeneration", 1
    // "BlackStart", 2 "BlackWidth", 3 "InkMax", 4 "InkTotal". A profile made by this
    // engine gives its recorded settings (a value the import allow-list refuses becomes
    // the empty text); any other is estimated from its own tables. Every value is worked
    // out before the first is written: a failure leaves the store as it was and reaches
    // the caller. Other profiles change nothing.
    virtual void ImportProfileSeparation(KvICCProfile& profile, long flags);
    // The best-match report of "CalcBestMatch": per device channel the reference
    // profile's solid, the printed one and the Yule-Nielsen amount (50 to 150 percent)
    // that comes closest, as tab-separated lines under a header. Never throws: a
    // failure gives "Error = " and the error's name ("Error" for other exceptions).
    virtual KvString CalcBestMatch();
    // Mixed printer profiles (QuillLinearizedPrinter.cpp): the solid of every device
    // channel into the mixed-ink model, in channel order: the prepared measurement of a
    // patch within 0.1 of the solid, else the base transform's prediction (channels it
    // covers), else error 9. Then the model is initialised with the prepared data. The
    // paper is the base's white when a base is given. No model: error 3.
    virtual void AddExtraColors(KvMergeInk2ColorTrafo* model, KvTrafo* base);
    // Whether the tables take the inks from the chart itself, whatever model is set (the
    // mix profiler): a calculation without device and measured sets is refused before any
    // work then.
    virtual bool TakesInksFromChart() const { return false; }
    // The base whose inks the chart's first channels hold (null: none set, or none).
    virtual const KvTrafo* ChartInkBase() const { return nullptr; }
    // Data of fewer channels than the base's inks, which the mixed inks are laid over:
    // KvError 3, before any work and where the model is built.
    void RefuseDataWithoutBaseInks(unsigned long baseType, int baseChannels) const;
    // A channel past the base's (baseChannels; 0: no base) whose solid no patch of the
    // prepared data holds: error 9, as AddExtraColors answers it, but before any work.
    void RefuseInksWithoutSolid(int baseChannels);

    // --- Option store ------------------------------------------------------------------
    // Stores the value under the key (old keys replaced by their successors) and
    // answers 0 for a known key and value, 3 (ArgErr) otherwise; stored in either case,
    // except under the reserved name "_DBInfo", which is never stored. A value its
    // declared row refuses is answered 3 with a message naming the key and its range.
    // fromCaller: a caller's setting (the C interface), whose refusal of a key no step
    // reads, or of a value of no black generation, records why as the last error; the
    // engine's own settings (results such as "ProfilingTime") record nothing.
    long SetOption(const KvString& key, const KvString& value, bool fromCaller = false);
    // The option's text; a missing or empty option gives the default, which with
    // storeDefault is recorded when the entry is missing (never under "_DBInfo"). Empty
    // "DLOptimizationMode", "OptimizationMode" and "DLOptimizationLimit" fall back to their
    // successors.
    KvString GetOption(const KvString& key, const KvString& defaultValue, bool storeDefault);
    // Merges the options of an options file (data base text) or, for an ICC profile,
    // those of its 'Info' tag that IsImportableOption lets through, plus "SrcType" and
    // "DstType". No import changes "MntrID". An empty file name does nothing; a read
    // failure, and a profile whose separation cannot be taken over
    // (ImportProfileSeparation), leave the store as it was and reach the caller.
    void ImportOptions(KvFileSpec& fileSpec);
    // Every stored option checked against its declared row (KvOptionTable), imported
    // ones included: the first value a row refuses is error 3 naming the key and its
    // range. CalcProfile runs it before any work.
    void CheckOptions() const;
    // The refusals of the kind to be calculated that need only its options, its profiles'
    // headers and the data's colour type, run by CalcProfile after CheckOptions and before
    // any work. Each road keeps its own check where its work reads the values.
    void CheckKindOptions(const KvString& type);
    // The role each profile option plays in the kind, read from the profiles before any
    // work with the codes the builders give: an abstract step of colours into colours, a
    // follow-up or merged link of the destination's device values, an optimised link from
    // the source's device values to the destination's (QuillDeviceLink.cpp).
    void CheckOptionProfileRoles(const KvString& type);
    // "Src2DstProfile" of an optimised link: a device link from the source's device values
    // to the destination's; KvError 10 (a link of other devices) or 36 (no link) otherwise.
    static void RefuseOptimisedLinkOfOtherDevices(const KvTrafo& link, unsigned long srcDevice,
                                                  unsigned long dstDevice);
    void RefuseLinearizationLinkLimits();
    void RefuseMergeLinkExceptions();
    // "OptimizeColors": a source without named colours, or a destination of another
    // channel count than their device values, refused before any work.
    void RefuseOptimizeColorsSource();
    // The data sets a road cannot work without: refused before any work, naming the kind,
    // the sets and their patch counts.
    void RefuseMissingData(const KvString& type);
    // The source profile a display mode reads ("Auto", "Test"; file: the option's text),
    // the targets the mode keeps and the measurements it needs.
    static void RefuseMonitorSource(const KvICCProfile& source, const KvString& mode,
                                    const KvString& file);
    void RefuseMonitorTargets(const KvString& mode);
    void CheckMonitorOptions();
    // The correction's matrix from its options, every check of them included.
    KvMatrix CorrectionMatrix(bool storeDefaults);
    // An option read as the value its row declares; a value the row refuses is error 3
    // naming the key and its range. Unset with an empty default, a number reads as 0.
    long GetIntegerOption(const char* key, const KvString& defaultValue, bool storeDefault);
    double GetNumberOption(const char* key, const KvString& defaultValue, bool storeDefault);
    KvVector GetNumbersOption(const char* key, const KvString& defaultValue, bool storeDefault);
    // The top each of channels output channels of a link promises after the clip options
    // asked for (QuillClippedTopOf), with the channel limits the link keeps.
    QuillClippedTop ClippedTop(const KvVector& limits, int channels);
    // An ink-limit link's limiter with the limits kept, checked against its options.
    void InkLimitLinkParts(QuillInkLimitParts& parts);
    // The rendering intent option, or defaultIntent when it is not set.
    int GetRendering(int defaultIntent);

    bool HasOption(const KvString& key) const;
    // Whether "MntrID" was given by the caller through SetOption.
    bool MntrIDSetByCaller() const { return mMntrIDSetByCaller; }
    // Removes the option's entry (nothing when there is none).
    void RemoveOption(const KvString& key);

    // --- Option profiles (QuillOptionProfiles.cpp) --------------------------------------
    // An option naming a profile holds a file path, a chart file path, or one of the
    // markers "KvICCProfileRef" (a handle given here), "MonitorProfile" (the system
    // profile of display "MntrID") and "ProfileData" (chart text in the companion option,
    // the key followed by "Data"). Only what the caller set names a file: profile keys
    // never come in from imported data.
    //
    // Holds the handle (one reference; null allowed) under one of the eight profile keys
    // and sets the key's option to "KvICCProfileRef". Another key: 3 (ArgErr, recorded
    // as the last error, not thrown) and nothing stored; else 0.
    long SetOptionProfile(const KvString& key, KvICCProfile* profile);
    // The profile the option names, with one reference for the caller; null for an
    // empty option, a marker without a handle or a file that is not an ICC profile. A
    // profile file is looked for as named, then by its name in the computer's and the
    // user's profile folders: found nowhere, error 12 (FileNotOpen). A folder, device,
    // pipe or socket is error 12 and a file larger than kMaxOptionProfileBytes error 19
    // (FormatErr), both before anything is read. Never cached. A link, abstract or named-colour
    // profile where the option stands for a device's colours (OptionProfileIsColours; see
    // GetOptionProfile's source): error 36 naming the option and the class.
    virtual KvICCProfile* GetOptionProfile(const KvString& key);
    // A new device-to-PCS transform (the caller's) of the profile or chart the option
    // names, or null for an option without a name. A profile gives its transform of
    // intent and grid; chart data (a chart file or "ProfileData") a fitted device model
    // of the data rendered by the intent (absolute 3: as measured), baked into a link
    // unless grid is -3. Chart data without device values and measurements: error 19.
    virtual KvTrafo* GetOptionProfileTrafo(const KvString& key, int intent, int grid);
    // Whether two options name the same profile: equal texts (two unset options
    // included; "ProfileData" also needs equal chart texts), the same handle for
    // "SrcProfile" and "DstProfile" both set by handle, the same file by its resolved
    // path, or equal non-zero profile IDs. Equal names alone never make two profiles the
    // same. Never fails.
    virtual bool SameProfile(const KvString& key1, const KvString& key2);

    // The largest profile file an option may name.
    static constexpr long long kMaxOptionProfileBytes = 256ll * 1024 * 1024;
    // The store itself: direct access for the test results and the options export.
    KvDataBase* GetOptions() { return &mOptions; }

    // Whether an option read from outside data (a profile's stored settings) may enter
    // the store: separation and profiler settings only.
    static bool IsImportableOption(const KvString& key, const KvString& value);
    // Keeps of db only the top-level entries IsImportableOption lets through, without
    // nested data bases; a key given more than once keeps its last value.
    static void FilterImportedOptions(KvDataBase& db);

protected:
    // Embeds the profile file the caller named as 'PSRC': only a plain file that is an
    // ICC profile of the size its header gives; anything else is skipped with a message
    // on the error channel.
    void EmbedProfile(KvICCProfile& profile, const KvString& path);
    // The handle field of one of the eight profile keys, null for another key.
    KvICCProfile** ProfileField(const KvString& key);
    // Whether the profile an option names stands for a device's colours in the kind being
    // calculated (so that no device link may stand there).
    bool OptionProfileIsColours(const KvString& key);
    // GetOptionProfile without the check of its role.
    KvICCProfile* ReadOptionProfile(const KvString& key);
    // The colour type of the device side of the profile an option names, from its header
    // alone; 0 when none is named or it cannot be read (its reader reports that).
    unsigned long OptionProfileDeviceSpace(const KvString& key);
    // Whether the option's profile was handed over as a handle (KvSetOptionProfile).
    bool OptionProfileIsHandle(const KvString& key);

    KvICCProfile mProfile; // the result profile
    KvMatrix mDCSData;     // device data, one column per patch
    KvMatrix mPCSData;     // measurement data, same column order
    // The colour type the measurements were handed over in (the data set's, or the chart's
    // of "PCSData"): what was measured, whatever road later converts the values.
    unsigned long mPCSDataKind = 0;
    // The refusal of the last SetData, empty once a pair was kept.
    KvString mDataRefusal;
    KvTrafo* mDCS2PCSTrafo = nullptr;
    // Where the model came from, as a refusal names it: the caller's transform, or a
    // model the calculation made of an option's profile (UseModelOf).
    KvString mModelOrigin;
    // Keeps a model the calculation made of the profile of an option as its device model,
    // named after that option.
    void UseModelOf(KvTrafo* model, const char* option);
    KvICCProfile* mSrcProfile = nullptr;
    KvICCProfile* mDstProfile = nullptr;
    KvICCProfile* mRefProfile = nullptr;
    KvICCProfile* mAbstProfile = nullptr;
    KvICCProfile* mSrc2DstProfile = nullptr;
    KvICCProfile* mDst2DstProfile = nullptr;
    KvICCProfile* mDLMergeProfile = nullptr;
    KvICCProfile* mRefGamutProfile = nullptr;
    KvDataBase mOptions; // the option store
    // "MntrID" was given by the caller through SetOption (imported values never act).
    bool mMntrIDSetByCaller = false;
    // "RefGamutProfile" was named by the caller (SetOption or an options file), never
    // by data imported from a profile: only then is its file embedded.
    bool mRefGamutSetByCaller = false;
    // "InkTotalMinimum" holds the caller's own value (SetOption), not the default a
    // calculation stored or a value an imported file brought: only the caller's is held
    // to the total ink (CheckOptions); the search holds any other to the total itself.
    bool mInkTotalMinimumSetByCaller = false;
    // "InkTotal" holds a value the caller gave (SetOption or an options file); else a
    // stored value is the default a builder stored, of the type in mInkTotalStoredBy
    // (empty: not known). Only the caller's value, or the type's own default, is asked for.
    bool mInkTotalSetByCaller = false;
    KvString mInkTotalStoredBy;
    // The keys whose stored value the caller set itself (SetOption), not a default a
    // builder stored or a value imported from a profile or an options file (a preset,
    // which may hold the rows of every kind). A row the kind never reads is refused only
    // when the caller set it.
    std::set<std::string> mCallerKeys;
    // The total ink the running calculation was asked for (negative: none), read before its
    // builder stores defaults; mAskedKnown while CalcProfile runs a builder.
    double mAskedInkTotal = -1.0;
    bool mAskedKnown = false;
    // While a printer calculation builds its black generation: the progress that the
    // fits of its device models report through (null otherwise).
    KvProgress* mModelFitProgress = nullptr;
    // The source colours the running calculation's link leaves outside its total ink (its
    // builder says, as it hands its exception colours over): the final result is held to
    // the total where this covers it.
    QuillLinkCoverage mLinkCoverage;

public:
    // The positive total ink the caller asked the running calculation to keep, else -1: a
    // default an earlier calculation of another kind stored is no request. Builders hold
    // their result to this, never to the stored "InkTotal" itself.
    double AskedInkTotal();
};

// An ink-limit link before its table: its channel limits, total, working type and the
// limiter that keeps them.
struct QuillInkLimitParts
{
    KvVector limits;
    double total = 0.0;
    unsigned long type = 0;
    KvSmartPtr<KvColorTrafo> kept;
};

// Lab colours of count named device values that have none: the least Lab codes, the
// named-colour tag's form of "no colour" (never colours computed from the device values).
KvMatrix KvNoNamedColours(int count);
