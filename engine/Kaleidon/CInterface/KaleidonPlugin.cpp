// The plug-in object: the C interface behind virtual methods, forwarded through a table
// of function pointers bound to this engine or to another engine library.
#include "Kaleidon/CInterface/KaleidonPlugin.h"

#include <cstring>
#include <memory>
#include <type_traits>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvLinkFunctions.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"
#include "KvTools/KvLibrary.h"

// Not exported (defined beside the other transform functions): reached through the
// table only.
void* KvConcatenateTrafos(void* t1, void* t2, void* t3, void* t4, void* t5, void* t6);

namespace
{

// The table's entries, in table order.
enum EntryIndex
{
    // The first entry is index 0 and each later one counts up by one, so an entry's position here
    // is also its slot in fTable and the position of its name in kEntryNames. A new entry has to
    // go into both lists at the same place, because Load pairs a slot with its symbol by index
    // alone.
    kKvNewKvProfilerRef,
    kKvFreeKvProfilerRef,
    kKvSetProfilerData,
    kKvSetProfilerTrafo,
    kKvSaveProfile,
    kKvCalcProfile,
    kKvSetProfilerOption,
    kKvGetProfilerOption,
    kKvSetOptionProfile,
    kKvImportProfilerOptions,
    kKvExportProfilerOptions,
    kKvGetProfilerSeparation,
    kKvLinkProfiles2Trafo,
    kKvLinkProfiles,
    kKvLinkProfilesEx,
    kKvInitVectorDataSet,
    kKvKaleidonSetOption,
    kKvGetICCProfileTrafo,
    kKvConcatICCProfiles,
    kKvConcatICCProfileRefs,
    kKvConcatICCProfilesEx,
    kKvNewFileSpecRef,
    kKvFreeFileSpecRef,
    kKvName2FileSpec,
    kKvFileSpec2Name,
    kKvFileSpec2FullName,
    kKvFSSpec2FileSpec,
    kKvNewICCProfileRef,
    kKvFreeICCProfileRef,
    kKvReadProfile,
    kKvWriteProfile,
    kKvWriteProfileToMemory,
    kKvReadProfileFromMemory,
    kKvNewKvLinearizationRef,
    kKvFreeKvLinearizationRef,
    kKvCalcLinearization,
    kKvCalcReferenceLinearization,
    kKvCalcGrayBalance,
    kKvAdjustGrayBalance,
    kKvLimitSlope,
    // Index 40. This is the one slot InitInternal leaves null; Load fills it if the loaded library
    // exports the name. None of the forwarding methods below passes it to Call, so the pointer is
    // reached through GetEntry(40).
    kKvLimitSlopeEx,
    kKvNewKvLink8Ref,
    kKvFreeKvLink8Ref,
    kKvColorTrafo2Link8,
    kKvLink8Match,
    kKvLink8MatchPlanes,
    kKvSaveLink8,
    kKvLoadLink8,
    kKvSaveLink8ToMemory,
    kKvLoadLink8FromMemory,
    kKvNewKvLink16Ref,
    kKvFreeKvLink16Ref,
    kKvColorTrafo2Link16,
    kKvLink16Match,
    kKvLink16MatchPlanes,
    kKvSaveLink16,
    kKvLoadLink16,
    kKvSaveLink16ToMemory,
    kKvLoadLink16FromMemory,
    kKvNewKvMCLink8Ref,
    kKvDLProfiles2MCLink8,
    kKvDLTrafos2MCLink8,
    kKvNewKvMCLink16Ref,
    kKvDLProfiles2MCLink16,
    kKvDLTrafos2MCLink16,
    kKvNewMixProfilerRef,
    kKvSetMixProfilerProfile,
    kKvNewKvTrafoRef,
    kKvNewCustomTrafoRef,
    kKvFreeKvTrafoRef,
    kKvConcatenateTrafos,
    // This entry and the next three, indices 71 to 74, must stay adjacent and in this order: Call
    // tests them as one range to decide that a missing function answers 0. An entry inserted
    // between them would answer 0 as well instead of an error code.
    kKvGetTrafoSrcDim,
    kKvGetTrafoDstDim,
    kKvGetTrafoSrcType,
    kKvGetTrafoDstType,
    kKvDoTrafo,
    kKvNewExceptionTrafoRef,
    kKvSetTrafoOption,
    kKvGetProfileOption,
    kKvSetProfileOption,
    kKvNewKvCorrectionRef,
    kKvFreeKvCorrectionRef,
    kKvCorrectionSetData,
    kKvCorrectionGetDataInfo,
    kKvCorrectionGetDataSample,
    kKvCorrectionReadData,
    kKvCorrectionWriteData,
    kKvCorrectionWriteToMemory,
    kKvDoCorrection,
    kKvNewMemory,
    kKvFreeMemory,
    kKvKaleidonGetInfo,
    kKvCorrectionGetCxFReading,
    kKvCheckProfile,
    // Stands at 94, the number of real entries before it, and is no slot itself. New entries go
    // above it, and kEntryCount has to grow with them, or the assertions below stop the build.
    kEntryEnd
};

// The strings are the exact symbol names Load looks up in a library, so a misspelt one is no
// compile error; it only shows up as a null slot after loading. Call also uses them in its message
// about a function that is not available.
const char* const kEntryNames[] = {
    "KvNewKvProfilerRef",
    "KvFreeKvProfilerRef",
    "KvSetProfilerData",
    "KvSetProfilerTrafo",
    "KvSaveProfile",
    "KvCalcProfile",
    "KvSetProfilerOption",
    "KvGetProfilerOption",
    "KvSetOptionProfile",
    "KvImportProfilerOptions",
    "KvExportProfilerOptions",
    "KvGetProfilerSeparation",
    "KvLinkProfiles2Trafo",
    "KvLinkProfiles",
    "KvLinkProfilesEx",
    "KvInitVectorDataSet",
    "KvKaleidonSetOption",
    "KvGetICCProfileTrafo",
    "KvConcatICCProfiles",
    "KvConcatICCProfileRefs",
    "KvConcatICCProfilesEx",
    "KvNewFileSpecRef",
    "KvFreeFileSpecRef",
    "KvName2FileSpec",
    "KvFileSpec2Name",
    "KvFileSpec2FullName",
    "KvFSSpec2FileSpec",
    "KvNewICCProfileRef",
    "KvFreeICCProfileRef",
    "KvReadProfile",
    "KvWriteProfile",
    "KvWriteProfileToMemory",
    "KvReadProfileFromMemory",
    "KvNewKvLinearizationRef",
    "KvFreeKvLinearizationRef",
    "KvCalcLinearization",
    "KvCalcReferenceLinearization",
    "KvCalcGrayBalance",
    "KvAdjustGrayBalance",
    "KvLimitSlope",
    "KvLimitSlopeEx",
    "KvNewKvLink8Ref",
    "KvFreeKvLink8Ref",
    "KvColorTrafo2Link8",
    "KvLink8Match",
    "KvLink8MatchPlanes",
    "KvSaveLink8",
    "KvLoadLink8",
    "KvSaveLink8ToMemory",
    "KvLoadLink8FromMemory",
    "KvNewKvLink16Ref",
    "KvFreeKvLink16Ref",
    "KvColorTrafo2Link16",
    "KvLink16Match",
    "KvLink16MatchPlanes",
    "KvSaveLink16",
    "KvLoadLink16",
    "KvSaveLink16ToMemory",
    "KvLoadLink16FromMemory",
    "KvNewKvMCLink8Ref",
    "KvDLProfiles2MCLink8",
    "KvDLTrafos2MCLink8",
    "KvNewKvMCLink16Ref",
    "KvDLProfiles2MCLink16",
    "KvDLTrafos2MCLink16",
    "KvNewMixProfilerRef",
    "KvSetMixProfilerProfile",
    "KvNewKvTrafoRef",
    "KvNewCustomTrafoRef",
    "KvFreeKvTrafoRef",
    "KvConcatenateTrafos",
    "KvGetTrafoSrcDim",
    "KvGetTrafoDstDim",
    "KvGetTrafoSrcType",
    "KvGetTrafoDstType",
    "KvDoTrafo",
    "KvNewExceptionTrafoRef",
    "KvSetTrafoOption",
    "KvGetProfileOption",
    "KvSetProfileOption",
    "KvNewKvCorrectionRef",
    "KvFreeKvCorrectionRef",
    "KvCorrectionSetData",
    "KvCorrectionGetDataInfo",
    "KvCorrectionGetDataSample",
    "KvCorrectionReadData",
    "KvCorrectionWriteData",
    "KvCorrectionWriteToMemory",
    "KvDoCorrection",
    "KvNewMemory",
    "KvFreeMemory",
    "KvKaleidonGetInfo",
    "KvCorrectionGetCxFReading",
    "KvCheckProfile",
};

// Both assertions compare counts only: 94 names and 94 enumerators against kEntryCount. Two names
// swapped in one list pass both checks and would bind each of the two slots to the other's
// function in Load, so the order has to be compared by eye.
static_assert(sizeof kEntryNames / sizeof kEntryNames[0] == KaleidonPluginImpl::kEntryCount);
static_assert(kEntryEnd == KaleidonPluginImpl::kEntryCount);

// This engine's function for the method of the same name: the two must have the same
// result and arguments, or this does not compile.
template <class R, class... A>
KaleidonPluginImpl::Entry Own(R (*function)(A...), R (KaleidonPlugin::*)(A...))
{
    // R and A are deduced from both parameters and must agree, which is the whole check; the
    // method pointer has no name because its value is not used. The pattern takes non-const
    // methods only, so making a method const would stop the deduction. The cast drops the
    // signature, and a function pointer may only be called after it is cast back to its own type,
    // which Call does.
    return reinterpret_cast<KaleidonPluginImpl::Entry>(function);
}

// The plug-in libraries this loader opens: shared objects named "*.so".
bool IsLibraryName(const char* path)
{
    // The caller must rule out a null path first, since strlen reads it at once; Load does so in
    // the same condition.
    const size_t n = std::strlen(path);
    // The length test comes first so that path + n - 3 never points before the start of the
    // string. With "a.so", n is 4 and the last three characters match. A bare ".so" has n equal to
    // 3 and is refused, and so are "liba.so.1" and "liba.SO", since the comparison is exact and
    // covers only the end.
    return n > 3 && std::strcmp(path + n - 3, ".so") == 0;
}

} // namespace

namespace
{
// The holder must be defined above the reference that follows: objects of one file are initialised
// in the order of their definitions, and the reference is bound by dereferencing the holder.
KvNeverDestroyed<KaleidonPluginImpl> gKaleidonPluginImplObject;
}
// This object is built without a path, so its table points at this engine's own functions. Code
// that runs during the static initialisation of another file cannot count on the reference being
// bound yet, because the order between files is not fixed.
KaleidonPluginImpl& gKaleidonPluginImplInstance = *gKaleidonPluginImplObject;

// A new object works at once with this engine's functions; Load is an optional second step that
// replaces them. InitInternal begins by looking at fLibrary, so that member has to be null already
// when this body runs.
KaleidonPluginImpl::KaleidonPluginImpl()
{
    InitInternal();
}

// Releasing the library makes pointers into it invalid, including those handed out earlier by
// GetEntry.
KaleidonPluginImpl::~KaleidonPluginImpl()
{
    FreeLibrary();
}

// Accepts any int: 0 to 93 give a name, while -1 and 94 give null. The string is a constant of
// this file, so the caller does not free it, and it is the same whichever library is bound.
const char* KaleidonPluginImpl::EntryName(int index)
{
    return index >= 0 && index < kEntryCount ? kEntryNames[index] : nullptr;
}

// Null has two meanings here: the index is out of range, or the bound engine lacks the function.
// EntryName tells them apart, since it is null only for a bad index. The result has lost its
// signature and must be cast back to the function's real type before a call, and it must not be
// kept beyond the next Load or InitInternal.
KaleidonPluginImpl::Entry KaleidonPluginImpl::GetEntry(int index) const
{
    return index >= 0 && index < kEntryCount ? fTable[index] : nullptr;
}

// Drops the library but leaves fTable as it was, so after a library has been released the slots
// point into it until they are rewritten. InitInternal and Load therefore refill the table right
// after this call, and the destructor has no further use for it. Setting fLibrary to null makes a
// second call do nothing.
void KaleidonPluginImpl::FreeLibrary()
{
    if (fLibrary != nullptr) fLibrary->Delete();
    fLibrary = nullptr;
}

// Binds the table to this engine, both for a new object and for one that had a library loaded.
// Afterwards fLibrary is null, so Available answers false and Delete does nothing, although the
// forwarding methods work.
void KaleidonPluginImpl::InitInternal()
{
    FreeLibrary();
    // The table is built in a local array that starts with 94 null slots, so an entry without an
    // assignment below ends up null, the state Call recognises as missing. The copy at the end
    // then replaces every slot at once, including those left from a library.
    Entry own[kEntryCount] = {};
    // The leading :: is needed: inside this class the plain name would find the forwarding method
    // and not the engine's function. Each line names its entry three times, and Own compares only
    // the signatures of the last two, so the index on the left has to be checked by hand.
    own[kKvNewKvProfilerRef] = Own(&::KvNewKvProfilerRef, &KaleidonPlugin::KvNewKvProfilerRef);
    own[kKvFreeKvProfilerRef] = Own(&::KvFreeKvProfilerRef, &KaleidonPlugin::KvFreeKvProfilerRef);
    own[kKvSetProfilerData] = Own(&::KvSetProfilerData, &KaleidonPlugin::KvSetProfilerData);
    own[kKvSetProfilerTrafo] = Own(&::KvSetProfilerTrafo, &KaleidonPlugin::KvSetProfilerTrafo);
    own[kKvSaveProfile] = Own(&::KvSaveProfile, &KaleidonPlugin::KvSaveProfile);
    own[kKvCalcProfile] = Own(&::KvCalcProfile, &KaleidonPlugin::KvCalcProfile);
    own[kKvSetProfilerOption] = Own(&::KvSetProfilerOption, &KaleidonPlugin::KvSetProfilerOption);
    own[kKvGetProfilerOption] = Own(&::KvGetProfilerOption, &KaleidonPlugin::KvGetProfilerOption);
    own[kKvImportProfilerOptions] =
        Own(&::KvImportProfilerOptions, &KaleidonPlugin::KvImportProfilerOptions);
    own[kKvExportProfilerOptions] =
        Own(&::KvExportProfilerOptions, &KaleidonPlugin::KvExportProfilerOptions);
    own[kKvGetProfilerSeparation] =
        Own(&::KvGetProfilerSeparation, &KaleidonPlugin::KvGetProfilerSeparation);
    own[kKvInitVectorDataSet] = Own(&::KvInitVectorDataSet, &KaleidonPlugin::KvInitVectorDataSet);
    own[kKvKaleidonSetOption] = Own(&::KvKaleidonSetOption, &KaleidonPlugin::KvKaleidonSetOption);
    own[kKvGetICCProfileTrafo] =
        Own(&::KvGetICCProfileTrafo, &KaleidonPlugin::KvGetICCProfileTrafo);
    own[kKvConcatICCProfiles] = Own(&::KvConcatICCProfiles, &KaleidonPlugin::KvConcatICCProfiles);
    own[kKvConcatICCProfileRefs] =
        Own(&::KvConcatICCProfileRefs, &KaleidonPlugin::KvConcatICCProfileRefs);
    own[kKvConcatICCProfilesEx] =
        Own(&::KvConcatICCProfilesEx, &KaleidonPlugin::KvConcatICCProfilesEx);
    own[kKvNewFileSpecRef] = Own(&::KvNewFileSpecRef, &KaleidonPlugin::KvNewFileSpecRef);
    own[kKvFreeFileSpecRef] = Own(&::KvFreeFileSpecRef, &KaleidonPlugin::KvFreeFileSpecRef);
    own[kKvName2FileSpec] = Own(&::KvName2FileSpec, &KaleidonPlugin::KvName2FileSpec);
    own[kKvFileSpec2Name] = Own(&::KvFileSpec2Name, &KaleidonPlugin::KvFileSpec2Name);
    own[kKvFileSpec2FullName] = Own(&::KvFileSpec2FullName, &KaleidonPlugin::KvFileSpec2FullName);
    own[kKvFSSpec2FileSpec] = Own(&::KvFSSpec2FileSpec, &KaleidonPlugin::KvFSSpec2FileSpec);
    own[kKvNewICCProfileRef] = Own(&::KvNewICCProfileRef, &KaleidonPlugin::KvNewICCProfileRef);
    own[kKvFreeICCProfileRef] = Own(&::KvFreeICCProfileRef, &KaleidonPlugin::KvFreeICCProfileRef);
    own[kKvReadProfile] = Own(&::KvReadProfile, &KaleidonPlugin::KvReadProfile);
    own[kKvWriteProfile] = Own(&::KvWriteProfile, &KaleidonPlugin::KvWriteProfile);
    own[kKvWriteProfileToMemory] =
        Own(&::KvWriteProfileToMemory, &KaleidonPlugin::KvWriteProfileToMemory);
    own[kKvReadProfileFromMemory] =
        Own(&::KvReadProfileFromMemory, &KaleidonPlugin::KvReadProfileFromMemory);
    own[kKvNewKvTrafoRef] = Own(&::KvNewKvTrafoRef, &KaleidonPlugin::KvNewKvTrafoRef);
    own[kKvNewCustomTrafoRef] = Own(&::KvNewCustomTrafoRef, &KaleidonPlugin::KvNewCustomTrafoRef);
    own[kKvFreeKvTrafoRef] = Own(&::KvFreeKvTrafoRef, &KaleidonPlugin::KvFreeKvTrafoRef);
    // This function is known here only through the declaration at the top of the file. Own
    // compares that declaration with the method, not with the definition; if the definition's
    // parameters changed, the declaration would name a different overload and the link would fail.
    own[kKvConcatenateTrafos] = Own(&::KvConcatenateTrafos, &KaleidonPlugin::KvConcatenateTrafos);
    own[kKvGetTrafoSrcDim] = Own(&::KvGetTrafoSrcDim, &KaleidonPlugin::KvGetTrafoSrcDim);
    own[kKvGetTrafoDstDim] = Own(&::KvGetTrafoDstDim, &KaleidonPlugin::KvGetTrafoDstDim);
    own[kKvGetTrafoSrcType] = Own(&::KvGetTrafoSrcType, &KaleidonPlugin::KvGetTrafoSrcType);
    own[kKvGetTrafoDstType] = Own(&::KvGetTrafoDstType, &KaleidonPlugin::KvGetTrafoDstType);
    own[kKvDoTrafo] = Own(&::KvDoTrafo, &KaleidonPlugin::KvDoTrafo);
    own[kKvNewExceptionTrafoRef] =
        Own(&::KvNewExceptionTrafoRef, &KaleidonPlugin::KvNewExceptionTrafoRef);
    own[kKvGetProfileOption] = Own(&::KvGetProfileOption, &KaleidonPlugin::KvGetProfileOption);
    own[kKvSetProfileOption] = Own(&::KvSetProfileOption, &KaleidonPlugin::KvSetProfileOption);
    own[kKvNewKvCorrectionRef] =
        Own(&::KvNewKvCorrectionRef, &KaleidonPlugin::KvNewKvCorrectionRef);
    own[kKvFreeKvCorrectionRef] =
        Own(&::KvFreeKvCorrectionRef, &KaleidonPlugin::KvFreeKvCorrectionRef);
    own[kKvCorrectionSetData] = Own(&::KvCorrectionSetData, &KaleidonPlugin::KvCorrectionSetData);
    own[kKvCorrectionGetDataInfo] =
        Own(&::KvCorrectionGetDataInfo, &KaleidonPlugin::KvCorrectionGetDataInfo);
    own[kKvCorrectionGetDataSample] =
        Own(&::KvCorrectionGetDataSample, &KaleidonPlugin::KvCorrectionGetDataSample);
    own[kKvCorrectionReadData] =
        Own(&::KvCorrectionReadData, &KaleidonPlugin::KvCorrectionReadData);
    own[kKvCorrectionWriteData] =
        Own(&::KvCorrectionWriteData, &KaleidonPlugin::KvCorrectionWriteData);
    own[kKvCorrectionWriteToMemory] =
        Own(&::KvCorrectionWriteToMemory, &KaleidonPlugin::KvCorrectionWriteToMemory);
    own[kKvDoCorrection] = Own(&::KvDoCorrection, &KaleidonPlugin::KvDoCorrection);
    own[kKvNewMemory] = Own(&::KvNewMemory, &KaleidonPlugin::KvNewMemory);
    own[kKvFreeMemory] = Own(&::KvFreeMemory, &KaleidonPlugin::KvFreeMemory);
    own[kKvKaleidonGetInfo] = Own(&::KvKaleidonGetInfo, &KaleidonPlugin::KvKaleidonGetInfo);
    own[kKvCorrectionGetCxFReading] =
        Own(&::KvCorrectionGetCxFReading, &KaleidonPlugin::KvCorrectionGetCxFReading);
    own[kKvCheckProfile] = Own(&::KvCheckProfile, &KaleidonPlugin::KvCheckProfile);
    // The order of the assignments has no meaning, since the enumerator picks the slot. What
    // counts is that every entry this engine offers occurs once; a forgotten one compiles and
    // merely behaves as not available.
    own[kKvSetOptionProfile] = Own(&::KvSetOptionProfile, &KaleidonPlugin::KvSetOptionProfile);
    own[kKvLinkProfiles2Trafo] =
        Own(&::KvLinkProfiles2Trafo, &KaleidonPlugin::KvLinkProfiles2Trafo);
    own[kKvLinkProfiles] = Own(&::KvLinkProfiles, &KaleidonPlugin::KvLinkProfiles);
    own[kKvLinkProfilesEx] = Own(&::KvLinkProfilesEx, &KaleidonPlugin::KvLinkProfilesEx);
    own[kKvNewKvLinearizationRef] =
        Own(&::KvNewKvLinearizationRef, &KaleidonPlugin::KvNewKvLinearizationRef);
    own[kKvFreeKvLinearizationRef] =
        Own(&::KvFreeKvLinearizationRef, &KaleidonPlugin::KvFreeKvLinearizationRef);
    own[kKvCalcLinearization] = Own(&::KvCalcLinearization, &KaleidonPlugin::KvCalcLinearization);
    own[kKvCalcReferenceLinearization] =
        Own(&::KvCalcReferenceLinearization, &KaleidonPlugin::KvCalcReferenceLinearization);
    // This pair shows the limit of the check in Own: KvCalcGrayBalance and KvAdjustGrayBalance
    // take the same arguments and give the same result, so exchanging the two indices would
    // compile and silently run the wrong calculation.
    own[kKvCalcGrayBalance] = Own(&::KvCalcGrayBalance, &KaleidonPlugin::KvCalcGrayBalance);
    own[kKvAdjustGrayBalance] = Own(&::KvAdjustGrayBalance, &KaleidonPlugin::KvAdjustGrayBalance);
    own[kKvLimitSlope] = Own(&::KvLimitSlope, &KaleidonPlugin::KvLimitSlope);
    own[kKvNewKvLink8Ref] = Own(&::KvNewKvLink8Ref, &KaleidonPlugin::KvNewKvLink8Ref);
    own[kKvFreeKvLink8Ref] = Own(&::KvFreeKvLink8Ref, &KaleidonPlugin::KvFreeKvLink8Ref);
    own[kKvColorTrafo2Link8] = Own(&::KvColorTrafo2Link8, &KaleidonPlugin::KvColorTrafo2Link8);
    own[kKvLink8Match] = Own(&::KvLink8Match, &KaleidonPlugin::KvLink8Match);
    own[kKvLink8MatchPlanes] = Own(&::KvLink8MatchPlanes, &KaleidonPlugin::KvLink8MatchPlanes);
    own[kKvSaveLink8] = Own(&::KvSaveLink8, &KaleidonPlugin::KvSaveLink8);
    own[kKvLoadLink8] = Own(&::KvLoadLink8, &KaleidonPlugin::KvLoadLink8);
    own[kKvSaveLink8ToMemory] = Own(&::KvSaveLink8ToMemory, &KaleidonPlugin::KvSaveLink8ToMemory);
    own[kKvLoadLink8FromMemory] =
        Own(&::KvLoadLink8FromMemory, &KaleidonPlugin::KvLoadLink8FromMemory);
    own[kKvNewKvLink16Ref] = Own(&::KvNewKvLink16Ref, &KaleidonPlugin::KvNewKvLink16Ref);
    own[kKvFreeKvLink16Ref] = Own(&::KvFreeKvLink16Ref, &KaleidonPlugin::KvFreeKvLink16Ref);
    own[kKvColorTrafo2Link16] = Own(&::KvColorTrafo2Link16, &KaleidonPlugin::KvColorTrafo2Link16);
    own[kKvLink16Match] = Own(&::KvLink16Match, &KaleidonPlugin::KvLink16Match);
    own[kKvLink16MatchPlanes] = Own(&::KvLink16MatchPlanes, &KaleidonPlugin::KvLink16MatchPlanes);
    own[kKvSaveLink16] = Own(&::KvSaveLink16, &KaleidonPlugin::KvSaveLink16);
    own[kKvLoadLink16] = Own(&::KvLoadLink16, &KaleidonPlugin::KvLoadLink16);
    own[kKvSaveLink16ToMemory] =
        Own(&::KvSaveLink16ToMemory, &KaleidonPlugin::KvSaveLink16ToMemory);
    own[kKvLoadLink16FromMemory] =
        Own(&::KvLoadLink16FromMemory, &KaleidonPlugin::KvLoadLink16FromMemory);
    own[kKvNewKvMCLink8Ref] = Own(&::KvNewKvMCLink8Ref, &KaleidonPlugin::KvNewKvMCLink8Ref);
    own[kKvDLProfiles2MCLink8] =
        Own(&::KvDLProfiles2MCLink8, &KaleidonPlugin::KvDLProfiles2MCLink8);
    own[kKvDLTrafos2MCLink8] = Own(&::KvDLTrafos2MCLink8, &KaleidonPlugin::KvDLTrafos2MCLink8);
    own[kKvNewKvMCLink16Ref] = Own(&::KvNewKvMCLink16Ref, &KaleidonPlugin::KvNewKvMCLink16Ref);
    own[kKvDLProfiles2MCLink16] =
        Own(&::KvDLProfiles2MCLink16, &KaleidonPlugin::KvDLProfiles2MCLink16);
    own[kKvDLTrafos2MCLink16] = Own(&::KvDLTrafos2MCLink16, &KaleidonPlugin::KvDLTrafos2MCLink16);
    own[kKvNewMixProfilerRef] = Own(&::KvNewMixProfilerRef, &KaleidonPlugin::KvNewMixProfilerRef);
    own[kKvSetMixProfilerProfile] =
        Own(&::KvSetMixProfilerProfile, &KaleidonPlugin::KvSetMixProfilerProfile);
    own[kKvSetTrafoOption] = Own(&::KvSetTrafoOption, &KaleidonPlugin::KvSetTrafoOption);
    // kKvLimitSlopeEx stays null: this engine has no such function.
    std::memcpy(fTable, own, sizeof fTable);
}

// Rebinds the whole object to another engine library. The steps that can fail with the errors
// thrown here come before the old library is released, so after a bad name or a failed load the
// object still has its former library and table. Handles made through the old table belong to the
// old engine and should be freed before a successful Load.
void KaleidonPluginImpl::Load(const char* path)
{
    // The null test has to stand first, because IsLibraryName measures the string without looking
    // for null.
    if (path == nullptr || !IsLibraryName(path))
        throw KvError(26, "plug-in: not a shared library name (*.so)", __FILE__, __LINE__);
    KvLibrary::RequireLoader();
    KvLibrary* library = KvLibrary::New(KvFileSpec(KvString(path)));
    if (library == nullptr)
        throw KvError(26, (KvString("plug-in: cannot load ") + path).c_str(), __FILE__, __LINE__);
    // Only now, with the new library in hand, is the old one given up. Moving this above the null
    // check would leave the table pointing into a released library whenever loading failed.
    FreeLibrary();
    fLibrary = library;
    // All 94 slots are overwritten, including those whose symbol is not found, which become null.
    // The object therefore never mixes engines: a function missing from the library is answered by
    // Call and not by this engine's own version, which would receive handles it did not create.
    for (int i = 0; i < kEntryCount; ++i)
        fTable[i] = reinterpret_cast<Entry>(fLibrary->ResolveSymbol(KvString(kEntryNames[i])));
}

// Asks about the loaded library only. Without one the answer is false for any name, even for
// functions the built-in table offers. A null name asks just whether a library is loaded. Other
// names are looked up in the library itself, so a symbol that is not in kEntryNames can be found
// too.
bool KaleidonPluginImpl::Available(const char* name)
{
    if (fLibrary == nullptr) return false;
    return name == nullptr || fLibrary->ResolveSymbol(KvString(name)) != nullptr;
}

// Ends an object obtained from KvNewKaleidonPlugin, which has a library from its successful Load.
// An object bound to this engine is left alone, so calling this on the global instance while it
// has no library does nothing.
void KaleidonPluginImpl::Delete()
{
    if (fLibrary == nullptr) return;
    // Nothing may touch a member after this statement, and the caller's pointer is dead once the
    // call returns.
    delete this; // frees the library
}

// Forwards to the entry, or answers for a missing one: nothing, null or 0 for a
// function without a result, with a handle, a pointer, a dimension or a colour type as
// result; 1 (UndefProc) for a function whose result is a code.
template <class R, class... A> R KaleidonPluginImpl::Call(int entry, A... args) const
{
    // A is deduced from the arguments, so the function type rebuilt here is right only if each
    // forwarding method passes its parameters with exactly their declared types. Passing a literal
    // 0 where the function takes a long would build a type with int, and the call would be
    // undefined with no warning. The index is not checked either; it has to be one of the
    // enumerators.
    if (fTable[entry] != nullptr) return reinterpret_cast<R (*)(A...)>(fTable[entry])(args...);
    if constexpr (std::is_same_v<R, long>)
    {
        // Callers read these four results as a dimension or a colour type, where an error code of
        // 1 would look like a real answer, such as one channel. Zero cannot be mistaken that way
        // for a dimension.
        if (entry >= kKvGetTrafoSrcDim && entry <= kKvGetTrafoDstType) return 0;
        // The error object is built only to turn the message into a result code; it is not thrown,
        // so a missing function reaches the caller as an ordinary return value.
        return static_cast<long>(
            KvError(1, (KvString(kEntryNames[entry]) + " is not available").c_str(), __FILE__,
                    __LINE__)
                .GetErr());
    }
    else
        return R();
}

// The caller owns the result and gives it back with Delete, which works because an object returned
// from here has a library loaded.
extern "C" KaleidonPlugin* KvNewKaleidonPlugin(const char* path)
{
    // Load reports a bad name or a failed load by throwing, and this is a C interface, so the work
    // is done inside the frame and not directly in the function body.
    return KvQuietFrame<KaleidonPlugin*>(nullptr,
                                         [&]() -> KaleidonPlugin*
                                         {
                                             // The unique_ptr destroys the object if Load throws.
                                             // The constructor has already filled the table with
                                             // this engine's functions, but such an object is not
                                             // handed out, because release comes only after Load
                                             // has returned.
                                             auto plugin = std::make_unique<KaleidonPluginImpl>();
                                             plugin->Load(path);
                                             return plugin.release();
                                         });
}

// --- forwarding methods ------------------------------------------------------------------

void* KaleidonPluginImpl::KvNewKvProfilerRef()
{
    // The pattern of all the methods below: the result type is given in the angle brackets and
    // must match the method's own, and the parameters follow unchanged and in order. Call does not
    // compare the index with the arguments, so a wrong enumerator compiles. With a missing
    // function this one returns null, which callers have to expect from any method that creates a
    // handle.
    return Call<void*>(kKvNewKvProfilerRef);
}

void KaleidonPluginImpl::KvFreeKvProfilerRef(void* profiler)
{
    // Returning a void expression is allowed and keeps the pattern uniform. A handle has to be
    // freed through the object that created it, since another object's table may lead to a
    // different engine.
    return Call<void>(kKvFreeKvProfilerRef, profiler);
}

long KaleidonPluginImpl::KvSetProfilerData(void* profiler, int count, KvVectorDataSet* dcs,
                                           KvVectorDataSet* pcs)
{
    return Call<long>(kKvSetProfilerData, profiler, count, dcs, pcs);
}

long KaleidonPluginImpl::KvSetProfilerTrafo(void* profiler, void* trafo)
{
    return Call<long>(kKvSetProfilerTrafo, profiler, trafo);
}

long KaleidonPluginImpl::KvSaveProfile(void* profiler, KvFileSpec* file,
                                       KvProgressCallBack progress, void* user)
{
    // The callback and its user pointer are handed on unread, so a loaded library calls straight
    // back into the caller's code while this call is running.
    return Call<long>(kKvSaveProfile, profiler, file, progress, user);
}

long KaleidonPluginImpl::KvCalcProfile(void* profiler, void* iccProfile,
                                       KvProgressCallBack progress, void* user)
{
    return Call<long>(kKvCalcProfile, profiler, iccProfile, progress, user);
}

long KaleidonPluginImpl::KvSetProfilerOption(void* profiler, const char* key, const char* value)
{
    return Call<long>(kKvSetProfilerOption, profiler, key, value);
}

long KaleidonPluginImpl::KvGetProfilerOption(void* profiler, const char* key, char* out)
{
    // If the function is missing, nothing is written to out, so the buffer may be read only after
    // checking the result. No length is passed here, unlike in KvGetProfileOption.
    return Call<long>(kKvGetProfilerOption, profiler, key, out);
}

long KaleidonPluginImpl::KvSetOptionProfile(void* profiler, const char* key, void* iccProfile)
{
    return Call<long>(kKvSetOptionProfile, profiler, key, iccProfile);
}

long KaleidonPluginImpl::KvImportProfilerOptions(void* profiler, KvFileSpec* file)
{
    return Call<long>(kKvImportProfilerOptions, profiler, file);
}

long KaleidonPluginImpl::KvExportProfilerOptions(void* profiler, KvFileSpec* file)
{
    return Call<long>(kKvExportProfilerOptions, profiler, file);
}

void* KaleidonPluginImpl::KvGetProfilerSeparation(void* profiler)
{
    return Call<void*>(kKvGetProfilerSeparation, profiler);
}

long KaleidonPluginImpl::KvLinkProfiles2Trafo(void** out, KvFileSpec* src, KvFileSpec* dst,
                                              int intent, int linkType)
{
    // A missing function returns 1 and leaves *out as it was, so the result code decides whether
    // the handle may be used. The same holds for the other methods that return a handle through
    // out.
    return Call<long>(kKvLinkProfiles2Trafo, out, src, dst, intent, linkType);
}

long KaleidonPluginImpl::KvLinkProfiles(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst, int grid,
                                        int intent, int linkType, KvProgressCallBack progress,
                                        void* user)
{
    // The three numbers go as grid, intent, linkType. They are all int, so neither the compiler
    // nor Own notices if two of them change places. KvLinkProfilesEx has a different list: count
    // and three sets come before grid, and there is no linkType.
    return Call<long>(kKvLinkProfiles, out, src, dst, grid, intent, linkType, progress, user);
}

long KaleidonPluginImpl::KvLinkProfilesEx(KvFileSpec* out, KvFileSpec* src, KvFileSpec* dst,
                                          int count, KvVectorDataSet* set1, KvVectorDataSet* set2,
                                          KvVectorDataSet* set3, int grid, int intent,
                                          KvProgressCallBack progress, void* user)
{
    return Call<long>(kKvLinkProfilesEx, out, src, dst, count, set1, set2, set3, grid, intent,
                      progress, user);
}

KvVectorDataSet* KaleidonPluginImpl::KvInitVectorDataSet(KvVectorDataSet* set, long colorType,
                                                         KvVectorDataProc callback, void* user)
{
    // On a missing function the result is null and not the set that was passed in, so a caller
    // that chains the result has to test it.
    return Call<KvVectorDataSet*>(kKvInitVectorDataSet, set, colorType, callback, user);
}

long KaleidonPluginImpl::KvKaleidonSetOption(const char* key, const char* value)
{
    // Takes no handle, so it addresses whichever engine this object's table is bound to.
    return Call<long>(kKvKaleidonSetOption, key, value);
}

long KaleidonPluginImpl::KvGetICCProfileTrafo(void** out, void* iccProfile, int toPCS, int intent)
{
    return Call<long>(kKvGetICCProfileTrafo, out, iccProfile, toPCS, intent);
}

long KaleidonPluginImpl::KvConcatICCProfiles(void** out, int count, KvFileSpec** files,
                                             int* intents)
{
    return Call<long>(kKvConcatICCProfiles, out, count, files, intents);
}

long KaleidonPluginImpl::KvConcatICCProfileRefs(void** out, int count, void** iccProfiles,
                                                int* intents)
{
    return Call<long>(kKvConcatICCProfileRefs, out, count, iccProfiles, intents);
}

long KaleidonPluginImpl::KvConcatICCProfilesEx(void** out, unsigned long srcType,
                                               unsigned long dstType, int count, KvFileSpec** files,
                                               int* intents)
{
    // The colour types are unsigned long here but long in KvInitVectorDataSet. Call rebuilds the
    // signature from these types, so the parameters must keep them as declared.
    return Call<long>(kKvConcatICCProfilesEx, out, srcType, dstType, count, files, intents);
}

KvFileSpec* KaleidonPluginImpl::KvNewFileSpecRef()
{
    return Call<KvFileSpec*>(kKvNewFileSpecRef);
}

void KaleidonPluginImpl::KvFreeFileSpecRef(KvFileSpec* fileSpec)
{
    return Call<void>(kKvFreeFileSpecRef, fileSpec);
}

KvFileSpec* KaleidonPluginImpl::KvName2FileSpec(KvFileSpec* fileSpec, const char* path)
{
    return Call<KvFileSpec*>(kKvName2FileSpec, fileSpec, path);
}

void KaleidonPluginImpl::KvFileSpec2Name(KvFileSpec* fileSpec, char* buf, long len)
{
    // A missing function leaves buf untouched, and a void result gives no sign of it. A caller
    // that must know can test GetEntry for this index beforehand or put a terminator into the
    // buffer first.
    return Call<void>(kKvFileSpec2Name, fileSpec, buf, len);
}

void KaleidonPluginImpl::KvFileSpec2FullName(KvFileSpec* fileSpec, char* buf, long len)
{
    return Call<void>(kKvFileSpec2FullName, fileSpec, buf, len);
}

KvFileSpec* KaleidonPluginImpl::KvFSSpec2FileSpec(KvFileSpec* fileSpec, const struct FSSpec* file)
{
    return Call<KvFileSpec*>(kKvFSSpec2FileSpec, fileSpec, file);
}

void* KaleidonPluginImpl::KvNewICCProfileRef()
{
    return Call<void*>(kKvNewICCProfileRef);
}

void KaleidonPluginImpl::KvFreeICCProfileRef(void* profile)
{
    return Call<void>(kKvFreeICCProfileRef, profile);
}

long KaleidonPluginImpl::KvReadProfile(void* profile, KvFileSpec* file)
{
    return Call<long>(kKvReadProfile, profile, file);
}

long KaleidonPluginImpl::KvWriteProfile(void* profile, KvFileSpec* file, int flags)
{
    return Call<long>(kKvWriteProfile, profile, file, flags);
}

long KaleidonPluginImpl::KvWriteProfileToMemory(void* profile, void* buf, long bufLen, long* outLen)
{
    // After a result of 1 for a missing function, neither buf nor outLen has been written, so
    // outLen must not be taken as a size without checking the result.
    return Call<long>(kKvWriteProfileToMemory, profile, buf, bufLen, outLen);
}

long KaleidonPluginImpl::KvReadProfileFromMemory(void* profile, void* data, long len)
{
    return Call<long>(kKvReadProfileFromMemory, profile, data, len);
}

void* KaleidonPluginImpl::KvNewKvLinearizationRef()
{
    return Call<void*>(kKvNewKvLinearizationRef);
}

void KaleidonPluginImpl::KvFreeKvLinearizationRef(void* lin)
{
    return Call<void>(kKvFreeKvLinearizationRef, lin);
}

long KaleidonPluginImpl::KvCalcLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                             KvVectorDataSet* pcs, double* maxValues)
{
    return Call<long>(kKvCalcLinearization, lin, count, dcs, pcs, maxValues);
}

long KaleidonPluginImpl::KvCalcReferenceLinearization(void* lin, int count, KvVectorDataSet* dcs,
                                                      KvVectorDataSet* pcs, int refCount,
                                                      KvVectorDataSet* refDcs,
                                                      KvVectorDataSet* refPcs)
{
    // Each count stands before its own pair of sets: count with dcs and pcs, refCount with refDcs
    // and refPcs. The four sets share one type, so a mix-up would compile.
    return Call<long>(kKvCalcReferenceLinearization, lin, count, dcs, pcs, refCount, refDcs,
                      refPcs);
}

long KaleidonPluginImpl::KvCalcGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                           KvVectorDataSet* pcs)
{
    return Call<long>(kKvCalcGrayBalance, lin, count, dcs, pcs);
}

long KaleidonPluginImpl::KvAdjustGrayBalance(void* lin, int count, KvVectorDataSet* dcs,
                                             KvVectorDataSet* pcs)
{
    return Call<long>(kKvAdjustGrayBalance, lin, count, dcs, pcs);
}

long KaleidonPluginImpl::KvLimitSlope(void* lin, double minSlope, double maxSlope)
{
    return Call<long>(kKvLimitSlope, lin, minSlope, maxSlope);
}

void* KaleidonPluginImpl::KvNewKvLink8Ref()
{
    return Call<void*>(kKvNewKvLink8Ref);
}

void KaleidonPluginImpl::KvFreeKvLink8Ref(void* link)
{
    return Call<void>(kKvFreeKvLink8Ref, link);
}

long KaleidonPluginImpl::KvColorTrafo2Link8(void* link, void* trafo, int gridOrder)
{
    // KvColorTrafo2Link16 has the same signature, so the enumerator is all that tells the two
    // apart. When one of these methods is copied for the other width, the index has to be changed
    // with the name.
    return Call<long>(kKvColorTrafo2Link8, link, trafo, gridOrder);
}

long KaleidonPluginImpl::KvLink8Match(void* link, long pixelCount, unsigned char* in,
                                      unsigned char* out, int inSkip, int outSkip,
                                      KvProgressCallBack progress, void* user)
{
    // inSkip and outSkip are int, while the steps of KvLink8MatchPlanes are long. The difference
    // belongs to the signatures and must survive any tidying, because Call derives the function
    // type from it.
    return Call<long>(kKvLink8Match, link, pixelCount, in, out, inSkip, outSkip, progress, user);
}

long KaleidonPluginImpl::KvLink8MatchPlanes(void* link, long pixelCount, unsigned char** inPlanes,
                                            unsigned char** outPlanes, long inStep, long outStep,
                                            KvProgressCallBack progress, void* user)
{
    return Call<long>(kKvLink8MatchPlanes, link, pixelCount, inPlanes, outPlanes, inStep, outStep,
                      progress, user);
}

long KaleidonPluginImpl::KvSaveLink8(void* link, KvFileSpec* file)
{
    return Call<long>(kKvSaveLink8, link, file);
}

long KaleidonPluginImpl::KvLoadLink8(void* link, KvFileSpec* file)
{
    return Call<long>(kKvLoadLink8, link, file);
}

long KaleidonPluginImpl::KvSaveLink8ToMemory(void* link, void* buffer, long bufferLength,
                                             long* length)
{
    return Call<long>(kKvSaveLink8ToMemory, link, buffer, bufferLength, length);
}

long KaleidonPluginImpl::KvLoadLink8FromMemory(void* link, void* data, long length)
{
    return Call<long>(kKvLoadLink8FromMemory, link, data, length);
}

void* KaleidonPluginImpl::KvNewKvLink16Ref()
{
    return Call<void*>(kKvNewKvLink16Ref);
}

void KaleidonPluginImpl::KvFreeKvLink16Ref(void* link)
{
    return Call<void>(kKvFreeKvLink16Ref, link);
}

long KaleidonPluginImpl::KvColorTrafo2Link16(void* link, void* trafo, int gridOrder)
{
    return Call<long>(kKvColorTrafo2Link16, link, trafo, gridOrder);
}

long KaleidonPluginImpl::KvLink16Match(void* link, long pixelCount, unsigned short* in,
                                       unsigned short* out, int inSkip, int outSkip,
                                       KvProgressCallBack progress, void* user)
{
    // The samples are unsigned short here. Using the 8 bit enumerator by mistake would still
    // compile, since the table holds untyped entries, and the 8 bit function would then be called
    // through the wrong type.
    return Call<long>(kKvLink16Match, link, pixelCount, in, out, inSkip, outSkip, progress, user);
}

long KaleidonPluginImpl::KvLink16MatchPlanes(void* link, long pixelCount, unsigned short** inPlanes,
                                             unsigned short** outPlanes, long inStep, long outStep,
                                             KvProgressCallBack progress, void* user)
{
    return Call<long>(kKvLink16MatchPlanes, link, pixelCount, inPlanes, outPlanes, inStep, outStep,
                      progress, user);
}

long KaleidonPluginImpl::KvSaveLink16(void* link, KvFileSpec* file)
{
    return Call<long>(kKvSaveLink16, link, file);
}

long KaleidonPluginImpl::KvLoadLink16(void* link, KvFileSpec* file)
{
    return Call<long>(kKvLoadLink16, link, file);
}

long KaleidonPluginImpl::KvSaveLink16ToMemory(void* link, void* buffer, long bufferLength,
                                              long* length)
{
    return Call<long>(kKvSaveLink16ToMemory, link, buffer, bufferLength, length);
}

long KaleidonPluginImpl::KvLoadLink16FromMemory(void* link, void* data, long length)
{
    return Call<long>(kKvLoadLink16FromMemory, link, data, length);
}

void* KaleidonPluginImpl::KvNewKvMCLink8Ref()
{
    // The table has no separate free entry for this kind of handle, nor for the 16 bit kind.
    return Call<void*>(kKvNewKvMCLink8Ref);
}

long KaleidonPluginImpl::KvDLProfiles2MCLink8(void* mcLink, int count, KvFileSpec** deviceLinks,
                                              int* gridOrders)
{
    return Call<long>(kKvDLProfiles2MCLink8, mcLink, count, deviceLinks, gridOrders);
}

long KaleidonPluginImpl::KvDLTrafos2MCLink8(void* mcLink, int count, void** trafos, int* gridOrders)
{
    return Call<long>(kKvDLTrafos2MCLink8, mcLink, count, trafos, gridOrders);
}

void* KaleidonPluginImpl::KvNewKvMCLink16Ref()
{
    return Call<void*>(kKvNewKvMCLink16Ref);
}

long KaleidonPluginImpl::KvDLProfiles2MCLink16(void* mcLink, int count, KvFileSpec** deviceLinks,
                                               int* gridOrders)
{
    return Call<long>(kKvDLProfiles2MCLink16, mcLink, count, deviceLinks, gridOrders);
}

long KaleidonPluginImpl::KvDLTrafos2MCLink16(void* mcLink, int count, void** trafos,
                                             int* gridOrders)
{
    return Call<long>(kKvDLTrafos2MCLink16, mcLink, count, trafos, gridOrders);
}

void* KaleidonPluginImpl::KvNewMixProfilerRef()
{
    return Call<void*>(kKvNewMixProfilerRef);
}

long KaleidonPluginImpl::KvSetMixProfilerProfile(void* mixProfiler, KvFileSpec* profile)
{
    return Call<long>(kKvSetMixProfilerProfile, mixProfiler, profile);
}

void* KaleidonPluginImpl::KvNewKvTrafoRef()
{
    return Call<void*>(kKvNewKvTrafoRef);
}

void* KaleidonPluginImpl::KvNewCustomTrafoRef(int srcDim, int dstDim, unsigned long srcType,
                                              unsigned long dstType, KvCustomTrafoProc fn,
                                              void* user)
{
    // The function fn stays the caller's code even when the engine is a loaded library, so fn and
    // whatever user points to must remain valid for as long as the engine may call it.
    return Call<void*>(kKvNewCustomTrafoRef, srcDim, dstDim, srcType, dstType, fn, user);
}

void KaleidonPluginImpl::KvFreeKvTrafoRef(void* trafo)
{
    return Call<void>(kKvFreeKvTrafoRef, trafo);
}

void* KaleidonPluginImpl::KvConcatenateTrafos(void* t1, void* t2, void* t3, void* t4, void* t5,
                                              void* t6)
{
    return Call<void*>(kKvConcatenateTrafos, t1, t2, t3, t4, t5, t6);
}

long KaleidonPluginImpl::KvGetTrafoSrcDim(void* trafo)
{
    // One of the four queries that answer 0 when the function is missing, where other methods with
    // a long result answer 1.
    return Call<long>(kKvGetTrafoSrcDim, trafo);
}

long KaleidonPluginImpl::KvGetTrafoDstDim(void* trafo)
{
    return Call<long>(kKvGetTrafoDstDim, trafo);
}

long KaleidonPluginImpl::KvGetTrafoSrcType(void* trafo)
{
    return Call<long>(kKvGetTrafoSrcType, trafo);
}

long KaleidonPluginImpl::KvGetTrafoDstType(void* trafo)
{
    return Call<long>(kKvGetTrafoDstType, trafo);
}

long KaleidonPluginImpl::KvDoTrafo(void* trafo, const double* in, double* out)
{
    // Since a missing function returns 1 without writing out, a caller that ignores the result
    // would go on with whatever values the array held before.
    return Call<long>(kKvDoTrafo, trafo, in, out);
}

void* KaleidonPluginImpl::KvNewExceptionTrafoRef(void* trafo, long exceptions, double rangePercent,
                                                 const char* exceptionColors)
{
    return Call<void*>(kKvNewExceptionTrafoRef, trafo, exceptions, rangePercent, exceptionColors);
}

long KaleidonPluginImpl::KvSetTrafoOption(void* trafo, const char* key, const char* value)
{
    return Call<long>(kKvSetTrafoOption, trafo, key, value);
}

long KaleidonPluginImpl::KvGetProfileOption(void* profile, const char* key, char* buf, long len)
{
    // The length is a long here and in KvFileSpec2Name, but an int in KvKaleidonGetInfo and
    // KvCorrectionGetCxFReading.
    return Call<long>(kKvGetProfileOption, profile, key, buf, len);
}

long KaleidonPluginImpl::KvSetProfileOption(void* profile, const char* key, const char* value)
{
    return Call<long>(kKvSetProfileOption, profile, key, value);
}

void* KaleidonPluginImpl::KvNewKvCorrectionRef()
{
    return Call<void*>(kKvNewKvCorrectionRef);
}

void KaleidonPluginImpl::KvFreeKvCorrectionRef(void* ref)
{
    return Call<void>(kKvFreeKvCorrectionRef, ref);
}

long KaleidonPluginImpl::KvCorrectionSetData(void* ref, int count, KvVectorDataSet* dcs,
                                             KvVectorDataSet* pcs)
{
    return Call<long>(kKvCorrectionSetData, ref, count, dcs, pcs);
}

long KaleidonPluginImpl::KvCorrectionGetDataInfo(void* ref, long* sampleCount, long* dcsChannels,
                                                 long* pcsChannels, long* dcsType, long* pcsType)
{
    // All five outputs are long pointers, so their order is the only guard against a mix-up:
    // sample count, the two channel counts, then the two types. None of them is set when the
    // function is missing.
    return Call<long>(kKvCorrectionGetDataInfo, ref, sampleCount, dcsChannels, pcsChannels, dcsType,
                      pcsType);
}

long KaleidonPluginImpl::KvCorrectionGetDataSample(void* ref, long index, long dcsLength,
                                                   long pcsLength, double* dcsOut, double* pcsOut)
{
    // Both lengths come before both buffers, so dcsLength belongs to dcsOut and pcsLength to
    // pcsOut, although they do not stand side by side.
    return Call<long>(kKvCorrectionGetDataSample, ref, index, dcsLength, pcsLength, dcsOut, pcsOut);
}

long KaleidonPluginImpl::KvCorrectionReadData(void* ref, KvFileSpec* file)
{
    return Call<long>(kKvCorrectionReadData, ref, file);
}

long KaleidonPluginImpl::KvCorrectionWriteData(void* ref, KvFileSpec* file)
{
    return Call<long>(kKvCorrectionWriteData, ref, file);
}

long KaleidonPluginImpl::KvDoCorrection(void* ref, const char* key, const char* value,
                                        KvProgressCallBack progress, void* user)
{
    return Call<long>(kKvDoCorrection, ref, key, value, progress, user);
}

void* KaleidonPluginImpl::KvNewMemory(long size)
{
    // The block comes from the bound engine's allocator and has to go back through KvFreeMemory of
    // the same object, before a Load or InitInternal changes the table. Null may mean that the
    // function is missing.
    return Call<void*>(kKvNewMemory, size);
}

void KaleidonPluginImpl::KvFreeMemory(void* block)
{
    return Call<void>(kKvFreeMemory, block);
}

void* KaleidonPluginImpl::KvCorrectionWriteToMemory(void* ref, long* length)
{
    // The result is a pointer and not a code, so a missing function shows as null, and length is
    // then left unwritten.
    return Call<void*>(kKvCorrectionWriteToMemory, ref, length);
}

long KaleidonPluginImpl::KvKaleidonGetInfo(const char* key, char* buf, int len)
{
    return Call<long>(kKvKaleidonGetInfo, key, buf, len);
}

long KaleidonPluginImpl::KvCorrectionGetCxFReading(void* ref, char* text, int len, long* objects)
{
    return Call<long>(kKvCorrectionGetCxFReading, ref, text, len, objects);
}

long KaleidonPluginImpl::KvCheckProfile(void* profile, const char* options, unsigned long* repaired,
                                        KvFileSpec* report)
{
    // A missing function answers 1 and leaves repaired unset, so the flags may be read only once
    // the result is known to come from the check itself.
    return Call<long>(kKvCheckProfile, profile, options, repaired, report);
}
