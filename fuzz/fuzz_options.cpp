// Feeds the calculator's option store from outside data: the first byte chooses the
// route, the rest is the text. Route 0: an options file (data base text) through
// ImportOptions. Route 1: the 'Info' text of a profile, written to a profile file and
// imported from there. Route 2: "key = value" lines through SetOption. Afterwards the
// store is written as the 'Info' tag of a profile and read back.
//
// Properties: a profile brings in only what IsImportableOption lets through (and
// "SrcType"/"DstType", and a black generation no reader takes, kept for the check
// before any work to refuse); no import brings in "MntrID"; every top-level entry with a
// value, not starting with ".", reads back from the 'Info' tag unchanged, also when an
// entry before it (at any depth) has a name the tag must leave out; with
// "SaveProfilerInfo" 0 no 'Info' tag is written. SetOption never stores the reserved
// name "_DBInfo".

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvOptionTable.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"

#include "FuzzScratch.h"
#include "FuzzSupport.h"

namespace
{
const char* const kFolder = FuzzScratchFolder("fuzz_options");

std::string TempName(const char* extension)
{
    return std::string(kFolder) + "/work" + extension;
}

// The two work files of this process, removed when it ends.
struct WorkFiles
{
    ~WorkFiles()
    {
        std::remove(TempName(".txt").c_str());
        std::remove(TempName(".icc").c_str());
    }
} gWorkFiles;

bool HasZero(const KvString& text)
{
    return std::memchr(text.c_str(), 0, static_cast<size_t>(text.length())) != nullptr;
}

// Every entry the 'Info' tag carries reads back: not the data and profile texts it
// leaves out, nor an entry with a zero byte (which would end its text) or a name that
// the text form reads back as structure ('{', '}', '<', '#' first).
void CheckInfoRoundTrip(QuillProfiler& profiler)
{
    KvICCProfile profile;
    profile.Header().deviceClass = 'prtr';
    profile.Header().colorSpace = 'CMYK';
    profile.Header().pcs = 'Lab ';
    profiler.SetInfoTag(profile);
    // "SaveProfilerInfo" 0 (as its number reads) asks for no 'Info' tag at all.
    if (profiler.GetOption("SaveProfilerInfo", "1", false).atol() == 0)
    {
        Check(profile.GetTag('Info', false) == nullptr,
              "an 'Info' tag was written with \"SaveProfilerInfo\" 0");
        return;
    }
    const KvDataBase info = KvGetProfileInfoDB(profile, nullptr);
    const KvDataBase& store = *profiler.GetOptions();
    for (int i = 0; i < store.GetCount(); ++i)
    {
        const KvString name = store.GetIndexedName(i);
        const KvString value = store.GetIndexedValue(i);
        if (store.GetIndexedDB(i) != nullptr || value.isEmpty() || name.isEmpty() ||
            name[0L] == '.' || name == "ProfilerVersion" || name.find('\\') >= 0 || HasZero(name) ||
            HasZero(value) || std::strchr("{}<#", name[0L]) != nullptr)
            continue;
        bool dropped = false;
        for (const char* key :
             {"ProfileInfo", "DCSData", "PCSData", "SrcProfileData", "DstProfileData",
              "RefProfileData", "Dst2DstProfileData", "AbstProfileData", "DLMergeProfile"})
            dropped = dropped || name == key;
        if (dropped) continue;
        // Only the first entry of a name is found again by name.
        if (store.GetIndex(name) != i) continue;
        const int at = info.GetIndex(name);
        Check(at >= 0, "an option is missing from the 'Info' tag");
        Check(info.GetIndexedValue(at) == value, "an option changed in the 'Info' tag");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int route = data[0] % 3;
    const KvString text(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1));
    QuillProfiler profiler;
    try
    {
        if (route == 0)
        {
            const std::string name = TempName(".txt");
            KvReplaceFile(KvFileSpec(KvString(name.c_str())), text);
            KvFileSpec fileSpec{KvString(name.c_str())};
            profiler.ImportOptions(fileSpec);
            Check(!profiler.GetOptions()->Exists("MntrID"), "an options file set MntrID");
        }
        else if (route == 1)
        {
            KvDataBase info;
            info.ReadFromString(text);
            KvICCProfile profile;
            profile.Header().deviceClass = 'prtr';
            profile.Header().colorSpace = 'CMYK';
            profile.Header().pcs = 'Lab ';
            KvSetProfileInfoDB(profile, info, false);
            const std::string name = TempName(".icc");
            KvFileSpec fileSpec{KvString(name.c_str())};
            profile.WriteFile(fileSpec, 0, true, true);
            profiler.ImportOptions(fileSpec);
            const KvDataBase& store = *profiler.GetOptions();
            for (int i = 0; i < store.GetCount(); ++i)
            {
                const KvString key = store.GetIndexedName(i);
                Check(store.GetIndexedDB(i) == nullptr, "a nested entry came in from a profile");
                const KvString value = store.GetIndexedValue(i);
                Check(QuillProfiler::IsImportableOption(key, value) ||
                          (key == "BlackGeneration" &&
                           KvCheckOption(key, value, nullptr, kOptAllProfiles) != 0),
                      "a refused option came in from a profile");
            }
        }
        else
        {
            long pos = 0;
            for (int line = 0; line < 64 && pos < text.length(); ++line)
            {
                long end = text.find('\n', pos);
                if (end < 0) end = text.length();
                const KvString entry = text.substr(pos, end - pos);
                const long eq = entry.find('=');
                const KvString key = eq >= 0 ? entry.substr(0, eq) : entry;
                const KvString value = eq >= 0 ? entry.substr(eq + 1) : KvString();
                const bool had = profiler.HasOption("_DBInfo");
                const long result = profiler.SetOption(key, value);
                Check(result == 0 || result == 3, "SetOption answered other than 0 or 3");
                Check(had || !profiler.HasOption("_DBInfo"), "SetOption stored \"_DBInfo\"");
                if (!key.isEmpty() && key != "CalcBestMatch")
                    profiler.GetOption(key, "default", line % 2 == 0);
                pos = end + 1;
            }
        }
    }
    catch (const KvError&)
    {
        return 0;
    }
    try
    {
        CheckInfoRoundTrip(profiler);
    }
    catch (const KvError&)
    {
        // A store too deep for the text form cannot be written; that is reported.
    }
    return 0;
}
