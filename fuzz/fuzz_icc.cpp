// Reads arbitrary bytes as an ICC profile. Only a KvError may end a read early; a
// profile that reads must dump its header and tags and, when it writes, the written
// bytes must read back with the same number of tags.

#include <cstddef>
#include <cstdint>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
// Asks each interpreted tag for its content; malformed content raises KvError.
void Interpret(KvICCTag* tag, KvXStream& out)
{
    // Dump, GetInfo and the typed getters each have their own try block, so a tag that fails in
    // one of them still goes through the next.
    try
    {
        tag->Dump(out);
    }
    catch (const KvError&)
    {
    }
    try
    {
        tag->GetInfo();
    }
    catch (const KvError&)
    {
    }
    try
    {
        // The casts are tried in order and the first non-null result picks the getters to call. A
        // tag that matches none of them goes straight on to GetData, while a getter that throws
        // skips it.
        if (auto* t = static_cast<KvICCCurveTag*>(tag->Cast("KvICCCurveTag")))
        {
            KvVector curve;
            t->GetCurve(curve, 0, 1);
        }
        else if (auto* t =
                     static_cast<KvICCParametricCurveTag*>(tag->Cast("KvICCParametricCurveTag")))
        {
            int type = 0;
            KvVector params;
            t->GetParams(type, params);
        }
        else if (auto* t = static_cast<KvColorantTableTag*>(tag->Cast("KvColorantTableTag")))
        {
            const int n = t->GetColorantCount();
            // The count comes from the tag's data, so the loop stops at 64: a count of 1000 asks
            // for entries 0 to 63 only.
            for (int i = 0; i < n && i < 64; ++i)
                t->GetColorantValue(i, 'Lab ');
        }
        else if (auto* t = static_cast<KvNamedColor2TypeTag*>(tag->Cast("KvNamedColor2TypeTag")))
        {
            t->GetColorCount();
        }
        else if (auto* t =
                     static_cast<KvChromaticAdaptationTag*>(tag->Cast("KvChromaticAdaptationTag")))
        {
            t->GetMatrix();
        }
        // Back to file order, as the writer will ask.
        unsigned long size = 0;
        tag->GetData(size, kBigEndian);
    }
    catch (const KvError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvSmartPtr<KvBuffer> in(new KvBuffer(data, static_cast<unsigned long>(size)), true);
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    try
    {
        profile->ReadStream(*in, KvICCProfileBasic::kReadAll);
    }
    catch (const KvError&)
    {
        return 0;
    }
    Check(profile->GetTagCount() <= 1000, "more than 1000 tags read");

    KvSmartPtr<KvBuffer> text(new KvBuffer(), true);
    KvXStream out(text.Get(), false);
    // This call has no try block around it: once a profile has been read, a KvError from its dump
    // leaves the function and ends the run as a failure. The tags' own dumps, in Interpret, may
    // raise one.
    profile->Dump(out);
    for (int i = 0; i < profile->GetTagCount(); ++i)
        Interpret(profile->GetIndexedTag(i), out);
    try
    {
        profile->GetName();
    }
    catch (const KvError&)
    {
    }

    KvSmartPtr<KvBuffer> written(new KvBuffer(), true);
    try
    {
        profile->WriteStream(*written, 0, false, true);
    }
    catch (const KvError&)
    {
        // Refusing to write is an accepted outcome; only a write that succeeds has to read back.
        return 0;
    }
    unsigned long n = 0;
    // The bytes belong to written, which is declared before again and is therefore destroyed after
    // it.
    const void* bytes = written->GetBuffer(&n);
    KvSmartPtr<KvBuffer> again(new KvBuffer(bytes, n), true);
    KvSmartPtr<KvICCProfile> back(new KvICCProfile(), true);
    try
    {
        back->ReadStream(*again, KvICCProfileBasic::kReadAll);
    }
    catch (const KvError& e)
    {
        // The error's text is printed first, since the message given to Fault doesn't hold the
        // reason.
        std::fprintf(stderr, "%s\n", e.what());
        Fault("a written profile does not read back");
    }
    Check(back->GetTagCount() == profile->GetTagCount(), "a written profile changes its tag count");
    return 0;
}
