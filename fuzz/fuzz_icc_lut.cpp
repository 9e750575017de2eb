// Reads arbitrary bytes as the data of an ICC LUT tag: the first byte chooses the type
// ('mft1', 'mft2', 'mAB ', 'mBA '), the rest is the element's data in file order. Only
// a KvError may stop the tag's text form, its transforms or their evaluation; values
// that come out are finite, and swapping the data to host order and back restores it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
void Evaluate(KvTrafo* t, int channels)
{
    if (t == nullptr || channels < 1 || channels > 15) return;
    for (double x : {0.0, 0.37, 1.0})
    {
        KvVector in(channels, 0);
        for (int c = 0; c < channels; ++c)
            in[c] = c % 2 ? x : 1.0 - x;
        KvVector out = t->Transform(in);
        for (int c = 0; c < out.GetDim(); ++c)
            Check(std::isfinite(out[c]), "a LUT transform gives a value that is not finite");
    }
}

void TryV2(KvICCLutTag* tag)
{
    try
    {
        KvSmartPtr<KvTrafo> in(tag->GetLutInputTrafo('Lab '), true);
        Evaluate(in.Get(), tag->GetInDim());
        KvSmartPtr<KvTrafo> m(tag->GetLutMatrixTrafo(), true);
        Evaluate(m.Get(), 3);
        KvSmartPtr<KvTrafo> lut(tag->GetLutLutTrafo(1), true);
        Evaluate(lut.Get(), tag->GetInDim());
        lut->GetProperty(KvTrafo::kPropChannelWise);
        KvSmartPtr<KvTrafo> out(tag->GetLutOutputTrafo('GRAY'), true);
        Evaluate(out.Get(), tag->GetOutDim());
    }
    catch (const KvError&)
    {
    }
}

void TryV4(KvICC4LutTag* tag)
{
    try
    {
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        tag->AddTrafos(list.Get(), 2);
        if (list->Size() > 0) Evaluate(list.Get(), tag->GetInDim());
    }
    catch (const KvError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const unsigned long types[4] = {'mft1', 'mft2', 'mAB ', 'mBA '};
    const unsigned long type = types[data[0] & 3];
    KvSmartPtr<KvICCTag> tag(KvICCTag::New(type, 'A2B0'), true);
    const std::vector<unsigned char> file(data + 1, data + size);
    tag->SetData(file.data(), static_cast<unsigned long>(file.size()), kBigEndian);

    KvSmartPtr<KvBuffer> text(new KvBuffer(), true);
    KvXStream out(text.Get(), false);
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
    if (auto* v2 = static_cast<KvICCLutTag*>(tag->Cast("KvICCLutTag")))
        TryV2(v2);
    else if (auto* v4 = static_cast<KvICC4LutTag*>(tag->Cast("KvICC4LutTag")))
        TryV4(v4);

    try
    {
        unsigned long n = 0;
        tag->GetData(n, KvGetEndian());
    }
    catch (const KvError&)
    {
    }
    unsigned long n = 0;
    const unsigned char* back = nullptr;
    try
    {
        back = tag->GetData(n, kBigEndian);
    }
    catch (const KvError&)
    {
        Fault("data swapped to host order does not swap back");
    }
    // Reading never writes: what comes back is the input.
    Check(n == file.size() && (n == 0 || std::memcmp(back, file.data(), n) == 0),
          "reading a LUT tag changed its data");
    return 0;
}
