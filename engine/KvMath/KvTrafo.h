#pragma once

#include <typeinfo>

#include "KvCore/KvObject.h"

class KvVector;
class KvVectorData;
class KvMatrix;
class KvMatrixData;
class KvDataBase;
class KvProgress;

// Base of every transform of the engine: maps one colour (a KvVector whose values
// are the channels and whose type is the colour type) to another colour.
//
// Protocol every subclass keeps: an input whose dimension equals GetSrcDim() (or any
// dimension when it is 0) gives a Transform result of GetDstDim(input dimension)
// values typed GetDstType(input type). Colour types are four-character codes; 0 means
// any type (or none), a dimension of 0 means any dimension.
//
// Ownership: every holder that stores a KvTrafo* takes a bool adopt flag with it;
// false: the holder takes a reference of its own, true: it takes over the caller's
// reference. A null transform is accepted (kept as empty, skipped by chains).
//
// One transform object is used by one thread at a time; only the reference count is
// atomic. The exception: an object whose IsThreadSafe() answers true may run Transform
// on several threads at once (the table samplers then spread its nodes over the cores).
class KvTrafo : public KvObject
{
public:
    // Number of the cached integer properties (indices 0..5).
    enum
    {
        kPropertyCount = 6,
        // Property 1: every output channel depends only on the input channel of the
        // same index.
        kPropChannelWise = 1,
        // Property 2: grid points per input channel of the ICC LUT it was built from.
        kPropLutGridPoints = 2,
        // Property 5: the transform is the link engine's baked table.
        kPropBakedTable = 5,
    };

    // Most input and output channels the image matching can address.
    enum
    {
        kMaxMatchChannels = 64
    };

    KvTrafo();
    ~KvTrafo() override;

    KV_DECLARE_CAST(KvTrafo, KvObject)

    virtual int GetAPIVersion();

    // Input channels expected (0: any) and output channels for an input of srcDim
    // channels (base: srcDim).
    virtual int GetSrcDim() const;
    virtual int GetDstDim(int srcDim) const;
    // Input colour type expected (0: any) and output type for an input of srcType
    // (base: srcType).
    virtual unsigned long GetSrcType() const;
    virtual unsigned long GetDstType(unsigned long srcType) const;

    // The transformed colour; the base returns a copy of in.
    virtual KvVector Transform(const KvVector& in);
    // True when Transform may run on several threads at once on this object: it reads
    // its settings only and keeps what it writes per call in locals or KvPerThread, and
    // every transform it calls answers true as well. Each class answers for itself only
    // (a subclass that does not answer anew is not safe); the base answers false.
    virtual bool IsThreadSafe() const { return false; }
    // True only when Transform(in) is known to return in itself (same values, type and
    // dimension); chains then pass over the member. The base does not know.
    virtual bool PassesUnchanged(const KvVector&) const { return false; }
    // One colour per column. Transform is called once per run of bit-identical
    // successive columns; progress (may be null) is reported at most every 200 ms and
    // with 1.0 at the end.
    virtual KvMatrix TransformMatrix(const KvMatrix& in, KvProgress* progress);
    // The same through the abstract interfaces; in and out may be the same object.
    virtual void TransformVectorData(const KvVectorData& in, KvVectorData& out);
    virtual void TransformMatrixData(const KvMatrixData& in, KvMatrixData& out,
                                     KvProgress* progress);

    // Persistence: Save writes what rebuilds the transform under keys of db (the base
    // writes "Type" = GetTypeName()); Load reads them back (the base reads nothing).
    virtual void Load(KvDataBase& db);
    virtual void Save(KvDataBase& db);

    // Cached facts, -1 while there is no answer. Indices outside 0..5 answer -1 and
    // are ignored by SetProperty; SetProperty(-1, v) sets all six.
    virtual int GetProperty(int index);
    virtual void SetProperty(int index, int value);

    // Image matching. MatchPlanes8/16 transform count pixels addressed by one pointer
    // and one stride (in values) per channel: channel c of pixel k is at
    // pointer[c] + k * stride[c]. An implementation reads GetSrcDim() channels and
    // writes its output channels, leaves the four arrays unchanged, allows input and
    // output to be the same memory (all inputs of a pixel are read before its outputs
    // are written) and accepts a null progress. The base workers throw error 1
    // (UndefProc); CanMatch8/16 tell whether a class implements them.
    //
    // Match8/16 transform an interleaved image of width x height pixels (rows without
    // gaps; each input pixel holds GetSrcDim() values and srcExtra untouched values,
    // each output pixel GetDstDim(0) values and dstExtra untouched values) by cutting
    // it into runs for the worker. More than 64 channels: error 6 (BufferTooSmall).
    virtual bool CanMatch8() const;
    virtual void Match8(long width, long height, unsigned char* src, unsigned char* dst,
                        int srcExtra, int dstExtra, KvProgress* progress);
    virtual void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                              long* dstStride, KvProgress* progress);
    virtual bool CanMatch16() const;
    virtual void Match16(long width, long height, unsigned short* src, unsigned short* dst,
                         int srcExtra, int dstExtra, KvProgress* progress);
    virtual void MatchPlanes16(long count, unsigned short** src, unsigned short** dst,
                               long* srcStride, long* dstStride, KvProgress* progress);

protected:
    // True when this object is of class T itself, not of a subclass (for IsThreadSafe).
    template <class T> bool IsExactly() const { return typeid(*this) == typeid(T); }

private:
    int fProperties[kPropertyCount];
};

// Number of pixels, going on from the pixel at p in steps of step values, whose
// channel values equal those of the pixel before them (compared byte for byte); stops
// at the first difference and after at most n equal pairs.
long CountRepeatedPixels8(const unsigned char* p, long step, int channels, long n);
long CountRepeatedPixels16(const unsigned short* p, long step, int channels, long n);

// Error 3 naming who, the argument and its value when either count of extra samples
// per pixel is below 0: pixels would overlap and the last one reach past the image.
void KvRefuseNegativeExtra(const char* who, int srcExtra, int dstExtra, const char* srcName,
                           const char* dstName);
