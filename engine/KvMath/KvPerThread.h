#pragma once

#include "KvMath/KvParallel.h"

// The per-call state of an object that a parallel loop may use from several threads at
// once (a transform's reference colour, a value derived from it for the next Transform).
//
// Outside a slice of a loop with more than one thread Get() is the object's own value,
// as before. Inside one, each thread works on a copy of its own, made from the object's
// value on the thread's first Get() in that loop and dropped when the thread leaves the
// loop: nothing a slice writes reaches the object or another thread. State that a
// Transform sets before it reads it (as a chain hands the reference colour on) thus
// gives the same results on any number of threads.
//
// An object made inside a slice (a helper of one call, a model built by the slice)
// belongs to the thread that made it: there Get() is the object's own value, which it
// keeps after the loop; another thread of the loop works on a copy as above.
//
// With kFresh each thread starts from T() instead of a copy (scratch and memos that
// only speed up what they would compute anyway).

class KvThreadSlot
{
public:
    virtual ~KvThreadSlot() = default;
};

// A number no other KvPerThread of the process has.
unsigned long long KvNewThreadSlotSerial();
// The calling thread's slot for serial in the loop it runs a slice of (null until set).
KvThreadSlot*& KvThreadSlotOf(unsigned long long serial);
// Deletes the calling thread's slot for serial, if it has one.
void KvDropThreadSlot(unsigned long long serial);
// A number for the calling thread's part in the loop it runs a slice of, which no other
// thread or loop of the process has; 0 outside a slice.
unsigned long long KvSliceOwner();

template <class T, bool kFresh = false> class KvPerThread
{
public:
    KvPerThread() : fSerial(KvNewThreadSlotSerial()), fOwner(KvSliceOwner()) {}
    explicit KvPerThread(const T& value)
        : fValue(value), fSerial(KvNewThreadSlotSerial()), fOwner(KvSliceOwner())
    {
    }
    KvPerThread(const KvPerThread& other)
        : fValue(other.Get()), fSerial(KvNewThreadSlotSerial()), fOwner(KvSliceOwner())
    {
    }
    // An object dropped inside a slice takes the thread's copy along, so that a long
    // loop does not gather the copies of objects long gone.
    ~KvPerThread()
    {
        if (KvInParallelSlice()) KvDropThreadSlot(fSerial);
    }
    KvPerThread& operator=(const KvPerThread& other)
    {
        if (this != &other) Get() = other.Get();
        return *this;
    }

    T& Get()
    {
        if (!KvInParallelSlice() || (fOwner != 0 && fOwner == KvSliceOwner())) return fValue;
        KvThreadSlot*& slot = KvThreadSlotOf(fSerial);
        if (slot == nullptr) slot = kFresh ? new Slot(T()) : new Slot(fValue);
        return static_cast<Slot*>(slot)->value;
    }
    const T& Get() const { return const_cast<KvPerThread*>(this)->Get(); }

private:
    struct Slot : KvThreadSlot
    {
        explicit Slot(const T& v) : value(v) {}
        T value;
    };

    T fValue;
    unsigned long long fSerial;
    unsigned long long fOwner; // the slice part that made the object, 0 outside a slice
};
