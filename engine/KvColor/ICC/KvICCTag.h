#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "KvCore/KvObject.h"

class KvStream;
class KvXStream;

// Four-character codes of ICC files, held as numbers in host order ('desc' is
// 0x64657363).
typedef unsigned long icTagSignature;
typedef unsigned long icTagTypeSignature;

// One entry of a profile's tag table as it stands in the file: signature, offset of
// the element from the start of the profile, size of the element without padding.
struct icTag
{
    unsigned int sig;
    unsigned int offset;
    unsigned int size;
};

// One tag of an ICC profile: its table entry (signature, offset, size) and its
// element (type signature and data). The data is a byte buffer together with the byte
// order its numbers are in now; subclasses convert the numeric fields of their layout
// in place when the other order is asked for. Tags read from one element of a file
// (several table entries with the same offset) share that buffer until one of them
// changes its data; a change gives that tag its own copy first. The base class is the
// class of every tag whose type the engine does not interpret.
//
// Several threads may read one tag at once (profiles shared by jobs): the first reader
// in host order converts the data and takes its own copy of a shared buffer under one
// process-wide lock, and readers after it pass without the lock. Changing a tag, or
// asking for its data in file order (writing the profile), while another thread reads
// it is not allowed.
class KvICCTag : public KvObject
{
    KV_DECLARE_CAST(KvICCTag, KvObject)

    explicit KvICCTag(icTagSignature sig = 0, icTagTypeSignature type = 'bina');
    ~KvICCTag() override;
    KvICCTag(const KvICCTag&) = delete;
    KvICCTag& operator=(const KvICCTag&) = delete;

    // A new tag of the same type and signature holding a copy of the data in its
    // current order; offset 0.
    virtual KvICCTag* Duplicate();
    virtual icTagSignature GetSignature() const { return fSignature; }
    virtual unsigned long GetOffset() const { return fOffset; }
    virtual icTagTypeSignature GetType() const { return fType; }
    // Tag size plus padding: the bytes the element takes in a written file.
    virtual unsigned long GetSize() const { return fTagSize + fPad; }
    // The buffer in the given order (converted in place first when needed); size gets
    // the data size. Null when there is no data.
    virtual const unsigned char* GetData(unsigned long& size, eEndian order);
    virtual eEndian GetDataOrder() const;
    virtual void SetSignature(icTagSignature sig) { fSignature = sig & 0xFFFFFFFFul; }
    virtual void SetOffset(unsigned long offset) { fOffset = offset & 0xFFFFFFFFul; }
    virtual void SetType(icTagTypeSignature type) { fType = type & 0xFFFFFFFFul; }
    // Keeps a copy of size bytes in the given order; tag size becomes size + 8.
    virtual void SetData(const void* data, unsigned long size, eEndian order);
    // Tag size (32 bits) and its padding to a multiple of 4.
    virtual void SetTagSize(unsigned long size);
    // Converts the numbers of the data to the other byte order and flips the order
    // flag; the base class holds opaque bytes and only flips the flag.
    virtual void SwapData();
    // Reads the element at the stream's position; the tag size must be set. A stream
    // that ends before the element does is error 19 (FormatErr).
    virtual void Read(KvStream& stream);
    // Writes type, 4 zero bytes, the data in file order and the padding.
    virtual void Write(KvStream& stream);
    // Writes the 12-byte table entry (big-endian).
    virtual void WriteReference(KvStream& stream) const;
    virtual void Dump(KvXStream& out);
    virtual void Parse(const KvString& text);
    virtual KvString GetInfo();
    // Whether the engine accepts the tag's type for its signature.
    virtual bool Check() { return CheckType(GetType(), GetSignature()); }

    // Takes over the type, size and data of another tag of the same class read from
    // the same element; the two share the data until either changes it.
    void ShareElement(const KvICCTag& other);
    // Whether the two tags hold one shared element (written once).
    bool SharesElement(const KvICCTag& other) const;
    // Whether the data is all the element holds: false for a tag read without its data
    // (the tag size promises more than the tag has), which cannot be written.
    bool HasElementData() const;
    // Whether reading the data changes nothing any more: it is in host order and the
    // tag's own. Readers on several threads at once are then safe.
    bool ReadsInPlace() const;

    // A new tag (one reference, the caller's) of the class registered for the type
    // ('chad' always gives the chromatic adaptation tag); unknown types give a plain
    // tag of type 'bina'.
    static KvICCTag* New(icTagTypeSignature type, icTagSignature sig);
    static bool CheckType(icTagTypeSignature type, icTagSignature sig);
    static icTag* Swap_icTag(icTag* entry);

    // The tag factory is a registry keyed by type signature; further tag classes
    // register themselves with a maker that returns a new tag of that type.
    typedef KvICCTag* (*Maker)(icTagTypeSignature type, icTagSignature sig);
    static void RegisterType(icTagTypeSignature type, Maker maker);

protected:
    unsigned long DataSize() const;
    // The raw buffer in whatever order it is (null without data), the tag's own: a
    // shared buffer is copied first, except while SwapData converts it in place for
    // every tag that shares it.
    unsigned char* RawData();
    void FlipDataOrder();
    // The data in host order, with its size; null without data. The buffer is the
    // tag's own (callers may change it).
    unsigned char* HostData(unsigned long& size);

private:
    struct Element;
    // Converts the data to the given order through SwapData, in the shared buffer.
    void ToOrder(eEndian order);
    // Gives the tag its own copy of a shared buffer.
    void OwnElement();

    icTagSignature fSignature;
    unsigned long fOffset;
    unsigned long fTagSize;
    icTagTypeSignature fType;
    unsigned long fPad;
    std::shared_ptr<Element> fElement;
    bool fSwapping;
    // Set once the data is in host order and the tag's own; cleared by every change of
    // the element or its order. Readers that find it set take no lock.
    mutable std::atomic<bool> fSettled{false};
};

// Unaligned access to numbers of tag data in host order.
unsigned int KvICCGet32(const unsigned char* p);
void KvICCSet32(unsigned char* p, unsigned int value);
unsigned short KvICCGet16(const unsigned char* p);
void KvICCSet16(unsigned char* p, unsigned short value);
// Writes text into a fixed text field of size bytes (a name of a named colour, a colorant
// name): the rest of the field is zeros, and a text too long is cut at a character
// boundary, so that no part of a UTF-8 sequence is left at its end. keep bytes of the
// field stay zero at its end (1: a field whose text ends with a zero).
void KvICCSetFixedText(unsigned char* field, size_t size, const char* text, size_t length,
                       size_t keep = 0);
// Reverses the bytes of count 32-bit / 16-bit numbers at p (unaligned).
void KvICCSwap32(unsigned char* p, unsigned long count);
void KvICCSwap16(unsigned char* p, unsigned long count);
