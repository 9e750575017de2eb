#include "KvColor/ICC/KvICCTag.h"

#include <cstring>
#include <map>
#include <mutex>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvIO/KvStream.h"

unsigned int KvICCGet32(const unsigned char* p)
{
    unsigned int v;
    std::memcpy(&v, p, 4);
    return v;
}

void KvICCSet32(unsigned char* p, unsigned int value)
{
    std::memcpy(p, &value, 4);
}

unsigned short KvICCGet16(const unsigned char* p)
{
    unsigned short v;
    std::memcpy(&v, p, 2);
    return v;
}

void KvICCSet16(unsigned char* p, unsigned short value)
{
    std::memcpy(p, &value, 2);
}

void KvICCSwap32(unsigned char* p, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i, p += 4)
        KvICCSet32(p, SwapUint32(KvICCGet32(p)));
}

void KvICCSwap16(unsigned char* p, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i, p += 2)
        KvICCSet16(p, SwapUint16(KvICCGet16(p)));
}

KvICCTag::KvICCTag(icTagSignature sig, icTagTypeSignature type)
    : fSignature(sig & 0xFFFFFFFFul), fOffset(0), fTagSize(8), fType(type & 0xFFFFFFFFul),
      fDataSize(0), fPad(0), fData(nullptr), fDataOrder(kBigEndian)
{
}

KvICCTag::~KvICCTag()
{
    KvFree(fData);
}

KvICCTag* KvICCTag::Duplicate()
{
    KvICCTag* copy = New(GetType(), GetSignature());
    try
    {
        copy->SetData(fData, fDataSize, fDataOrder);
    }
    catch (...)
    {
        copy->Delete();
        throw;
    }
    return copy;
}

const unsigned char* KvICCTag::GetData(unsigned long& size, eEndian order)
{
    if (fDataOrder != order) SwapData();
    size = fDataSize;
    return fData;
}

unsigned char* KvICCTag::HostData(unsigned long& size)
{
    if (fDataOrder != KvGetEndian()) SwapData();
    size = fDataSize;
    return fData;
}

void KvICCTag::SetData(const void* data, unsigned long size, eEndian order)
{
    unsigned char* copy = nullptr;
    if (size > 0)
    {
        copy = static_cast<unsigned char*>(KvAlloc(size));
        if (data != nullptr)
            std::memcpy(copy, data, size);
        else
            std::memset(copy, 0, size);
    }
    KvFree(fData);
    fData = copy;
    fDataSize = size;
    fDataOrder = order;
    SetTagSize(size + 8);
}

void KvICCTag::SetTagSize(unsigned long size)
{
    fTagSize = size & 0xFFFFFFFFul;
    fPad = (4 - (fTagSize & 3)) & 3;
}

void KvICCTag::SwapData()
{
    FlipDataOrder();
}

namespace
{
void ReadExactly(KvStream& stream, void* dst, unsigned long count)
{
    unsigned long got = 0;
    stream.Read(dst, count, &got);
    if (got != count) throw KvError(19, "ICC tag element ends early", __FILE__, __LINE__);
}
} // namespace

void KvICCTag::Read(KvStream& stream)
{
    KvFree(fData);
    fData = nullptr;
    fDataSize = 0;
    fDataOrder = kBigEndian;
    const unsigned long size = fTagSize >= 8 ? fTagSize - 8 : 0;
    unsigned char head[8];
    if (fTagSize >= 4)
    {
        ReadExactly(stream, head, 4);
        fType = (static_cast<unsigned long>(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) |
                head[3];
    }
    if (fTagSize >= 8) ReadExactly(stream, head + 4, 4);
    if (size > 0)
    {
        unsigned char* data = static_cast<unsigned char*>(KvAlloc(size));
        try
        {
            ReadExactly(stream, data, size);
        }
        catch (...)
        {
            KvFree(data);
            throw;
        }
        fData = data;
        fDataSize = size;
    }
}

void KvICCTag::Write(KvStream& stream)
{
    WriteULong(&stream, fType, kBigEndian);
    WriteULong(&stream, 0, kBigEndian);
    unsigned long size = 0;
    const unsigned char* data = GetData(size, kBigEndian);
    if (data != nullptr && size > 0) stream.Write(data, size);
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    if (fPad > 0) stream.Write(zeros, fPad);
}

void KvICCTag::WriteReference(KvStream& stream) const
{
    WriteULong(&stream, fSignature, kBigEndian);
    WriteULong(&stream, fOffset, kBigEndian);
    WriteULong(&stream, fTagSize, kBigEndian);
}

void KvICCTag::Dump(KvXStream&) {}

void KvICCTag::Parse(const KvString&) {}

KvString KvICCTag::GetInfo()
{
    return KvString();
}

icTag* KvICCTag::Swap_icTag(icTag* entry)
{
    if (entry == nullptr) return entry;
    entry->sig = SwapUint32(entry->sig);
    entry->offset = SwapUint32(entry->offset);
    entry->size = SwapUint32(entry->size);
    return entry;
}

namespace
{
template <class T> KvICCTag* MakeTag(icTagTypeSignature, icTagSignature sig)
{
    return new T(sig);
}

template <class T> KvICCTag* MakeTagOfType(icTagTypeSignature type, icTagSignature sig)
{
    KvICCTag* tag = new T(sig);
    tag->SetType(type);
    return tag;
}

// Classes whose constructor takes the type, one class for several types.
template <class T> KvICCTag* MakeTypedTag(icTagTypeSignature type, icTagSignature sig)
{
    return new T(type, sig);
}

struct Registry
{
    std::mutex lock;
    std::map<unsigned long, KvICCTag::Maker> makers;

    Registry()
    {
        makers['XYZ '] = MakeTag<KvICCXYZTag>;
        makers['chad'] = MakeTag<KvChromaticAdaptationTag>;
        makers['clrt'] = MakeTag<KvColorantTableTag>;
        makers['csed'] = MakeTag<KvCSEDTag>;
        makers['curv'] = MakeTag<KvICCCurveTag>;
        makers['data'] = MakeTag<KvDataTag>;
        makers['desc'] = MakeTag<KvICCDescriptionTag>;
        makers['mluc'] = MakeTag<KvICCMLUCTag>;
        makers['ncl2'] = MakeTag<KvNamedColor2TypeTag>;
        makers['para'] = MakeTag<KvICCParametricCurveTag>;
        makers['psid'] = MakeTag<KvICCSequenceIdentifierTag>;
        makers['text'] = MakeTag<KvICCTextTag>;
        makers['vcgt'] = MakeTag<KvICCGammaTag>;
        makers['mft1'] = MakeTypedTag<KvICCLutTag>;
        makers['mft2'] = MakeTypedTag<KvICCLutTag>;
        makers['mAB '] = MakeTypedTag<KvICC4LutTag>;
        makers['mBA '] = MakeTypedTag<KvICC4LutTag>;
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

void KvICCTag::RegisterType(icTagTypeSignature type, Maker maker)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (maker == nullptr)
        registry.makers.erase(type & 0xFFFFFFFFul);
    else
        registry.makers[type & 0xFFFFFFFFul] = maker;
}

KvICCTag* KvICCTag::New(icTagTypeSignature type, icTagSignature sig)
{
    type &= 0xFFFFFFFFul;
    if ((sig & 0xFFFFFFFFul) == 'chad') return new KvChromaticAdaptationTag(sig);
    Maker maker = nullptr;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.makers.find(type);
        if (found != registry.makers.end()) maker = found->second;
    }
    if (maker != nullptr) return maker(type, sig);
    return new KvICCTag(sig, 'bina');
}

bool KvICCTag::CheckType(icTagTypeSignature type, icTagSignature sig)
{
    type &= 0xFFFFFFFFul;
    sig &= 0xFFFFFFFFul;
    auto any = [type](std::initializer_list<unsigned long> types)
    {
        for (unsigned long t : types)
            if (t == type) return true;
        return false;
    };
    switch (sig)
    {
    case 0:
        return false;
    case 'A2B0':
    case 'A2B1':
    case 'A2B2':
    case 'B2A0':
    case 'B2A1':
    case 'B2A2':
        return any({'mft1', 'mft2', 'mAB ', 'mBA '});
    case 'gamt':
    case 'pre0':
    case 'pre1':
    case 'pre2':
        return any({'mft1', 'mft2', 'mBA '});
    case 'rTRC':
    case 'gTRC':
    case 'bTRC':
    case 'kTRC':
        return any({'curv', 'para'});
    case 'rXYZ':
    case 'gXYZ':
    case 'bXYZ':
    case 'wtpt':
    case 'bkpt':
    case 'lumi':
        return type == 'XYZ ';
    case 'desc':
    case 'dmnd':
    case 'dmdd':
    case 'vued':
        return any({'desc', 'mluc', 'csed'});
    case 'cprt':
        return any({'mluc', 'text'});
    case 'targ':
        return any({'text', 'CGAT'});
    case 'scrd':
        return type == 'desc';
    case 'chad':
        return type == 'sf32';
    case 'calt':
        return type == 'dtim';
    case 'tech':
        return type == 'sig ';
    case 'clrt':
    case 'clot':
        return type == 'clrt';
    case 'ps2i':
    case 'ps2s':
    case 'psd0':
    case 'psd1':
    case 'psd2':
    case 'psd3':
        return type == 'data';
    case 'bfd ':
    case 'clro':
    case 'crdi':
    case 'meas':
    case 'ncl2':
    case 'pseq':
    case 'scrn':
    case 'view':
        return type == sig;
    default:
        return type != 0;
    }
}
