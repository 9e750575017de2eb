// Reads arbitrary bytes as an ICC profile, makes it a CMYK printer profile (so that every
// profile reaches the estimate of its black generation) and takes its separation over
// into a calculator's options, once estimated from its tables and once from a recorded
// 'Info' tag when it has one.
//
// Properties:
// - only a KvError may stop the import, and a failed import leaves the option store
//   exactly as it was;
// - an import writes the options its flags select and no other entry of the store;
// - an estimate (a profile without "ProfilerVersion" in its 'Info' tag) writes a black
//   generation that is one of the seven candidates, "BlackWidth" "100", an "InkMax" that
//   ends in " Profile" and integer texts for "BlackStart" and "InkTotal"; a recorded
//   setting is taken over as recorded, or empty when it may not come in;
// - the import depends on the profile alone: a second one changes nothing.

#include <cstddef>
#include <cstdint>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"

#include "FuzzSupport.h"

namespace
{

// The options of flag bits 0..4.
const char* const kKeys[] = {"BlackGeneration", "BlackStart", "BlackWidth", "InkMax", "InkTotal"};

// The black generations an estimate chooses among.
const char* const kCandidates[] = {"UCRSmooth", "GCRSmooth", "GCR2Smooth", "GCRMaxSmooth",
                                   "MinK",      "MaxK",      "LinK"};

// The store without the options the flags select, as text.
KvString Others(const KvDataBase& options, long flags)
{
    KvDataBase rest(options);
    for (int bit = 0; bit < 5; ++bit)
        if (flags & (1L << bit)) rest.Remove(kKeys[bit]);
    return rest.WriteToString();
}

// An optional minus sign and one or more decimal digits.
bool IntegerText(const KvString& s)
{
    long i = s.length() > 0 && s.c_str()[0] == '-' ? 1 : 0;
    if (i >= s.length()) return false;
    for (; i < s.length(); ++i)
        if (s.c_str()[i] < '0' || s.c_str()[i] > '9') return false;
    return true;
}

bool EndsWith(const KvString& s, const char* tail)
{
    const std::string text(s.c_str(), static_cast<size_t>(s.length()));
    const std::string end(tail);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CheckEstimate(const KvDataBase& options, long flags)
{
    if (flags & 1)
    {
        const KvString generation = options.GetString("BlackGeneration", "");
        bool candidate = false;
        for (const char* name : kCandidates)
            candidate = candidate || generation == name;
        Check(candidate, "an estimated black generation that is no candidate");
    }
    if (flags & 2) Check(IntegerText(options.GetString("BlackStart", "")), "an estimated black start that is no integer");
    if (flags & 4) Check(options.GetString("BlackWidth", "") == "100", "an estimated black width other than 100");
    if (flags & 8) Check(EndsWith(options.GetString("InkMax", ""), " Profile"), "an estimated ink limit without \" Profile\"");
    if (flags & 16) Check(IntegerText(options.GetString("InkTotal", "")), "an estimated total ink that is no integer");
}

void CheckRecorded(const KvDataBase& options, const KvDataBase& info, long flags)
{
    for (int bit = 0; bit < 5; ++bit)
        if (flags & (1L << bit))
        {
            const KvString stored = options.GetString(kKeys[bit], "");
            Check(stored.isEmpty() || stored == info.GetString(kKeys[bit], ""),
                  "a recorded setting was taken over changed");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    try
    {
        KvSmartPtr<KvBuffer> in(new KvBuffer(data, static_cast<unsigned long>(size)), true);
        p->ReadStream(*in, KvICCProfileBasic::kReadAll);
    }
    catch (const KvError&)
    {
        return 0;
    }
    p->Header().deviceClass = 'prtr';
    if (p->GetDCS() != 'CMYK' && p->GetDCS() != '5CLR' && p->GetDCS() != '6CLR')
        p->Header().colorSpace = 'CMYK';
    bool recorded = false;
    KvDataBase info;
    try
    {
        info = KvGetProfileInfoDB(*p, nullptr);
        recorded = info.Exists("ProfilerVersion");
    }
    catch (const KvError&)
    {
        return 0; // the import reads the same tag and fails the same way
    }
    for (long flags : {0L, 1L, 30L})
    {
        const long selected = flags == 0 ? 31 : flags;
        QuillProfiler profiler;
        profiler.SetOption("InkTotal", "300");
        profiler.SetOption("SmoothAmount", "40");
        const KvDataBase start(*profiler.GetOptions());
        const KvString before = start.WriteToString();
        try
        {
            profiler.ImportProfileSeparation(*p, flags);
        }
        catch (const KvError&)
        {
            Check(profiler.GetOptions()->WriteToString() == before,
                  "a failed separation import changed the options");
            continue;
        }
        const KvDataBase& options = *profiler.GetOptions();
        Check(Others(options, selected) == Others(start, selected),
              "a separation import changed an option its flags did not select");
        if (recorded)
            CheckRecorded(options, info, selected);
        else
            CheckEstimate(options, selected);
        const KvString once = options.WriteToString();
        try
        {
            profiler.ImportProfileSeparation(*p, flags);
        }
        catch (const KvError&)
        {
            Fault("a separation import failed the second time");
        }
        Check(profiler.GetOptions()->WriteToString() == once, "a second separation import changed the options");
    }
    return 0;
}
