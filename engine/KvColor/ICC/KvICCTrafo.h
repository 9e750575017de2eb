// Transforms over the pieces of ICC LUT and TRC tags: the tables, matrix and CLUT of
// 'mft1'/'mft2' tags, the curve sets, matrix and CLUT of 'mAB '/'mBA ' tags, a gray TRC
// and the adapter between the Lab normalisations of version 4 tags. All work on
// normalised values (0..1 per channel, colour type 'nm' plus the channel count)
// except the gray TRC transform, which converts colours itself.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvICCTag;
class KvICCLutTag;
class KvICC4LutTag;

// The input or output tables of an 'mft1'/'mft2' tag as per-channel curves, with the
// Lab and gray encodings of the tables undone.
class KvICCLutLinTrafo : public KvVectorLinearization
{
public:
    KvICCLutLinTrafo() = default;
    ~KvICCLutLinTrafo() override;
    KV_DECLARE_CAST(KvICCLutLinTrafo, KvVectorLinearization)

    // Final, so that PassesUnchanged answers for every table transform.
    KvVector Transform(const KvVector& in) final;
    // The curves are only read (the four table classes).
    bool IsThreadSafe() const override;
    // True for identity tables (Transform then returns its input).
    bool PassesUnchanged(const KvVector&) const override { return fUnit; }
    // Whether every channel is the identity (the tolerance is not used).
    bool isUnit(double tolerance) const override;
    // Null tag: error 3; no data: error 20; another type: error 31.
    virtual void SetTag(KvICCLutTag* tag, unsigned long colourType) = 0;
    // Curves within 0.5/65535 of the identity become the exact identity.
    virtual void OptimizeLinearization();

protected:
    // The channels' curves from the tables (input or output side) of the tag.
    void LoadTables(KvICCLutTag* tag, bool input);

private:
    bool fUnit = false;
};

class KvICCLut8InputTrafo : public KvICCLutLinTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut8InputTrafo, KvICCLutLinTrafo)
    void SetTag(KvICCLutTag* tag, unsigned long colourType) override;
};

class KvICCLut16InputTrafo : public KvICCLutLinTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut16InputTrafo, KvICCLutLinTrafo)
    void SetTag(KvICCLutTag* tag, unsigned long colourType) override;
};

class KvICCLut8OutputTrafo : public KvICCLutLinTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut8OutputTrafo, KvICCLutLinTrafo)
    void SetTag(KvICCLutTag* tag, unsigned long colourType) override;
};

class KvICCLut16OutputTrafo : public KvICCLutLinTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut16OutputTrafo, KvICCLutLinTrafo)
    void SetTag(KvICCLutTag* tag, unsigned long colourType) override;
};

// The 3 x 3 matrix of an 'mft1'/'mft2' tag.
class KvICCLutMatrixTrafo : public KvTrafo
{
public:
    KvICCLutMatrixTrafo();
    ~KvICCLutMatrixTrafo() override;
    KV_DECLARE_CAST(KvICCLutMatrixTrafo, KvTrafo)

    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& in) override;
    // Property 1: whether the matrix is diagonal within 1e-8.
    int GetProperty(int index) override;
    virtual void SetTag(KvICCLutTag* tag) = 0;
    virtual bool isUnit() const;
    const KvMatrix& GetMatrix() const { return fMatrix; }

protected:
    void LoadMatrix(KvICCLutTag* tag);

private:
    KvMatrix fMatrix;
};

class KvICCLut8MatrixTrafo : public KvICCLutMatrixTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut8MatrixTrafo, KvICCLutMatrixTrafo)
    void SetTag(KvICCLutTag* tag) override { LoadMatrix(tag); }
};

class KvICCLut16MatrixTrafo : public KvICCLutMatrixTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut16MatrixTrafo, KvICCLutMatrixTrafo)
    void SetTag(KvICCLutTag* tag) override { LoadMatrix(tag); }
};

// The CLUT of an 'mft1'/'mft2' tag, read from and written to the tag's data.
class KvICCLutLutTrafo : public KvLutTrafo
{
public:
    KvICCLutLutTrafo();
    ~KvICCLutLutTrafo() override;
    KV_DECLARE_CAST(KvICCLutLutTrafo, KvLutTrafo)

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // An input of another channel count than the tag's is error 23.
    KvVector Transform(const KvVector& in) override;
    // When the tag's data reads in place (see KvICCTag::ReadsInPlace).
    bool IsThreadSafe() const override;
    KvVector GetLutDstVector(long node) override;
    void SetLutDstVector(long node, const KvVector& y) override;
    int GetProperty(int index) override;
    // Takes a reference to the tag; every input gets the tag's grid points. A tag
    // without data: error 20.
    virtual void SetTag(KvICCLutTag* tag);
    // True when each of n inputs has 2 grid points and every corner maps onto itself.
    bool CalcChannelWiseProperty(int inputs);
    KvICCLutTag* GetTag() const { return fTag.Get(); }

private:
    KvSmartPtr<KvICCLutTag> fTag;
    int fIn = 0;
    int fOut = 0;
};

class KvICCLut8LutTrafo : public KvICCLutLutTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut8LutTrafo, KvICCLutLutTrafo)
};

class KvICCLut16LutTrafo : public KvICCLutLutTrafo
{
public:
    KV_DECLARE_CAST(KvICCLut16LutTrafo, KvICCLutLutTrafo)
};

// A curve set of an 'mAB '/'mBA ' tag: one 'curv' or 'para' tag per channel.
class KvICCLinTrafo : public KvVectorLinearization
{
public:
    KvICCLinTrafo() = default;
    ~KvICCLinTrafo() override;
    KV_DECLARE_CAST(KvICCLinTrafo, KvVectorLinearization)

    // The caller keeps and releases the tags. Another tag type: error 32.
    void SetTags(const KvArray<KvICCTag*>& curves);
};

// The CLUT of an 'mAB '/'mBA ' tag (inputs may differ in grid points).
class KvICC4LutLutTrafo : public KvLutTrafo
{
public:
    KvICC4LutLutTrafo();
    ~KvICC4LutLutTrafo() override;
    KV_DECLARE_CAST(KvICC4LutLutTrafo, KvLutTrafo)

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    KvVector GetLutDstVector(long node) override;
    void SetLutDstVector(long node, const KvVector& y) override;
    void SetTag(KvICC4LutTag* tag);

private:
    KvSmartPtr<KvICC4LutTag> fTag;
    int fIn = 0;
    int fOut = 0;
};

// The matrix element of an 'mAB '/'mBA ' tag: matrix x v + offset, clamped to 0..1.
class KvICC4LutMatrixTrafo : public KvTrafo
{
public:
    KvICC4LutMatrixTrafo();
    ~KvICC4LutMatrixTrafo() override;
    KV_DECLARE_CAST(KvICC4LutMatrixTrafo, KvTrafo)

    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& in) override;
    void SetTag(KvICC4LutTag& tag);
    KvMatrix& GetMatrix() { return fMatrix; }
    KvVector& GetOffset() { return fOffset; }

private:
    KvMatrix fMatrix;
    KvVector fOffset;
};

// A gray TRC between 'GRAY' and a PCS ('Lab ' or 'XYZ '), either way.
class KvGrayTRCTrafo : public KvTrafo
{
public:
    KvGrayTRCTrafo();
    ~KvGrayTRCTrafo() override;
    KV_DECLARE_CAST(KvGrayTRCTrafo, KvTrafo)

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fDstType; }
    KvVector Transform(const KvVector& in) override;
    void SetSrcType(unsigned long type) { fSrcType = type; }
    void SetDstType(unsigned long type) { fDstType = type; }
    // The TRC (one 'GRAY' curve), filled by the caller.
    KvColorLinearization* GetLin() { return fLin.Get(); }

private:
    unsigned long fSrcType = 'GRAY';
    unsigned long fDstType = 'Lab ';
    KvSmartPtr<KvColorLinearization> fLin;
};

// Scales a* and b* of normalised Lab between the version 4 encoding and the engine's:
// by 256/255 in front of a version 4 chain (toICC4 true), by 256/257 behind it.
class KvAdaptICC4LabNorm : public KvColorTrafo
{
public:
    explicit KvAdaptICC4LabNorm(bool toICC4);
    ~KvAdaptICC4LabNorm() override;

    double GetFactor() const { return fFactor; }
    KvVector Transform(const KvVector& in) override;

private:
    double fFactor;
};
