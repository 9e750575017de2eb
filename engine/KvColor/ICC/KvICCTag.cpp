/*
 * Keeps the data of one ICC tag as a byte buffer with a byte-order flag, and builds tag objects
 * from type codes. New picks a class from a registry; a caller then sets the tag size and calls
 * Read, which fills the buffer in big-endian order. GetData and HostData bring the buffer into the
 * order asked for through the virtual SwapData, and Write brings it back to big-endian. Several
 * tags may point to one Element, so conversion and copying run under one process-wide mutex. The
 * fSettled flag lets later host-order readers skip that mutex.
 */
#include "KvColor/ICC/KvICCTag.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvIO/KvStream.h"
#include "KvSystem/KvForkLocks.h"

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

// Example: the three bytes 61 C3 A9 in a field of 2 with keep 0 give n = 2. text[2] is the
// continuation byte A9, so n drops to 1; text[1] is a lead byte and the loop stops, leaving 61 and
// a zero.
void KvICCSetFixedText(unsigned char* field, size_t size, const char* text, size_t length,
                       size_t keep)
{
    std::memset(field, 0, size);
    // A keep larger than the field gives no room at all; the plain unsigned subtraction would wrap
    // to a huge count.
    const size_t room = size > keep ? size - keep : 0;
    size_t n = std::min(length, room);
    // The first byte left out continues a character begun inside: that character goes too.
    if (n < length)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    if (n > 0) std::memcpy(field, text, n);
}

// Byte exchanges within each value: loops the compiler turns into vector shuffles (the
// tables of large profiles pass through here on every read and write).
void KvICCSwap32(unsigned char* p, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i, p += 4)
    {
        const unsigned char a = p[0], b = p[1];
        p[0] = p[3];
        p[1] = p[2];
        p[2] = b;
        p[3] = a;
    }
}

void KvICCSwap16(unsigned char* p, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i, p += 2)
    {
        const unsigned char a = p[0];
        p[0] = p[1];
        p[1] = a;
    }
}

namespace
{
// Guards the conversions of tag data to another order and the copies of shared buffers
// made on reading (recursive: a subclass's conversion may read its own fields).
std::recursive_mutex& OrderMutex()
{
    static KvNeverDestroyed<std::recursive_mutex> mutex;
    // The comma expression serves only to run the registration once, under the language's
    // guarantee for local statics.
    static const bool known = (KvRegisterForkMutex(*mutex, kKvForkRankTagOrder), true);
    (void)known;
    return *mutex;
}
const bool kOrderMutexBeforeFork = KvRegisterForkStatic([] { (void)OrderMutex(); });
} // namespace

// The data of a tag element: bytes, their count and the byte order they are in now.
struct KvICCTag::Element
{
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    eEndian order = kBigEndian;

    Element() = default;
    // Element frees its buffer in the destructor, so a copy would free the same bytes twice. Tags
    // share it through shared_ptr instead.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ~Element() { KvFree(bytes); }
};

// An empty element still has 8 bytes in the file, the type code and four reserved bytes, hence the
// tag size of 8. The masks keep codes to 32 bits where unsigned long is wider.
KvICCTag::KvICCTag(icTagSignature sig, icTagTypeSignature type)
    : fSignature(sig & 0xFFFFFFFFul), fOffset(0), fTagSize(8), fType(type & 0xFFFFFFFFul), fPad(0),
      fElement(std::make_shared<Element>()), fSwapping(false)
{
}

KvICCTag::~KvICCTag() = default;

KvICCTag* KvICCTag::Duplicate()
{
    KvICCTag* copy = New(GetType(), GetSignature());
    try
    {
        // Held so that a conversion started by another reader cannot change the bytes or the order
        // flag halfway through the copy.
        const KvForkLockGuard<std::recursive_mutex> guard(OrderMutex());
        copy->SetData(fElement->bytes, fElement->size, fElement->order);
    }
    catch (...)
    {
        copy->Delete();
        throw;
    }
    return copy;
}

unsigned long KvICCTag::DataSize() const
{
    return fElement->size;
}

eEndian KvICCTag::GetDataOrder() const
{
    return fElement->order;
}

void KvICCTag::FlipDataOrder()
{
    // Outside a conversion in place the flag is the tag's own business: its own copy.
    if (!fSwapping) OwnElement();
    // The flag vouches for host order, so it has to fall before the order changes.
    fSettled.store(false, std::memory_order_relaxed);
    fElement->order = fElement->order == kBigEndian ? kLittleEndian : kBigEndian;
}

// Callers hold OrderMutex. While fSwapping is set, RawData hands SwapData the shared buffer
// itself, so one conversion serves each tag that shares it. The flag is reset on a throw too; left
// set, it would let later changes write into a shared buffer.
void KvICCTag::ToOrder(eEndian order)
{
    if (fElement->order == order) return;
    fSettled.store(false, std::memory_order_relaxed);
    fSwapping = true;
    try
    {
        SwapData();
    }
    catch (...)
    {
        fSwapping = false;
        throw;
    }
    fSwapping = false;
}

// The copy is finished before fElement is replaced, so an exception on the way leaves the tag on
// the shared buffer. The other sharers keep the old Element, which is freed with its last owner.
void KvICCTag::OwnElement()
{
    if (fElement.use_count() < 2) return;
    auto own = std::make_shared<Element>();
    if (fElement->size > 0)
    {
        own->bytes = static_cast<unsigned char*>(KvAlloc(fElement->size));
        std::memcpy(own->bytes, fElement->bytes, fElement->size);
    }
    own->size = fElement->size;
    own->order = fElement->order;
    fElement = std::move(own);
}

unsigned char* KvICCTag::RawData()
{
    if (!fSwapping) OwnElement();
    return fElement->bytes;
}

const unsigned char* KvICCTag::GetData(unsigned long& size, eEndian order)
{
    // fSettled vouches for host order only, so a request for the other order takes the lock each
    // time. This method does not set the flag itself; HostData does, because it also makes sure
    // the buffer is the tag's own.
    if (order != KvGetEndian() || !fSettled.load(std::memory_order_acquire))
    {
        const KvForkLockGuard<std::recursive_mutex> guard(OrderMutex());
        ToOrder(order);
    }
    size = fElement->size;
    return fElement->bytes;
}

unsigned char* KvICCTag::HostData(unsigned long& size)
{
    // Readers per colour come here: once the data is in host order and the tag's own,
    // they pass with one flag.
    if (!fSettled.load(std::memory_order_acquire))
    {
        const KvForkLockGuard<std::recursive_mutex> guard(OrderMutex());
        const eEndian host = KvGetEndian();
        // Converting before copying leaves the shared buffer in host order as well, so the other
        // sharers need not convert it again.
        if (fElement->order != host) ToOrder(host);
        if (fElement.use_count() > 1) OwnElement();
        // The release store pairs with the acquire loads: a thread that sees the flag also sees
        // the converted bytes and the new fElement.
        fSettled.store(true, std::memory_order_release);
    }
    size = fElement->size;
    return fElement->bytes;
}

// The bytes go into a new Element, so tags that shared the old one are unaffected. data may point
// into this tag's current buffer, since that is let go only after the copy. A null data with a
// nonzero size gives a buffer of zeros.
void KvICCTag::SetData(const void* data, unsigned long size, eEndian order)
{
    auto element = std::make_shared<Element>();
    if (size > 0)
    {
        element->bytes = static_cast<unsigned char*>(KvAlloc(size));
        if (data != nullptr)
            std::memcpy(element->bytes, data, size);
        else
            std::memset(element->bytes, 0, size);
    }
    element->size = size;
    element->order = order;
    fSettled.store(false, std::memory_order_relaxed);
    fElement = std::move(element);
    SetTagSize(size + 8);
}

void KvICCTag::ShareElement(const KvICCTag& other)
{
    if (&other == this) return;
    // Both now share one buffer: neither reads it in place any more.
    other.fSettled.store(false, std::memory_order_relaxed);
    fSettled.store(false, std::memory_order_relaxed);
    fElement = other.fElement;
    fType = other.fType;
    fTagSize = other.fTagSize;
    fPad = other.fPad;
}

// Two tags without data do not count as sharing, nor does a tag compared with itself.
bool KvICCTag::SharesElement(const KvICCTag& other) const
{
    return &other != this && fElement == other.fElement && fElement->bytes != nullptr;
}

bool KvICCTag::ReadsInPlace() const
{
    if (fSettled.load(std::memory_order_acquire)) return true;
    const KvForkLockGuard<std::recursive_mutex> guard(OrderMutex());
    return fElement->order == KvGetEndian() && fElement.use_count() <= 1;
}

bool KvICCTag::HasElementData() const
{
    // The 8ull makes the sum 64 bits wide, so it cannot wrap where unsigned long has 32. A tag
    // size of 20 needs 12 data bytes; after SetTagSize(20) on a new tag there are none and the
    // answer is false.
    return fTagSize == fElement->size + 8ull;
}

void KvICCTag::SetTagSize(unsigned long size)
{
    fTagSize = size & 0xFFFFFFFFul;
    // The outer mask turns a padding of 4 into 0: size 13 gives 4 - 1 = 3, size 16 gives 4 - 0 = 4
    // and then 0.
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

// The old data is dropped first, and the new Element starts out as big-endian, the order of the
// file. If the stream ends early the tag stays without data while keeping its tag size. A tag size
// below 8 gives no data, and one below 4 leaves the type as it was.
void KvICCTag::Read(KvStream& stream)
{
    fSettled.store(false, std::memory_order_relaxed);
    fElement = std::make_shared<Element>();
    const unsigned long size = fTagSize >= 8 ? fTagSize - 8 : 0;
    unsigned char head[8];
    if (fTagSize >= 4)
    {
        ReadExactly(stream, head, 4);
        // Without the cast, a first byte of 0x80 or more would be shifted into the sign bit of an
        // int.
        fType = (static_cast<unsigned long>(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) |
                head[3];
    }
    // These four bytes are read only to move the stream on to the data; Write puts zeros in their
    // place.
    if (fTagSize >= 8) ReadExactly(stream, head + 4, 4);
    if (size > 0)
    {
        // Until the read succeeds the buffer belongs to no Element, so the handler below has to
        // free it.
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
        fElement->bytes = data;
        fElement->size = size;
    }
}

void KvICCTag::Write(KvStream& stream)
{
    WriteULong(&stream, fType, kBigEndian);
    WriteULong(&stream, 0, kBigEndian);
    unsigned long size = 0;
    // This converts the tag's own buffer, not a copy, and so clears fSettled; the next HostData
    // converts back on a little-endian machine. With 5 data bytes the tag size is 13, the padding
    // 3 and the output 16 bytes.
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

// Works in both directions, since reversing the bytes twice restores them. The entry is changed in
// place and returned.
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

// The lock guards makers, which RegisterType may change while other threads call New.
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
    static KvNeverDestroyed<Registry> registry;
    static const bool known = (KvRegisterForkMutex(registry->lock, kKvForkRankTagRegistry), true);
    (void)known;
    return *registry;
}
const bool kTheRegistryBeforeFork = KvRegisterForkStatic([] { (void)TheRegistry(); });
} // namespace

// A later maker replaces an earlier one, built-in ones included. A null maker removes the entry,
// after which New gives a plain tag for that type.
void KvICCTag::RegisterType(icTagTypeSignature type, Maker maker)
{
    Registry& registry = TheRegistry();
    const KvForkLockGuard<std::mutex> guard(registry.lock);
    if (maker == nullptr)
        registry.makers.erase(type & 0xFFFFFFFFul);
    else
        registry.makers[type & 0xFFFFFFFFul] = maker;
}

KvICCTag* KvICCTag::New(icTagTypeSignature type, icTagSignature sig)
{
    type &= 0xFFFFFFFFul;
    // Decided by signature, before the type is looked at.
    if ((sig & 0xFFFFFFFFul) == 'chad') return new KvChromaticAdaptationTag(sig);
    Maker maker = nullptr;
    {
        Registry& registry = TheRegistry();
        const KvForkLockGuard<std::mutex> guard(registry.lock);
        auto found = registry.makers.find(type);
        // The maker is copied out and called after the lock is released. The mutex is not
        // recursive, so a maker that called New or RegisterType under it would lock up.
        if (found != registry.makers.end()) maker = found->second;
    }
    if (maker != nullptr) return maker(type, sig);
    // 'bina' is only the starting type: Read replaces it with the code found in the element.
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
    // Unlike the A2B and B2A tables above, these do not accept 'mAB '.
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
    // For these the type code equals the signature, so one comparison covers the group.
    case 'bfd ':
    case 'clro':
    case 'crdi':
    case 'meas':
    case 'ncl2':
    case 'pseq':
    case 'scrn':
    case 'view':
        return type == sig;
    // A signature not listed above passes with any type except 0.
    default:
        return type != 0;
    }
}
