/* The exported C interface of the colour engine vtProfiler.
 *
 * Plain functions with C linkage over opaque handles. This header is valid C99 and
 * C++ and needs nothing else: include it from a C or a C++ caller and link the engine
 * library (or resolve the functions by name at run time).
 *
 * Conventions shared by every function:
 * - Result codes are `long` numbers of the engine's error table; 0 is success. The
 *   codes this interface answers itself: 3 ArgErr (a required handle, pointer, file
 *   fileSpec or buffer is null; an unknown key), 6 BufferTooSmall (a text or a profile
 *   does not fit the caller's buffer), 9 NotFound, 10 WrongDataType, 23 DimMismatch
 *   (a data set of more than 36 channels or a failing data-set callback), 45 TrafoErr,
 *   56 Cancel (what a progress callback returns to stop the work). Any other code is
 *   passed through from the engine. 1 UndefProc answers a function that a plug-in
 *   library lacks ("not available").
 * - No exception ever leaves a function of this interface: every failure becomes a
 *   code (4 MemFullErr for exhausted memory, 2 UnexpectedErr for anything else), a
 *   null handle for the creating functions, or nothing for functions without a result.
 * - The caller owns each handle from its creating call (KvNew...Ref) to the matching
 *   freeing call (KvFree...Ref); every freeing function ignores null, a handle freed
 *   before and a handle of another kind. Every function checks the kind of the handles
 *   it is given: a freed handle, one of another kind or an address the engine never
 *   handed out is refused with 3 (null from a function that makes a handle) and never
 *   used. Transform, linearization, link and exception handles are all transform
 *   handles.
 * - Texts are zero-terminated UTF-8.
 * - The text of the engine's last error is read with KvKaleidonGetInfo("Error", ...).
 * - Callbacks run on the caller's thread inside the call that received them.
 *
 * Threads:
 * - Every function may be called from several threads at once, each with handles of
 *   its own: a handle is used by one thread at a time. One exception: an ICC profile
 *   handle may be given to several profilers (KvSetOptionProfile) or links that run on
 *   different threads, and be read by all of them at once, as long as no thread
 *   changes, reads into or writes that profile meanwhile.
 * - A call that changes a handle's object (builds or loads a link, calculates into a
 *   linearization, sets a profiler's data, options or transform, calculates or saves a
 *   profile, reads into a profile, runs a correction command or sets its data, renames a
 *   file handle) while another call is using that handle (a callback of that call, or a
 *   call on another thread) is refused with 3, "in use by a running call", before any
 *   work; so is any call on a handle that such a change holds.
 * - A handle may be freed while calls on other threads (or the call whose callback
 *   frees it) are using it: the free returns at once, every call that starts after it
 *   is refused with 3, and the object stays alive until the last call that was using
 *   it has ended, which then finishes as if the free had come after it.
 * - Long computations (profile and link tables, image conversions of more than a
 *   megapixel) spread their work over worker threads that the engine starts on first
 *   use and keeps for the life of the process; a worker without work sleeps. The
 *   results are the same for every number of threads. The number is the environment
 *   variable ORVIK_THREADS when it holds a number above 0, else the number of cores
 *   the process may run on (its CPU affinity). A computation started while another
 *   thread's computation has the workers runs on its caller's thread alone; so does
 *   one started from inside a progress callback.
 * - Process-wide state: the engine's last error (the last failure of any thread),
 *   "LastErrorString" of KvGetProfilerOption (the last failed KvSaveProfile of any
 *   thread) and the settings of KvKaleidonSetOption are shared by all threads; they
 *   are guarded, but a thread that reads them sees what the last writer left.
 * - fork(): a child forked after the workers started has none of them; its
 *   computations run on its own thread, with the same results. A child forked from a
 *   callback of a call goes on with that call on its own thread: the parts of its work
 *   the workers held at the fork are done again there, with the same results (a part
 *   that cannot be done twice ends the call with 67). A child that wants the cores
 *   again should exec. A child of a process with other threads loads no plug-in
 *   library (KvNewKaleidonPlugin). The calls of the parent's other threads are not in
 *   the child: a handle one of them only read is free there; one a call of theirs was
 *   changing at the fork may be freed, and read where that change let readers in, but
 *   any other use is refused with 3 naming the change the fork cut off.
 * - Exit: the workers are never stopped. A process may exit while another thread is
 *   inside a call; that call is abandoned with the process, and nothing waits for it.
 */
#ifndef KV_KALEIDON_H
#define KV_KALEIDON_H

#if defined(__GNUC__) || defined(__clang__)
#define KV_EXPORT __attribute__((visibility("default")))
#else
#define KV_EXPORT
#endif

#ifdef __cplusplus
class KvFileSpec;
extern "C" {
#else
/* A file handle: an engine file name, incomplete for callers. */
typedef struct KvFileSpec KvFileSpec;
#endif

/* A platform file record of another system; only ever ignored. */
struct FSSpec;

/* Fills the channel values of patch index (0-based) of a data set into values (room for
 * 36 values); returns 0 on success, anything else makes the receiving call fail with 23. */
typedef unsigned long (*KvVectorDataProc)(int index, double* values, void* user);

/* Progress of a long call: done runs from 0 to total (1000). Returning 0 lets the work
 * go on; any other value stops it at once and becomes the call's result (56 Cancel by
 * convention; 56 is not recorded as the engine's last error, any other value is). */
typedef unsigned long (*KvProgressCallBack)(long done, long total, void* user);

/* A custom transform: converts in (source dimension values) to out (destination
 * dimension values); 0 on success, any other value becomes the result of KvDoTrafo. */
typedef unsigned long (*KvCustomTrafoProc)(const double* in, double* out, void* user);

/* A data set: the colour type of its patches (a four-character code such as 'CMYK',
 * 'Lab ', 'RGB '; its channel count, at most 36, is the number of values per patch),
 * the callback that fills one patch and the user pointer handed back to it. The
 * record belongs to the caller and is read only during the call that receives it; the
 * number of patches is passed beside it, one count for every set of a call. */
typedef struct KvVectorDataSet
{
    long colorType;
    KvVectorDataProc callback;
    void* user;
} KvVectorDataSet;

/* ---- Engine information, settings and memory ------------------------------------ */

/* Engine information by key: "Version" the version text; "Error" and
 * "LastErrorString" the text of the engine's last error ("No Error" before any).
 * The text is copied with its terminating zero when it is shorter than len bytes;
 * otherwise 6 and buf is left untouched (so len <= 0 always gives 6). An unknown key:
 * 9, nothing written. A null key or buffer: 3. */
KV_EXPORT long KvKaleidonGetInfo(const char* key, char* buf, int len);

/* Process-wide engine settings (keys exact): "OOGColor", "OOGLimit", "OOGMethod",
 * "CustomRendering1MergeAbsoluteRelative", "CustomRendering1ScaleLuminance" and
 * "DensityMode" (the value begins with "Status-A", "Status-E", "Status-I",
 * "Status-T", "Status-M" or "Maximum-Density"). Another key or density name: 3, with
 * the engine's last error naming it. */
KV_EXPORT long KvKaleidonSetOption(const char* key, const char* value);

/* Memory the engine hands to the caller; free it with KvFreeMemory only. */
KV_EXPORT void* KvNewMemory(long size);
KV_EXPORT void KvFreeMemory(void* block);

/* ---- Data sets ------------------------------------------------------------------- */

/* Stores the three fields and returns set; a null set is ignored (and returned). A live
 * handle of the interface (a profile, transform, ...) is no record: null, error 3 naming
 * its kind, nothing written. */
KV_EXPORT KvVectorDataSet* KvInitVectorDataSet(KvVectorDataSet* set, long colorType,
                                               KvVectorDataProc callback, void* user);

/* ---- File names ------------------------------------------------------------------ */

/* A new file handle with an empty path; null on failure. */
KV_EXPORT KvFileSpec* KvNewFileSpecRef(void);
KV_EXPORT void KvFreeFileSpecRef(KvFileSpec* fileSpec);
/* Sets the full path ('/'-separated; "//" becomes "/"). A text that is not valid
 * UTF-8 is read as Mac Roman. A null fileSpec or path changes nothing. Returns fileSpec. */
KV_EXPORT KvFileSpec* KvName2FileSpec(KvFileSpec* fileSpec, const char* path);
/* The name part (after the last '/') or the full path, copied into buf with its
 * terminating zero and the rest of the len bytes set to zero. The buffer always ends
 * with a zero: a text of len bytes or more is not copied, buf then holds the empty
 * text (when len > 0), and the engine's last error becomes 6 (BufferTooSmall). A null
 * fileSpec gives the empty text; a null buf or len <= 0 writes nothing. */
KV_EXPORT void KvFileSpec2Name(KvFileSpec* fileSpec, char* buf, long len);
KV_EXPORT void KvFileSpec2FullName(KvFileSpec* fileSpec, char* buf, long len);
/* Ignores the platform record and returns fileSpec unchanged. */
KV_EXPORT KvFileSpec* KvFSSpec2FileSpec(KvFileSpec* fileSpec, const struct FSSpec* file);

/* ---- ICC profiles ---------------------------------------------------------------- */

/* A new empty profile (reference-counted; freeing releases the caller's reference). */
KV_EXPORT void* KvNewICCProfileRef(void);
KV_EXPORT void KvFreeICCProfileRef(void* profile);
/* Reads an ICC file (header, tag table and tags). 3 for a null profile or file. */
KV_EXPORT long KvReadProfile(void* profile, KvFileSpec* file);
/* Writes the profile; its description becomes the file's name. Flags: 2 ICC version
 * 2.4, 4 version 4.2 (with profile ID), 0 keeps the version; any other value is
 * refused with 3. A file with a text
 * extension (".txt") receives only the profile's characterization text ('targ'),
 * empty without one. A monitor profile becomes a display's system profile only when
 * its "MntrID" was set by this caller through KvSetProfilerOption on the profiler
 * whose KvCalcProfile filled this handle. */
KV_EXPORT long KvWriteProfile(void* profile, KvFileSpec* file, int flags);
/* Writes the profile into buf. *outLen (when given) receives the size needed; a null
 * buf only reports it; a bufLen smaller than the size gives 6. */
KV_EXPORT long KvWriteProfileToMemory(void* profile, void* buf, long bufLen, long* outLen);
KV_EXPORT long KvReadProfileFromMemory(void* profile, void* data, long len);
/* Runs one test of the profile test suite (options: data-base text with "Test",
 * "Fix", "Rendering", one "key = value" a line with a blank on each side of "=") and
 * writes its findings to report (when given). A "Test" that names no test exactly, a
 * "Fix" other than 1/0/true/false, a key given twice or a line without " = " is refused
 * with 3. */
KV_EXPORT long KvCheckProfile(void* profile, const char* options, unsigned long* repaired,
                              KvFileSpec* report);
/* Colorant name and value by key "ChannelInfo<n>" / "DstChannelInfo<n>": the text
 * "name,type,values". 6 when it does not fit len bytes. */
KV_EXPORT long KvGetProfileOption(void* profile, const char* key, char* buf, long len);
KV_EXPORT long KvSetProfileOption(void* profile, const char* key, const char* value);

/* ---- Transforms ------------------------------------------------------------------ */

KV_EXPORT void* KvNewKvTrafoRef(void);
KV_EXPORT void KvFreeKvTrafoRef(void* trafo);
KV_EXPORT long KvGetTrafoSrcDim(void* trafo);
KV_EXPORT long KvGetTrafoDstDim(void* trafo);
KV_EXPORT long KvGetTrafoSrcType(void* trafo);
KV_EXPORT long KvGetTrafoDstType(void* trafo);
/* Converts one colour: reads the source dimension of values from in and writes the
 * destination dimension of values to out. */
KV_EXPORT long KvDoTrafo(void* trafo, const double* in, double* out);
/* *out := a new transform of the profile for the rendering intent (0..3, or one of
 * the engine's rendering codes up to 30, each with or without the flag 0x40): device
 * to connection space when toPCS is not 0, else the opposite. Any other intent is 3.
 * The chains below take one intent per profile under the same rule, at least one
 * profile and no null profile (3 otherwise). Each of the four leaves *out null on every
 * failure (a null out: 3). */
KV_EXPORT long KvGetICCProfileTrafo(void** out, void* iccProfile, int toPCS, int intent);
KV_EXPORT long KvConcatICCProfiles(void** out, int count, KvFileSpec** files, int* intents);
KV_EXPORT long KvConcatICCProfilesEx(void** out, unsigned long srcType, unsigned long dstType,
                                     int count, KvFileSpec** files, int* intents);
KV_EXPORT long KvConcatICCProfileRefs(void** out, int count, void** iccProfiles, int* intents);
/* A transform calling fn; at most 16 source and 16 destination channels (more: null,
 * and the engine's last error becomes 3). Dimensions 0 take the channel counts of the
 * colour types. Without fn a default conversion between two colour spaces. */
KV_EXPORT void* KvNewCustomTrafoRef(int srcDim, int dstDim, unsigned long srcType,
                                    unsigned long dstType, KvCustomTrafoProc fn, void* user);
KV_EXPORT void* KvNewExceptionTrafoRef(void* trafo, long exceptions, double rangePercent,
                                       const char* exceptionColors);

/* ---- Profiler -------------------------------------------------------------------- */

KV_EXPORT void* KvNewKvProfilerRef(void);
KV_EXPORT void KvFreeKvProfilerRef(void* profiler);
/* Device values, then measured values: count patches each (a null set or count 0
 * empties that data). 3 for a null profiler, 23 for a failing set or a value that is
 * not a finite number (every function that takes a data set refuses those). The
 * profile kind may be set before or after: measurements above a surface colour's range
 * that a display's light may reach (Y in cd/m2) are kept, and a kind other than
 * "Monitor" refuses them when the profile is calculated (10, naming patch and field). */
KV_EXPORT long KvSetProfilerData(void* profiler, int count, KvVectorDataSet* dcs,
                                 KvVectorDataSet* pcs);
KV_EXPORT long KvSetProfilerTrafo(void* profiler, void* trafo);
/* Computes the profile from data and options and writes it to file. A failure's
 * error name is read afterwards with KvGetProfilerOption(NULL, "LastErrorString").
 * Set "CalcProfileStatistic" to "1" to have the profile graded: its 'Info' tag then
 * holds "Integrity (PCS) relative colorimetric". */
KV_EXPORT long KvSaveProfile(void* profiler, KvFileSpec* file, KvProgressCallBack progress,
                             void* user);
/* Computes the profile into an ICC profile handle. An option the caller set with
 * KvSetProfilerOption that the kind of "ProfileType" never reads is 3 naming the option
 * and the kind, before any work: an option of other kinds only ("InkMax" for "Monitor"
 * or "LinearizationDeviceLink", "InkSplitChannels" for "Printer"), or one its builder
 * never reads though kinds it shares its options with do ("InkMax" or "MaxChannels" for
 * "TestchartColors", "InkSplitChannels" or "SmoothA2B0" for "InkLimitDeviceLink", a grid
 * for "Monitor", ...). Values an options file or a profile brought (a preset may hold
 * the options of every kind) and defaults a calculation stored are passed over. */
KV_EXPORT long KvCalcProfile(void* profiler, void* iccProfile, KvProgressCallBack progress,
                             void* user);
/* Stores the value under the key; 3 for an unknown key or value (stored all the same,
 * and refused by the calculation before any work), and for a "BlackGeneration" that is
 * no method, level, profile or file and a key under the reserved name "_DBInfo" (neither
 * is stored). */
KV_EXPORT long KvSetProfilerOption(void* profiler, const char* key, const char* value);

/* Size of the buffer KvGetProfilerOption writes into: it never writes more than these
 * bytes, terminating zero included. */
#define KV_PROFILER_OPTION_BUFFER 1024

/* Reads an option (needs a profiler: null gives 3) or, with a null profiler allowed,
 * "Version" or "LastErrorString" (the name of the error of the last failed
 * KvSaveProfile, empty before any). out must hold KV_PROFILER_OPTION_BUFFER bytes;
 * a null out copies nothing. A longer value is cut to at most 1023 bytes at a UTF-8
 * character boundary and the result is then 6 (BufferTooSmall) with the cut text in
 * out: a result of 6 tells the caller that the text was cut. */
KV_EXPORT long KvGetProfilerOption(void* profiler, const char* key, char* out);
/* Merges an options file (data-base text) or an ICC profile's stored settings into
 * the profiler's options; 3 for a null profiler, 18 for what is no regular file (a
 * device, a pipe), 19 for malformed text (also a quote that is never closed). */
KV_EXPORT long KvImportProfilerOptions(void* profiler, KvFileSpec* file);
/* Writes every option as data-base text; 3 for a null profiler. */
KV_EXPORT long KvExportProfilerOptions(void* profiler, KvFileSpec* file);
/* A new transform of the profiler's black generation ('CMY ' to the device colour);
 * null for a null profiler or when it cannot be built. */
KV_EXPORT void* KvGetProfilerSeparation(void* profiler);

/* ---- Transform options and replacement colours ---- */

/* Adjusts the transform of a transform handle (keys without regard to case):
 * - "ReplaceSpot": "<type> v... <type> v... [Mode k] [Tolerance t]", a source and a
 *   target colour (a colour-type name such as Lab or CMYK and one number per channel,
 *   clipped to the type's range), then up to two pairs: Mode, the rule kind (1 instead
 *   of the transform, 2 on its source colours, 4 on its destination colours) and
 *   Tolerance (largest channel difference, default 1). Colours within the tolerance of
 *   the source colour become the target colour.
 * - "ReplaceGradient": the same with four colours: the run from the first to the second
 *   colour maps onto the run from the third to the fourth.
 * - "ReplaceMode": the bit set of the rule kinds that apply (empty: all, 255).
 *   The first of these keys wraps the handle's transform in a replacement transform;
 *   later ones add to it. A link or a linearization handle stays one: its own functions
 *   (KvColorTrafo2Link16, KvLoadLink16FromMemory, KvSaveLink16ToMemory,
 *   KvCalcLinearization, KvLimitSlope, ...) work on the wrapped link or linearization.
 *   The rules belong to the handle, not to what is saved: a saved link holds the link
 *   without them, and a link baked or loaded again, or a linearization calculated
 *   again, keeps them on the handle (a rule whose colours no longer fit its channels
 *   acts on no colour). Conversions through the handle (KvDoTrafo, KvLink16Match, ...)
 *   apply them.
 * - "WhiteBase" (colour-type conversions only): an emission spectrum or a light name
 *   ("D65"), or a colour of a colour space whose XYZ becomes the reference white;
 *   empty: D50. A colour temperature lies within 1500 K to 25000 K. An observer after
 *   the white ("D65 10 Degrees") is 3: the observer is set by "Observer".
 * - "Observer" (colour-type conversions only): "2" (or empty): the 2-degree observer;
 *   "10": the 10-degree observer; either optionally followed by "Degrees" (any case).
 *   Anything else ("12", "20 Degrees") is 3.
 * An empty key and any other key: 0, nothing done, once the handle is checked (a null,
 * freed or foreign handle is 3 whatever the key). Results: 3 for a null handle or
 * key, for missing or unreadable colours, a rule kind other than 1, 2 or 4 (the
 * transform is then already wrapped), an unusable white or observer; 45 for a handle
 * without a transform and for "WhiteBase" / "Observer" on another kind of transform;
 * the engine's code otherwise (23 for gradient colours of different channel counts,
 * 10 for a white colour beyond real colours, such as L* 1000 or a negative Y, naming
 * the field; 22 for a white whose X, Y or Z is 0). */
KV_EXPORT long KvSetTrafoOption(void* trafo, const char* key, const char* value);

/* ---- Profile linking and the mix profiler ---- */

/* A mix profiler: a profiler (every profiler function takes it; free it with
 * KvFreeKvProfilerRef) whose printer tables mix the inks of its data over a base
 * profile. Null on failure. */
KV_EXPORT void* KvNewMixProfilerRef(void);
/* Reads the ICC profile file and makes its absolute colorimetric device-to-connection-
 * space transform the mix profiler's base, replacing the previous one (which a failed
 * read keeps). Only for a handle from KvNewMixProfilerRef. 3 for a null handle, then for
 * a null file, then for a plain profiler handle; the reader's code on failure. */
KV_EXPORT long KvSetMixProfilerProfile(void* mixProfiler, KvFileSpec* profile);

/* Hands an ICC profile handle to a profiler for one of its profile options: "SrcProfile",
 * "DstProfile", "AbstProfile", "RefProfile", "Src2DstProfile", "Dst2DstProfile",
 * "DLMergeProfile", "RefGamutProfile" (exact). The profiler keeps a reference of its
 * own (the caller may free its handle) and the option reads "KvICCProfileRef"; a null
 * profile is allowed. 3 for another key (nothing changes) or a null profiler. */
KV_EXPORT long KvSetOptionProfile(void* profiler, const char* key, void* iccProfile);
/* Links two device profiles (or chart files) and writes the link as an ICC device-link
 * profile to out: link mode type 0..18, rendering intent 0..3 or an extended rendering
 * code (the header names the nearest of 0..3), grid points per channel of the link's
 * table (0: default; negative: a grid type). With a link mode above 0 and a CMYK
 * source the link is first re-modelled from its answers on a CMYK chart (the first
 * half of the progress). The description tag is out's file name. 3 for a null src,
 * dst or out (in this order); 36 for a device link, an abstract or a named-colour
 * profile on either side (none converts a device's values), before any table; 3 for a
 * chart file as destination where the link mode has no search into its device values
 * (the error says the destination is no ICC profile); the code
 * of a failure (the file at out may then be missing or incomplete); a progress answer
 * other than 0 ends the work with it. */
KV_EXPORT long KvLinkProfiles(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int grid,
                              int intent, int type, KvProgressCallBack progress, void* user);
/* An absolute-colorimetric device link fitted to a print made through a link: set1 the
 * source device values, set2 the destination device values printed for them, set3
 * the colours measured on that print (count patches each); the link is optimised so
 * that the print reaches the source profile's colours of set1. intent must be 3
 * (else 3, before either profile is read). A count of 0 or less or a missing set: 3;
 * set1 or set2 of another channel count than its profile's device side: 23.
 * Otherwise as KvLinkProfiles. */
KV_EXPORT long KvLinkProfilesEx(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int count,
                                KvVectorDataSet* set1, KvVectorDataSet* set2,
                                KvVectorDataSet* set3, int grid, int intent,
                                KvProgressCallBack progress, void* user);

/* ---- Linearization ---- */

/* A linearization handle: per-channel correction curves (a transform handle, so
 * KvDoTrafo applies the curves and KvGetTrafoSrcType reports their colour type). A new
 * one holds four identity curves for 'CMYK'. */
KV_EXPORT void* KvNewKvLinearizationRef(void);
KV_EXPORT void KvFreeKvLinearizationRef(void* lin);
/* The calculations below read count patches of device values (dcs, whose colour type
 * decides the channels) and of their measured colours (pcs), and replace the handle's
 * curves. 3 (before any data-set callback) for a count of 1 or less, a null set or a
 * handle without a linearization; 23 for a failing data set; 10 for a set whose colour
 * type has no channels; the calculator's code otherwise (the curves are then as far as
 * it got). */
/* Linearization curves that end at ink limits: maxValues, when given, holds one limit
 * per device channel in the data's units (CMYK: 0..100; 0: automatic); without it
 * every channel may reach its full value. */
KV_EXPORT long KvCalcLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                   KvVectorDataSet* pcs, double* maxValues);
/* Curves that make the process follow a reference print (refCount patches of its own,
 * more than 1, else 3). */
KV_EXPORT long KvCalcReferenceLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                            KvVectorDataSet* pcs, int refCount,
                                            KvVectorDataSet* refDcs, KvVectorDataSet* refPcs);
/* Grey-balance curves (three chromatic channels) and the grey balance measured through
 * the existing curves, composed into them. 59 without a patch whose further channels
 * are 0, 28 when no grey step can be balanced; when only some cannot, the result is 0
 * and the engine's last error (KvKaleidonGetInfo "Error") is a warning, code 76. */
KV_EXPORT long KvCalcGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                 KvVectorDataSet* pcs);
KV_EXPORT long KvAdjustGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                   KvVectorDataSet* pcs);
/* Limits the steps of every curve of two or more points to minSlope .. maxSlope times
 * the curve's mean step. 3 for a handle without a linearization, and for a minimum
 * above the maximum or a bound that is no finite number. */
KV_EXPORT long KvLimitSlope(void* lin, double minSlope, double maxSlope);

/* ---- Measurement correction ---- */

/* A correction session: a list of charts and a data base of settings, on which named
 * correction steps run by key/value commands. The current chart is the first chart of
 * the list (empty while the list is empty). Null when it cannot be made. */
KV_EXPORT void* KvNewKvCorrectionRef(void);
KV_EXPORT void KvFreeKvCorrectionRef(void* ref);
/* Runs one command (stores its setting, and runs its step where it has one); a null
 * or empty value removes the setting. 3 for a null ref, a null key or an unknown key;
 * a progress callback's non-zero answer is the result. */
KV_EXPORT long KvDoCorrection(void* ref, const char* key, const char* value,
                              KvProgressCallBack progress, void* user);
/* Adds a chart made of count patches of device values and of measured values (a null
 * set adds no values of that kind). 23 for a failing data set; a count below 0: 3; a
 * chart of no values (a count of 0, or both sets null): 19, and nothing is added. */
KV_EXPORT long KvCorrectionSetData(void* ref, int count, KvVectorDataSet* dcs,
                                   KvVectorDataSet* pcs);
/* The commands "AddFile" and "SaveFile" with the file's full path; 3 for a null file
 * or ref. */
KV_EXPORT long KvCorrectionReadData(void* ref, KvFileSpec* file);
KV_EXPORT long KvCorrectionWriteData(void* ref, KvFileSpec* file);
/* The current chart as text in the format of the setting "Format" (without regard to
 * case: "CGATS", the default, or "CxF"), in a block from KvNewMemory that the caller
 * frees with KvFreeMemory. The block holds exactly *length bytes and no terminating
 * zero. Null (and *length 0) for any other format, an empty text or any failure of a
 * live session; a ref that is refused (null, freed, or a handle of another kind) gives
 * null and leaves *length alone, as every function leaves its out values on a refused
 * handle. length may be null. */
KV_EXPORT void* KvCorrectionWriteToMemory(void* ref, long* length);
/* Sizes of the current chart: patches (the larger column count of its device and
 * measured data), channels and colour types of both; each pointer may be null. */
KV_EXPORT long KvCorrectionGetDataInfo(void* ref, long* sampleCount, long* dcsChannels,
                                       long* pcsChannels, long* dcsType, long* pcsType);
/* The values of patch index of the current chart: the device values into dcsOut (room
 * for dcsLength values) and then the measured values into pcsOut; a side whose length
 * is <= 0, whose buffer is null or that the chart holds no values of is skipped. 7 for
 * an index outside the chart (nothing written), 23 for a buffer shorter than the channel
 * count (both sizes are checked first: nothing written). */
KV_EXPORT long KvCorrectionGetDataSample(void* ref, long index, long dcsLength, long pcsLength,
                                         double* dcsOut, double* pcsOut);

/* What the CxF reader read into the current chart: text gets the short name of the
 * measurement condition read ("M1", or a colour entry's Id) and then, one a line, the Ids
 * of its colour entries; objects gets the document's objects (of every condition, those
 * left out of the chart included). A chart not read from a CxF document gives an empty
 * text and 0 objects. The text is copied with its terminating zero when it is shorter
 * than len bytes; otherwise 6 and nothing is written. objects may be null; a null text: 3. */
KV_EXPORT long KvCorrectionGetCxFReading(void* ref, char* text, int len, long* objects);

/* ---- Device links (8 and 16 bits) ---- */

/* A link handle holds a transform baked into integer tables for fast image conversion.
 * The 8-bit and 16-bit functions work on the same kind of handle: a link made or filled
 * through one family may be used, saved or freed through the other. Only the four pixel
 * conversions differ in the width of a sample. */
KV_EXPORT void* KvNewKvLink16Ref(void);
KV_EXPORT void* KvNewKvLink8Ref(void);
KV_EXPORT void KvFreeKvLink16Ref(void* link);
KV_EXPORT void KvFreeKvLink8Ref(void* link);
/* Bakes the transform of trafo into the link: gridOrder n > 0 gives 2^n + 1 grid points
 * per input channel (at most 65), 0 and below a grid policy (0 default, -1 small,
 * -2 large, -4 mini, -5 very large, -6 medium-large). 3 for a null or empty trafo, or a
 * link handle that is not a link. The trafo handle stays the caller's. */
KV_EXPORT long KvColorTrafo2Link16(void* link, void* trafo, int gridOrder);
KV_EXPORT long KvColorTrafo2Link8(void* link, void* trafo, int gridOrder);
/* The link record to or from a file; 3 for a null file or a handle that is not a link,
 * 19 for a file that holds no link record. A failed load leaves the link as it was. */
KV_EXPORT long KvSaveLink16(void* link, KvFileSpec* file);
KV_EXPORT long KvSaveLink8(void* link, KvFileSpec* file);
KV_EXPORT long KvLoadLink16(void* link, KvFileSpec* file);
KV_EXPORT long KvLoadLink8(void* link, KvFileSpec* file);
/* The link record into buffer. *length (when given) receives the size needed; a null
 * buffer only reports it; a bufferLength smaller than the size gives 6 and writes nothing
 * into buffer. Both null: 0 and nothing done. */
KV_EXPORT long KvSaveLink16ToMemory(void* link, void* buffer, long bufferLength, long* length);
KV_EXPORT long KvSaveLink8ToMemory(void* link, void* buffer, long bufferLength, long* length);
/* Reads a link record of length bytes; 3 for null data or a negative length, 19 for bytes
 * that hold no link record (the link is then left as it was). */
KV_EXPORT long KvLoadLink16FromMemory(void* link, void* data, long length);
KV_EXPORT long KvLoadLink8FromMemory(void* link, void* data, long length);
/* Converts one row of pixelCount interleaved pixels through any transform handle that
 * converts image data (links and multi-channel links do). Each input pixel holds the
 * transform's source channels followed by inSkip samples that are not read; each output
 * pixel its destination channels followed by outSkip samples that are left untouched.
 * Skips count samples, not bytes, and are 0 or more. 3 for a handle without such a
 * transform (or one that does not convert this sample width), null pixel buffers, a
 * negative skip or a row reaching past the address range; 6 for more than 64
 * channels. progress (may be null) is called at most once every 65536 pixels. */
KV_EXPORT long KvLink8Match(void* link, long pixelCount, unsigned char* in, unsigned char* out,
                            int inSkip, int outSkip, KvProgressCallBack progress, void* user);
KV_EXPORT long KvLink16Match(void* link, long pixelCount, unsigned short* in,
                             unsigned short* out, int inSkip, int outSkip,
                             KvProgressCallBack progress, void* user);
/* The same over planes: sample p of channel c at inPlanes[c][p * inStep] and
 * outPlanes[c][p * outStep] (one plane pointer per channel). Steps are 0 or more: a
 * negative step, a null plane or a plane reaching past the address range gives 3. At
 * most 36 source and 36 destination channels: more gives 6 before anything is
 * converted. */
KV_EXPORT long KvLink8MatchPlanes(void* link, long pixelCount, unsigned char** inPlanes,
                                  unsigned char** outPlanes, long inStep, long outStep,
                                  KvProgressCallBack progress, void* user);
KV_EXPORT long KvLink16MatchPlanes(void* link, long pixelCount, unsigned short** inPlanes,
                                   unsigned short** outPlanes, long inStep, long outStep,
                                   KvProgressCallBack progress, void* user);

/* ---- Multi-channel device links ---- */

/* A multi-channel link chains several links into one transform of more input channels:
 * the first link converts the first channels, each further link takes the current result
 * followed by its own further input channels. A further link whose further channels are
 * all zero is not applied. Free the handle with KvFreeKvTrafoRef or KvFreeKvLink16Ref;
 * convert with the pixel conversions above or KvDoTrafo. The 8-bit names are the same
 * functions. */
KV_EXPORT void* KvNewKvMCLink16Ref(void);
KV_EXPORT void* KvNewKvMCLink8Ref(void);
/* Replaces the members by the transforms of trafos (count handles; null entries and
 * empty handles are skipped). A link handle is shared as it is (baking or loading it
 * later changes the multi-channel link too); any other transform is baked into a new
 * link with grid order gridOrders[i] (a null array: 0 for all). 3 for a null array or a
 * handle that is not a multi-channel link (nothing changed), and for members whose colour
 * types do not chain (with two or more members the merged link takes ink values: a first
 * member taking RGB is refused); 34 for a member of other output channels than the first,
 * with fewer inputs or with no input beyond them (it would never be applied). */
KV_EXPORT long KvDLTrafos2MCLink16(void* mcLink, int count, void** trafos, int* gridOrders);
KV_EXPORT long KvDLTrafos2MCLink8(void* mcLink, int count, void** trafos, int* gridOrders);
/* The same from device-link profile files (their perceptual transform); null entries
 * are skipped and the k-th file read gets gridOrders[k]. 3 when no file is given; a file
 * that cannot be read leaves the multi-channel link as it was. */
KV_EXPORT long KvDLProfiles2MCLink16(void* mcLink, int count, KvFileSpec** deviceLinks,
                                     int* gridOrders);
KV_EXPORT long KvDLProfiles2MCLink8(void* mcLink, int count, KvFileSpec** deviceLinks,
                                    int* gridOrders);

/* ---- Plug-in object ---- */

/* The C interface as a C++ object (KaleidonPlugin.h): one method per function of this
 * header, forwarded to the functions of the same names in the engine library at path,
 * a shared object whose name ends in ".so". Null when the path names no such file or
 * the library cannot be loaded; end the object with its Delete() method. A function
 * the library lacks answers 1 (UndefProc) where its result is a code.
 * In a child forked from a process that had other threads at the fork (and in that
 * child's own children) no library is loaded: null, error 26 naming the reason (another
 * thread may have been inside the system's loader then). Load it before the fork, or exec.
 * The library's code runs in the caller's process: pass only a path the caller chose
 * itself, never one taken from a file, a setting or any other outside data. */
#ifdef __cplusplus
class KaleidonPlugin;
#else
typedef struct KaleidonPlugin KaleidonPlugin;
#endif
KV_EXPORT KaleidonPlugin* KvNewKaleidonPlugin(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* KV_KALEIDON_H */
