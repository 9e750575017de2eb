#pragma once

#include "KvCore/KvString.h"

// Byte order of binary data: the order every binary reader and writer and the text
// encodings are told to use.
enum eEndian : int
{
    kBigEndian = 0,
    kLittleEndian = 1,
};

// Root of the name-based down-cast. A class answers Cast with itself when asked for its
// own type name and passes every other name on to its base; the chain ends here.
class KvCastBase
{
public:
    // This object seen as the class of that name, or null. The answer points at the
    // sub-object of that class, so it can be static_cast to the class directly.
    virtual void* Cast(const char* typeName);

    // True when both texts are byte-equal (two null texts are equal).
    static bool StringsEqual(const char* a, const char* b);

protected:
    ~KvCastBase() = default;
};

// Base of every shared heap class of the engine: a reference count (1 at birth,
// changed atomically) and a name. Whoever creates an object holds its first
// reference; Delete() gives a reference back and destroys the object at 0.
class KvObject : public KvCastBase
{
public:
    KvObject();
    // Copies only the name; the copy starts with its own count of 1.
    KvObject(const KvObject& other);
    // Copies only the name; both counts stay.
    KvObject& operator=(const KvObject& other);

    void* Cast(const char* typeName) override;
    virtual const char* GetTypeName();
    virtual ~KvObject();

    virtual int RefCount() const;
    virtual void NewRef();
    virtual void Delete();

    virtual void SetName(const KvString& name);
    virtual KvString GetName() const;

    // Number of live objects, for diagnostics only (changed atomically: objects are made
    // on the worker threads of parallel loops too).
    static int gCount;

private:
    int fRefCount;
    KvString fName;
};

// Declares the two cast members of a class that takes part in name-based casts:
//     class KvDataBase : public KvObject { KV_DECLARE_CAST(KvDataBase, KvObject) ... };
// The macro leaves the class in public access.
#define KV_DECLARE_CAST(Class, Base)                                                               \
public:                                                                                            \
    void* Cast(const char* typeName) override                                                      \
    {                                                                                              \
        if (KvCastBase::StringsEqual(typeName, #Class)) return static_cast<void*>(this);           \
        return Base::Cast(typeName);                                                               \
    }                                                                                              \
    const char* GetTypeName() override                                                             \
    {                                                                                              \
        return #Class;                                                                             \
    }

// Raw blocks (plain operator new / delete).
void* KvAlloc(unsigned long bytes);
void KvFree(void* block);
// A new block of the given size holding a copy of source (left unfilled for null).
void* KvClone(const void* source, unsigned long bytes);

// Host byte order, worked out once.
eEndian KvGetEndian();

short SwapInt16(short value);
unsigned short SwapUint16(unsigned short value);
int SwapInt32(int value);
unsigned int SwapUint32(unsigned int value);
// Reverse the bytes of count values in place; null does nothing. Return the pointer.
short* SwapInt16Ptr(short* values, long count);
int* SwapInt32Ptr(int* values, long count);
unsigned int* SwapUint32Ptr(unsigned int* values, long count);

// The operating-system version packed as binary-coded decimal 0x00MMmmbb (major,
// minor, patch as two decimal digits each; 10.6.8 gives 0x100608). Computed on the
// first call from the kernel release and kept.
long KvGetSystemVersion();
// The packed form of a release text such as "6.1.0-13-amd64" (gives 0x060100): the
// first three numbers separated by dots; missing numbers count 0, numbers above 99
// count 99.
long KvParseSystemVersion(const char* release);
