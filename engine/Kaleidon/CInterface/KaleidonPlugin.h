// The engine's C interface as an object: one virtual method per function, forwarded
// through a table of function pointers bound either to this engine's own functions
// or to the functions of the same names in another engine library loaded by path.
//
// A C++ host gets an object bound to a library from KvNewKaleidonPlugin (KvKaleidon.h)
// and ends it with Delete(). KvNewKaleidonPlugin and Load run the code of the library
// they are given: pass only a path the host itself chose, never one taken from a file,
// a setting or any other outside data.
#pragma once

#include "Kaleidon/CInterface/KvKaleidon.h"

// Declared only by name, because this header holds nothing but a pointer to it. Code that creates,
// uses or deletes a KvLibrary needs the full definition; deleting through the incomplete type
// would not run its destructor properly.
class KvLibrary;

// The order of the virtual methods is a binary contract: a compiled host calls a method by its
// slot in the virtual table, not by its name. Reordering, removing or inserting a method, or
// changing its parameters, makes an already built host call the wrong function or pass the wrong
// arguments. The class has no data, so table and library can change in the implementation without
// touching hosts.
class KaleidonPlugin
{
public:
    // Replaces the table by the functions of the engine library at path (a ".so"
    // file); error 26 (LibraryNLoadErr) when it cannot be loaded, the binding then
    // stays as it was.
    virtual void Load(const char* path) = 0;
    // With a name: whether a library is loaded and has a function of that name;
    // without (null): whether a library is loaded. False for an object bound to this
    // engine's own functions.
    virtual bool Available(const char* name) = 0;
    // Frees the loaded library and the object; nothing for an object without one.
    virtual void Delete() = 0;

    // The forwarding methods: each calls the function of its name in the table with
    // the same arguments and returns its result unchanged. A function missing from the
    // table answers null, 0 or nothing where the result is a handle, a pointer, a
    // dimension or a colour type, and 1 ("UndefProc", not available) where it is a
    // result code, built as an engine error so it becomes the engine's last error.
    virtual void* KvNewKvProfilerRef() = 0;
    // The handle is a plain void pointer, so the compiler accepts a handle of another kind or from
    // another engine library. Free it through the binding that created it, before Load,
    // InitInternal or Delete changes or ends that binding. With the entry missing the call does
    // nothing, and a void method has no way to report that.
    virtual void KvFreeKvProfilerRef(void* profiler) = 0;
    // One count serves both arrays, so dcs and pcs must describe the same number of sets, paired
    // by index.
    virtual long KvSetProfilerData(void* profiler, int count, KvVectorDataSet* dcs,
                                   KvVectorDataSet* pcs) = 0;
    virtual long KvSetProfilerTrafo(void* profiler, void* trafo) = 0;
    // The progress function runs while code of the bound library is still on the stack. It must
    // not call Load, InitInternal or Delete on this object, since the library could be unloaded
    // before the running function has returned into it. The user pointer is forwarded untouched,
    // so it must stay valid for the whole call.
    virtual long KvSaveProfile(void* profiler, KvFileSpec* file, KvProgressCallBack progress,
                               void* user) = 0;
    virtual long KvCalcProfile(void* profiler, void* iccProfile, KvProgressCallBack progress,
                               void* user) = 0;
    virtual long KvSetProfilerOption(void* profiler, const char* key, const char* value) = 0;
    virtual long KvGetProfilerOption(void* profiler, const char* key, char* out) = 0;
    virtual long KvSetOptionProfile(void* profiler, const char* key, void* iccProfile) = 0;
    virtual long KvImportProfilerOptions(void* profiler, KvFileSpec* file) = 0;
    virtual long KvExportProfilerOptions(void* profiler, KvFileSpec* file) = 0;
    virtual void* KvGetProfilerSeparation(void* profiler) = 0;
    // The trafo comes back through out, while the return value is the result code. When the entry
    // is missing, 1 is returned and no function has run that could fill *out, so test the result
    // before using the pointer.
    virtual long KvLinkProfiles2Trafo(void** out, KvFileSpec* src, KvFileSpec* dst, int intent,
                                      int linkType) = 0;
    virtual long KvLinkProfiles(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int grid,
                                int intent, int linkType, KvProgressCallBack progress,
                                void* user) = 0;
    virtual long KvLinkProfilesEx(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int count,
                                  KvVectorDataSet* set1, KvVectorDataSet* set2,
                                  KvVectorDataSet* set3, int grid, int intent,
                                  KvProgressCallBack progress, void* user) = 0;
    // Returns a pointer, not a result code, so a missing function shows as null instead of 1. Test
    // for null before passing the set on, because nothing has then initialised it.
    virtual KvVectorDataSet* KvInitVectorDataSet(KvVectorDataSet* set, long colorType,
                                                 KvVectorDataProc callback, void* user) = 0;
    // Takes no handle, so whatever the option changes belongs to the engine the table is bound to,
    // not to this object. An option set before Load went to the previously bound engine and has to
    // be set again for the new one.
    virtual long KvKaleidonSetOption(const char* key, const char* value) = 0;
    virtual long KvGetICCProfileTrafo(void** out, void* iccProfile, int toPCS, int intent) = 0;
    // The arrays carry no length of their own; count is the only size passed. The files are given
    // as an array of pointers to file specs, not as one block of them.
    virtual long KvConcatICCProfiles(void** out, int count, KvFileSpec** files, int* intents) = 0;
    virtual long KvConcatICCProfileRefs(void** out, int count, void** iccProfiles,
                                        int* intents) = 0;
    virtual long KvConcatICCProfilesEx(void** out, unsigned long srcType, unsigned long dstType,
                                       int count, KvFileSpec** files, int* intents) = 0;
    virtual KvFileSpec* KvNewFileSpecRef() = 0;
    virtual void KvFreeFileSpecRef(KvFileSpec* fileSpec) = 0;
    // Keep the original fileSpec pointer instead of overwriting it with the result: if the
    // function is missing the result is null, and the only pointer to the caller's spec would be
    // lost.
    virtual KvFileSpec* KvName2FileSpec(KvFileSpec* fileSpec, const char* path) = 0;
    // Returns nothing, so a missing function cannot be told from a successful call by a result.
    // Put a terminator in buf[0] beforehand, so that the buffer reads as an empty string if
    // nothing was written.
    virtual void KvFileSpec2Name(KvFileSpec* fileSpec, char* buf, long len) = 0;
    virtual void KvFileSpec2FullName(KvFileSpec* fileSpec, char* buf, long len) = 0;
    // Writing struct before FSSpec lets the name be used without a definition: if it is not yet
    // known, this declares it in the enclosing namespace. A pointer is all that is passed on, so
    // an incomplete type is enough.
    virtual KvFileSpec* KvFSSpec2FileSpec(KvFileSpec* fileSpec, const struct FSSpec* file) = 0;
    virtual void* KvNewICCProfileRef() = 0;
    virtual void KvFreeICCProfileRef(void* profile) = 0;
    virtual long KvReadProfile(void* profile, KvFileSpec* file) = 0;
    virtual long KvWriteProfile(void* profile, KvFileSpec* file, int flags) = 0;
    // The caller supplies the buffer and its size, and the length comes back through outLen. The
    // return value is the result code, so do not take it for a byte count.
    virtual long KvWriteProfileToMemory(void* profile, void* buf, long bufLen, long* outLen) = 0;
    virtual long KvReadProfileFromMemory(void* profile, void* data, long len) = 0;
    virtual void* KvNewKvLinearizationRef() = 0;
    virtual void KvFreeKvLinearizationRef(void* lin) = 0;
    virtual long KvCalcLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                     KvVectorDataSet* pcs, double* maxValues) = 0;
    // Two independent sizes are passed: count goes with dcs and pcs, refCount with refDcs and
    // refPcs. Swapping them compiles without complaint, as both are int.
    virtual long KvCalcReferenceLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                              KvVectorDataSet* pcs, int refCount,
                                              KvVectorDataSet* refDcs, KvVectorDataSet* refPcs) = 0;
    virtual long KvCalcGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                   KvVectorDataSet* pcs) = 0;
    virtual long KvAdjustGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                     KvVectorDataSet* pcs) = 0;
    virtual long KvLimitSlope(void* lin, double minSlope, double maxSlope) = 0;
    virtual void* KvNewKvLink8Ref() = 0;
    virtual void KvFreeKvLink8Ref(void* link) = 0;
    virtual long KvColorTrafo2Link8(void* link, void* trafo, int gridOrder) = 0;
    virtual long KvLink8Match(void* link, long pixelCount, unsigned char* in, unsigned char* out,
                              int inSkip, int outSkip, KvProgressCallBack progress, void* user) = 0;
    // Takes arrays of plane pointers where KvLink8Match takes a single pointer for each side. The
    // steps are long here but int there; the types must stay exactly so, because the table entry
    // is called through a function type built from them.
    virtual long KvLink8MatchPlanes(void* link, long pixelCount, unsigned char** inPlanes,
                                    unsigned char** outPlanes, long inStep, long outStep,
                                    KvProgressCallBack progress, void* user) = 0;
    virtual long KvSaveLink8(void* link, KvFileSpec* file) = 0;
    virtual long KvLoadLink8(void* link, KvFileSpec* file) = 0;
    virtual long KvSaveLink8ToMemory(void* link, void* buffer, long bufferLength, long* length) = 0;
    virtual long KvLoadLink8FromMemory(void* link, void* data, long length) = 0;
    virtual void* KvNewKvLink16Ref() = 0;
    virtual void KvFreeKvLink16Ref(void* link) = 0;
    virtual long KvColorTrafo2Link16(void* link, void* trafo, int gridOrder) = 0;
    // The samples are unsigned short, so both buffers must be aligned for that type; a byte buffer
    // cast to it may not be.
    virtual long KvLink16Match(void* link, long pixelCount, unsigned short* in, unsigned short* out,
                               int inSkip, int outSkip, KvProgressCallBack progress,
                               void* user) = 0;
    virtual long KvLink16MatchPlanes(void* link, long pixelCount, unsigned short** inPlanes,
                                     unsigned short** outPlanes, long inStep, long outStep,
                                     KvProgressCallBack progress, void* user) = 0;
    virtual long KvSaveLink16(void* link, KvFileSpec* file) = 0;
    virtual long KvLoadLink16(void* link, KvFileSpec* file) = 0;
    virtual long KvSaveLink16ToMemory(void* link, void* buffer, long bufferLength,
                                      long* length) = 0;
    virtual long KvLoadLink16FromMemory(void* link, void* data, long length) = 0;
    virtual void* KvNewKvMCLink8Ref() = 0;
    virtual long KvDLProfiles2MCLink8(void* mcLink, int count, KvFileSpec** deviceLinks,
                                      int* gridOrders) = 0;
    virtual long KvDLTrafos2MCLink8(void* mcLink, int count, void** trafos, int* gridOrders) = 0;
    virtual void* KvNewKvMCLink16Ref() = 0;
    virtual long KvDLProfiles2MCLink16(void* mcLink, int count, KvFileSpec** deviceLinks,
                                       int* gridOrders) = 0;
    virtual long KvDLTrafos2MCLink16(void* mcLink, int count, void** trafos, int* gridOrders) = 0;
    virtual void* KvNewMixProfilerRef() = 0;
    virtual long KvSetMixProfilerProfile(void* mixProfiler, KvFileSpec* profile) = 0;
    virtual void* KvNewKvTrafoRef() = 0;
    // The returned trafo has to call fn later, so fn and user must remain valid for as long as the
    // trafo can be used, not just during this call.
    virtual void* KvNewCustomTrafoRef(int srcDim, int dstDim, unsigned long srcType,
                                      unsigned long dstType, KvCustomTrafoProc fn, void* user) = 0;
    virtual void KvFreeKvTrafoRef(void* trafo) = 0;
    virtual void* KvConcatenateTrafos(void* t1, void* t2, void* t3, void* t4, void* t5,
                                      void* t6) = 0;
    // Here 0 means the function is missing, whereas for a result code 0 is not that answer. Check
    // for it before sizing the buffers of KvDoTrafo, which is given bare pointers without lengths.
    virtual long KvGetTrafoSrcDim(void* trafo) = 0;
    virtual long KvGetTrafoDstDim(void* trafo) = 0;
    // The colour type comes back as signed long, while KvNewCustomTrafoRef takes it as unsigned
    // long. Cast before comparing: where long has 32 bits, a type with its top bit set is returned
    // as a negative number.
    virtual long KvGetTrafoSrcType(void* trafo) = 0;
    virtual long KvGetTrafoDstType(void* trafo) = 0;
    virtual long KvDoTrafo(void* trafo, const double* in, double* out) = 0;
    virtual void* KvNewExceptionTrafoRef(void* trafo, long exceptions, double rangePercent,
                                         const char* exceptionColors) = 0;
    virtual long KvSetTrafoOption(void* trafo, const char* key, const char* value) = 0;
    virtual long KvGetProfileOption(void* profile, const char* key, char* buf, long len) = 0;
    virtual long KvSetProfileOption(void* profile, const char* key, const char* value) = 0;

    // Binds the table to this engine's own functions (and frees a loaded library).
    virtual void InitInternal() = 0;

    // These methods follow InitInternal in the virtual table, so that method has to keep its place
    // between the two forwarding groups although it forwards nothing.
    virtual void* KvNewKvCorrectionRef() = 0;
    virtual void KvFreeKvCorrectionRef(void* ref) = 0;
    virtual long KvCorrectionSetData(void* ref, int count, KvVectorDataSet* dcs,
                                     KvVectorDataSet* pcs) = 0;
    virtual long KvCorrectionGetDataInfo(void* ref, long* sampleCount, long* dcsChannels,
                                         long* pcsChannels, long* dcsType, long* pcsType) = 0;
    virtual long KvCorrectionGetDataSample(void* ref, long index, long dcsLength, long pcsLength,
                                           double* dcsOut, double* pcsOut) = 0;
    virtual long KvCorrectionReadData(void* ref, KvFileSpec* file) = 0;
    virtual long KvCorrectionWriteData(void* ref, KvFileSpec* file) = 0;
    virtual long KvDoCorrection(void* ref, const char* key, const char* value,
                                KvProgressCallBack progress, void* user) = 0;
    virtual void* KvNewMemory(long size) = 0;
    // Pass only blocks that came from the same engine binding. Another library may use a different
    // allocator, so a block obtained before Load should be freed before Load.
    virtual void KvFreeMemory(void* block) = 0;
    // Unlike KvSaveLink8ToMemory this takes no caller buffer: the block is the return value and
    // its size comes through length. There is no result code, so test for null first and read
    // *length only after that.
    virtual void* KvCorrectionWriteToMemory(void* ref, long* length) = 0;
    virtual long KvKaleidonGetInfo(const char* key, char* buf, int len) = 0;
    // Added after the methods above, so that the order of those stays as objects of
    // earlier builds have it.
    virtual long KvCorrectionGetCxFReading(void* ref, char* text, int len, long* objects) = 0;
    // A further method goes after this one, never between existing ones. It also needs an override
    // in KaleidonPluginImpl and a table entry with a name, or the implementation stays abstract or
    // has nothing to forward to.
    virtual long KvCheckProfile(void* profile, const char* options, unsigned long* repaired,
                                KvFileSpec* report) = 0;

protected:
    // Has to be written out, because declaring the copy constructor below suppresses the implicit
    // default constructor, which the derived class needs.
    KaleidonPlugin() = default;
    // Objects end through Delete(), never through a pointer to this class.
    ~KaleidonPlugin() = default;
    // Protected, so a host holding only the interface cannot copy or assign through it. The
    // implementation deletes its own copy operations as well.
    KaleidonPlugin(const KaleidonPlugin&) = default;
    KaleidonPlugin& operator=(const KaleidonPlugin&) = default;
};

// The plug-in object with its table of 94 entries (entry i holds the function named
// EntryName(i), null when absent).
class KaleidonPluginImpl final : public KaleidonPlugin
{
public:
    // A generic function pointer: every entry is called through its own type.
    using Entry = void (*)();
    // Sizes fTable and bounds the index, so the last valid entry is 93. The interface declares 93
    // forwarding methods, one fewer than the entries, so never derive an entry number from a
    // method's position; check it against EntryName.
    static constexpr int kEntryCount = 94;

    // Bound to this engine's own functions.
    KaleidonPluginImpl();
    // Not virtual, since the base destructor is not. The class is final, so deleting through a
    // KaleidonPluginImpl pointer still runs the right destructor.
    ~KaleidonPluginImpl();
    // A copy would hold the same fLibrary pointer and a table into the same library; once one of
    // the two freed it, the other would call into unloaded code.
    KaleidonPluginImpl(const KaleidonPluginImpl&) = delete;
    KaleidonPluginImpl& operator=(const KaleidonPluginImpl&) = delete;

    // The function name of an entry; null outside 0..93.
    static const char* EntryName(int index);
    // The entry; null outside 0..93.
    Entry GetEntry(int index) const;

    // The new library has to be opened before the old one is let go, as a failed load must leave
    // the old binding working. Available(nullptr) does not prove success: if a library was loaded
    // before, it still answers true after a failed Load.
    void Load(const char* path) override;
    // False does not mean that a forwarding call will fail. An object bound to this engine answers
    // false even for "KvDoTrafo", although its table can hold that function.
    bool Available(const char* name) override;
    // With a library loaded the object destroys itself, so it must have been created with new, and
    // no pointer to it may be used afterwards. Calling InitInternal first frees the library, and
    // Delete then does nothing, leaving the object alive.
    void Delete() override;
    // Its place here differs from that in the interface, which is harmless: an override takes the
    // slot of the base method, whatever the order in this class.
    void InitInternal() override;

    void* KvNewKvProfilerRef() override;
    void KvFreeKvProfilerRef(void* profiler) override;
    long KvSetProfilerData(void* profiler, int count, KvVectorDataSet* dcs,
                           KvVectorDataSet* pcs) override;
    long KvSetProfilerTrafo(void* profiler, void* trafo) override;
    long KvSaveProfile(void* profiler, KvFileSpec* file, KvProgressCallBack progress,
                       void* user) override;
    long KvCalcProfile(void* profiler, void* iccProfile, KvProgressCallBack progress,
                       void* user) override;
    long KvSetProfilerOption(void* profiler, const char* key, const char* value) override;
    long KvGetProfilerOption(void* profiler, const char* key, char* out) override;
    long KvSetOptionProfile(void* profiler, const char* key, void* iccProfile) override;
    long KvImportProfilerOptions(void* profiler, KvFileSpec* file) override;
    long KvExportProfilerOptions(void* profiler, KvFileSpec* file) override;
    void* KvGetProfilerSeparation(void* profiler) override;
    long KvLinkProfiles2Trafo(void** out, KvFileSpec* src, KvFileSpec* dst, int intent,
                              int linkType) override;
    long KvLinkProfiles(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int grid, int intent,
                        int linkType, KvProgressCallBack progress, void* user) override;
    long KvLinkProfilesEx(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int count,
                          KvVectorDataSet* set1, KvVectorDataSet* set2, KvVectorDataSet* set3,
                          int grid, int intent, KvProgressCallBack progress, void* user) override;
    KvVectorDataSet* KvInitVectorDataSet(KvVectorDataSet* set, long colorType,
                                         KvVectorDataProc callback, void* user) override;
    long KvKaleidonSetOption(const char* key, const char* value) override;
    long KvGetICCProfileTrafo(void** out, void* iccProfile, int toPCS, int intent) override;
    long KvConcatICCProfiles(void** out, int count, KvFileSpec** files, int* intents) override;
    long KvConcatICCProfileRefs(void** out, int count, void** iccProfiles, int* intents) override;
    long KvConcatICCProfilesEx(void** out, unsigned long srcType, unsigned long dstType, int count,
                               KvFileSpec** files, int* intents) override;
    KvFileSpec* KvNewFileSpecRef() override;
    void KvFreeFileSpecRef(KvFileSpec* fileSpec) override;
    KvFileSpec* KvName2FileSpec(KvFileSpec* fileSpec, const char* path) override;
    void KvFileSpec2Name(KvFileSpec* fileSpec, char* buf, long len) override;
    void KvFileSpec2FullName(KvFileSpec* fileSpec, char* buf, long len) override;
    KvFileSpec* KvFSSpec2FileSpec(KvFileSpec* fileSpec, const struct FSSpec* file) override;
    void* KvNewICCProfileRef() override;
    void KvFreeICCProfileRef(void* profile) override;
    long KvReadProfile(void* profile, KvFileSpec* file) override;
    long KvWriteProfile(void* profile, KvFileSpec* file, int flags) override;
    long KvWriteProfileToMemory(void* profile, void* buf, long bufLen, long* outLen) override;
    long KvReadProfileFromMemory(void* profile, void* data, long len) override;
    void* KvNewKvLinearizationRef() override;
    void KvFreeKvLinearizationRef(void* lin) override;
    long KvCalcLinearization(void* lin, int count, KvVectorDataSet* dcs, KvVectorDataSet* pcs,
                             double* maxValues) override;
    long KvCalcReferenceLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                      KvVectorDataSet* pcs, int refCount, KvVectorDataSet* refDcs,
                                      KvVectorDataSet* refPcs) override;
    long KvCalcGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                           KvVectorDataSet* pcs) override;
    long KvAdjustGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                             KvVectorDataSet* pcs) override;
    long KvLimitSlope(void* lin, double minSlope, double maxSlope) override;
    void* KvNewKvLink8Ref() override;
    void KvFreeKvLink8Ref(void* link) override;
    long KvColorTrafo2Link8(void* link, void* trafo, int gridOrder) override;
    long KvLink8Match(void* link, long pixelCount, unsigned char* in, unsigned char* out,
                      int inSkip, int outSkip, KvProgressCallBack progress, void* user) override;
    long KvLink8MatchPlanes(void* link, long pixelCount, unsigned char** inPlanes,
                            unsigned char** outPlanes, long inStep, long outStep,
                            KvProgressCallBack progress, void* user) override;
    long KvSaveLink8(void* link, KvFileSpec* file) override;
    long KvLoadLink8(void* link, KvFileSpec* file) override;
    long KvSaveLink8ToMemory(void* link, void* buffer, long bufferLength, long* length) override;
    long KvLoadLink8FromMemory(void* link, void* data, long length) override;
    void* KvNewKvLink16Ref() override;
    void KvFreeKvLink16Ref(void* link) override;
    long KvColorTrafo2Link16(void* link, void* trafo, int gridOrder) override;
    long KvLink16Match(void* link, long pixelCount, unsigned short* in, unsigned short* out,
                       int inSkip, int outSkip, KvProgressCallBack progress, void* user) override;
    long KvLink16MatchPlanes(void* link, long pixelCount, unsigned short** inPlanes,
                             unsigned short** outPlanes, long inStep, long outStep,
                             KvProgressCallBack progress, void* user) override;
    long KvSaveLink16(void* link, KvFileSpec* file) override;
    long KvLoadLink16(void* link, KvFileSpec* file) override;
    long KvSaveLink16ToMemory(void* link, void* buffer, long bufferLength, long* length) override;
    long KvLoadLink16FromMemory(void* link, void* data, long length) override;
    void* KvNewKvMCLink8Ref() override;
    long KvDLProfiles2MCLink8(void* mcLink, int count, KvFileSpec** deviceLinks,
                              int* gridOrders) override;
    long KvDLTrafos2MCLink8(void* mcLink, int count, void** trafos, int* gridOrders) override;
    void* KvNewKvMCLink16Ref() override;
    long KvDLProfiles2MCLink16(void* mcLink, int count, KvFileSpec** deviceLinks,
                               int* gridOrders) override;
    long KvDLTrafos2MCLink16(void* mcLink, int count, void** trafos, int* gridOrders) override;
    void* KvNewMixProfilerRef() override;
    long KvSetMixProfilerProfile(void* mixProfiler, KvFileSpec* profile) override;
    void* KvNewKvTrafoRef() override;
    void* KvNewCustomTrafoRef(int srcDim, int dstDim, unsigned long srcType, unsigned long dstType,
                              KvCustomTrafoProc fn, void* user) override;
    void KvFreeKvTrafoRef(void* trafo) override;
    void* KvConcatenateTrafos(void* t1, void* t2, void* t3, void* t4, void* t5, void* t6) override;
    // Returns long like the result code methods, but answers 0 instead of 1 when missing. The
    // return type alone therefore cannot decide the answer, and a new method of this kind needs
    // that choice made deliberately.
    long KvGetTrafoSrcDim(void* trafo) override;
    long KvGetTrafoDstDim(void* trafo) override;
    long KvGetTrafoSrcType(void* trafo) override;
    long KvGetTrafoDstType(void* trafo) override;
    long KvDoTrafo(void* trafo, const double* in, double* out) override;
    void* KvNewExceptionTrafoRef(void* trafo, long exceptions, double rangePercent,
                                 const char* exceptionColors) override;
    long KvSetTrafoOption(void* trafo, const char* key, const char* value) override;
    long KvGetProfileOption(void* profile, const char* key, char* buf, long len) override;
    long KvSetProfileOption(void* profile, const char* key, const char* value) override;
    void* KvNewKvCorrectionRef() override;
    void KvFreeKvCorrectionRef(void* ref) override;
    long KvCorrectionSetData(void* ref, int count, KvVectorDataSet* dcs,
                             KvVectorDataSet* pcs) override;
    long KvCorrectionGetDataInfo(void* ref, long* sampleCount, long* dcsChannels, long* pcsChannels,
                                 long* dcsType, long* pcsType) override;
    long KvCorrectionGetDataSample(void* ref, long index, long dcsLength, long pcsLength,
                                   double* dcsOut, double* pcsOut) override;
    long KvCorrectionReadData(void* ref, KvFileSpec* file) override;
    long KvCorrectionWriteData(void* ref, KvFileSpec* file) override;
    long KvDoCorrection(void* ref, const char* key, const char* value, KvProgressCallBack progress,
                        void* user) override;
    void* KvNewMemory(long size) override;
    void KvFreeMemory(void* block) override;
    void* KvCorrectionWriteToMemory(void* ref, long* length) override;
    long KvKaleidonGetInfo(const char* key, char* buf, int len) override;
    long KvCorrectionGetCxFReading(void* ref, char* text, int len, long* objects) override;
    long KvCheckProfile(void* profile, const char* options, unsigned long* repaired,
                        KvFileSpec* report) override;

private:
    // Calls a table entry through the type R(*)(A...). R cannot be deduced and must be named; A
    // follows from the arguments. Call<long>(entry, profiler, trafo) with two void pointers uses
    // long(*)(void*, void*). The deduced type must equal the function's real signature, since
    // calling through another type is undefined: a literal 0 for a long parameter would deduce
    // int. Pass the method's own parameters unconverted.
    template <class R, class... A> R Call(int entry, A... args) const;
    // Freeing the library makes each table entry that points into it invalid, so the table must be
    // rebound, or the object ended, before another forwarding call.
    void FreeLibrary();

    // Null while the table is bound to this engine's own functions. Owned by this object, which is
    // why copying is disabled.
    KvLibrary* fLibrary = nullptr;
    // Starts with every entry null, meaning absent, until a binding fills it. Entries taken from a
    // library are valid only while fLibrary stays loaded, so the two members must change together.
    // The class has no lock member: do not run Load, InitInternal or Delete while another thread
    // is inside a forwarding call.
    Entry fTable[kEntryCount] = {};
};

// Bound to this engine's own functions from the library's start; handed out by no
// function.
extern KaleidonPluginImpl& gKaleidonPluginImplInstance;
