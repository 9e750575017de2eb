/*
 * Supplies the base of the engine's objects, with casts by type name, a shared name and reference
 * counting, plus helpers for raw memory, byte order and the system version. An object starts with
 * one reference, NewRef adds one, and the Delete that brings the count to zero destroys it. The
 * version is read once and kept for later calls.
 */
#include "KvCore/KvObject.h"

#include <bit>
#include <cstring>
#include <new>
#include <sys/utsname.h>

#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"

// ---------------------------------------------------------------------------------
// Casts and objects

void* KvCastBase::Cast(const char* typeName)
{
    // Ends the chain of casts: a class compares its own name first and then asks its base. The
    // void pointer must be converted back to exactly the type that was named.
    return StringsEqual(typeName, "KvCastBase") ? static_cast<void*>(this) : nullptr;
}

bool KvCastBase::StringsEqual(const char* a, const char* b)
{
    // Two null pointers count as equal here; a single null equals nothing.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return std::strcmp(a, b) == 0;
}

int KvObject::gCount = 0;

KvObject::KvObject() : fRefCount(1)
{
    // Relaxed order is enough, because the count is only a tally and no other data is published
    // through it.
    __atomic_add_fetch(&gCount, 1, __ATOMIC_RELAXED);
}

// A copy takes only the name. It starts with its own single reference, since holders of the source
// hold nothing of the copy.
KvObject::KvObject(const KvObject& other) : KvCastBase(), fRefCount(1), fName(other.fName)
{
    __atomic_add_fetch(&gCount, 1, __ATOMIC_RELAXED);
}

KvObject& KvObject::operator=(const KvObject& other)
{
    // The reference count stays untouched, because it describes the holders of this object and not
    // its contents.
    if (this != &other) fName = other.fName;
    return *this;
}

KvObject::~KvObject()
{
    __atomic_store_n(&fRefCount, 0, __ATOMIC_SEQ_CST);
    __atomic_sub_fetch(&gCount, 1, __ATOMIC_RELAXED);
}

void* KvObject::Cast(const char* typeName)
{
    if (StringsEqual(typeName, "KvObject")) return static_cast<void*>(this);
    return KvCastBase::Cast(typeName);
}

const char* KvObject::GetTypeName()
{
    return "KvObject";
}

int KvObject::RefCount() const
{
    return __atomic_load_n(&fRefCount, __ATOMIC_SEQ_CST);
}

void KvObject::NewRef()
{
    KvAtomicAdd(&fRefCount, 1);
}

void KvObject::Delete()
{
    // The decision uses the result of the atomic step, not a second read, so only one of several
    // threads releasing together sees zero. The object must have been created with new.
    if (KvAtomicAdd(&fRefCount, -1) == 0) delete this;
}

void KvObject::SetName(const KvString& name)
{
    fName = name;
}

KvString KvObject::GetName() const
{
    return fName;
}

// ---------------------------------------------------------------------------------
// Raw blocks

void* KvAlloc(unsigned long bytes)
{
    // Failure throws std::bad_alloc instead of returning null. Release the block with KvFree,
    // which runs no destructors.
    return ::operator new(bytes);
}

void KvFree(void* block)
{
    ::operator delete(block);
}

void* KvClone(const void* source, unsigned long bytes)
{
    void* block = ::operator new(bytes);
    // With a null source the block is still returned, but its bytes are uninitialized. The copy is
    // bytewise and suits only trivially copyable data.
    if (source != nullptr && bytes > 0) std::memcpy(block, source, bytes);
    return block;
}

// ---------------------------------------------------------------------------------
// Byte order

eEndian KvGetEndian()
{
    return std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;
}

short SwapInt16(short value)
{
    // Goes through the unsigned version so that the right shift brings in zeros instead of copies
    // of the sign bit.
    return static_cast<short>(SwapUint16(static_cast<unsigned short>(value)));
}

unsigned short SwapUint16(unsigned short value)
{
    // The operands widen to int, so 0x1234 gives 0x123412, and the cast keeps the low 0x3412.
    return static_cast<unsigned short>((value >> 8) | (value << 8));
}

int SwapInt32(int value)
{
    return static_cast<int>(SwapUint32(static_cast<unsigned int>(value)));
}

unsigned int SwapUint32(unsigned int value)
{
    // 0x11223344 splits into 0x11, 0x2200, 0x330000 and 0x44000000, which combine to 0x44332211.
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

// Swaps in place and returns the same pointer, so a second call restores the original order. Null
// is passed through.
short* SwapInt16Ptr(short* values, long count)
{
    if (values != nullptr)
        for (long i = 0; i < count; ++i)
            values[i] = SwapInt16(values[i]);
    return values;
}

int* SwapInt32Ptr(int* values, long count)
{
    if (values != nullptr)
        for (long i = 0; i < count; ++i)
            values[i] = SwapInt32(values[i]);
    return values;
}

unsigned int* SwapUint32Ptr(unsigned int* values, long count)
{
    if (values != nullptr)
        for (long i = 0; i < count; ++i)
            values[i] = SwapUint32(values[i]);
    return values;
}

// ---------------------------------------------------------------------------------
// Operating-system version

long KvParseSystemVersion(const char* release)
{
    int parts[3] = {0, 0, 0};
    if (release != nullptr)
    {
        const char* p = release;
        for (int i = 0; i < 3; ++i)
        {
            if (*p < '0' || *p > '9') break;
            int value = 0;
            // Stops growing above 99, so long digit runs cannot overflow; the part is then limited
            // to 99 to fit two decimal digits.
            for (; *p >= '0' && *p <= '9'; ++p)
                if (value <= 99) value = value * 10 + (*p - '0');
            parts[i] = value > 99 ? 99 : value;
            if (*p != '.') break;
            ++p;
        }
    }
    // Each part fills one byte with a decimal digit per half: "5.15.0-91" packs to 0x051500.
    // Packed versions can therefore be compared as plain numbers.
    long packed = 0;
    for (int part : parts)
        packed = (packed << 8) | ((part / 10) << 4) | (part % 10);
    return packed;
}

long KvGetSystemVersion()
{
    static const long version = []
    {
        struct utsname names;
        // A failing uname yields 0, the same value as a release text without leading digits.
        return uname(&names) == 0 ? KvParseSystemVersion(names.release) : 0L;
    }();
    return version;
}
namespace
{
const bool kSystemVersionBeforeFork = KvRegisterForkStatic([] { (void)KvGetSystemVersion(); });
} // namespace
