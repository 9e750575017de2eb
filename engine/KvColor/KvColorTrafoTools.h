// Small colour transforms of the profiling toolbox.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"

// Bends hues inside the 90-degree sector of a chroma plane around a reference colour
// (a, b). With u along (a, b) in units of its length and v across it, colours with
// u > |v| get v shifted by (u - |v|)(1 - u) x angle; the shift vanishes on the sector
// edges, on the neutral axis and at the reference colour itself. CorrectInv undoes
// Correct exactly. Transform works on channels 1 and 2 of any colour.
class KvHueCorrectionTrafo : public KvColorTypeTrafo
{
public:
    // angle in degrees; flags bit 0: Transform applies CorrectInv instead of Correct.
    KvHueCorrectionTrafo(double a, double b, double angle, long flags);
    ~KvHueCorrectionTrafo() override;

    enum
    {
        kInverse = 1
    };

    void Init(double a, double b, double angle, long flags);

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    virtual void Correct(double& x, double& y);
    virtual void CorrectInv(double& x, double& y);

private:
    KvMatrix fM; // [[a, -b], [b, a]]: (1, 0) to (a, b)
    KvMatrix fMInv;
    double fAngle; // radians
    long fFlags;
};

// Gives a colour another colour type without converting it: the first channels are
// copied, missing ones become 0. Also on 8- and 16-bit planes.
class KvSetColorTypeTrafo : public KvTrafo
{
public:
    KvSetColorTypeTrafo(unsigned long srcType, unsigned long dstType);
    ~KvSetColorTypeTrafo() override;

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    bool CanMatch8() const override;
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override;
    bool CanMatch16() const override;
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress* progress) override;

private:
    unsigned long fSrcType;
    unsigned long fDstType;
};

// Puts the cyan, magenta, yellow and black channels of a device into their places:
// input channel i goes to device channel order[i] (scatter); an input with more
// channels than the order keeps the rest in place. An empty order is the identity.
class KvColorOrderTrafo : public KvTrafo
{
public:
    KvColorOrderTrafo();
    ~KvColorOrderTrafo() override;

    // The device channels acting as cyan, magenta, yellow and black; -1 for none. The
    // other device channels follow in increasing order; a trailing run of entries
    // equal to their position is dropped, so an identity order is empty.
    void InitByIndex(int c, int m, int y, int k);
    // The order of the source channels that hold the inks of a device-to-colour transform
    // (GetTrafoToInks: the type's order where the first four solids show it); a null
    // transform gives the empty order.
    void InitByTrafo(KvTrafo* trafo);
    // The order of the device channels whose solids measure as the inks (GetDataToInks on
    // paired device values and measurements).
    void InitByData(const KvMatrix& device, const KvMatrix& measured);

    const KvArray<int>& GetOrder() const { return fOrder; }
    KvVector Transform(const KvVector& in) override;

private:
    KvArray<int> fOrder;
};

// Quantises every channel of a typed colour to a number of levels within the 8-bit
// range of its type. Mode 0 nearest level, 1 equal bins, 2 level below; any other
// mode is error 3 (ArgErr) at Transform. Untyped colours pass unchanged.
class KvLevelsTrafo : public KvTrafo
{
public:
    KvLevelsTrafo(int levels, int mode);
    ~KvLevelsTrafo() override;

    KvVector Transform(const KvVector& in) override;

private:
    int fMode;
    long fLevels;
};

// Scales the chroma of a colour, in a working type, by a factor read by hue; modes 1
// to 3 apply less of it to greyish colours (relative to a source chroma by hue). With
// the limit on, an enlarged colour is pulled back, in at most 10 passes of at least
// 0.95, until neither a nor b of its Lab exceeds 130.
class KvScaleChroma : public KvTrafo
{
public:
    KvScaleChroma();
    ~KvScaleChroma() override;

    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    // 'HLS ', 'HSV ', 'LCh ', 'LChu', 'Lab ', 'Lcs ', 'Luv ' or 'Lcsh'; any other type
    // is error 10 (WrongDataType) and keeps the working type.
    virtual void SetType(unsigned long type);
    virtual void SetMode(int mode, bool limit);
    // Samples evenly spaced over hue 0..360; empty: factor 1.
    virtual void SetChromaScaling(const KvVector& scaling);
    virtual void SetChromaScaling(double scaling);
    // Samples evenly spaced over hue 0..360; empty: chroma 100.
    virtual void SetSrcChroma(const KvVector& chroma);
    virtual void SetSrcChroma(double chroma);
    // The factor for chroma c at hue h (degrees); error 3 (ArgErr) for a mode outside 0..3.
    virtual double CalcFactor(double chroma, double hue);

private:
    unsigned long fType;
    int fMode;
    KvVector fScaling;
    KvVector fSrcChroma;
    bool fLimit;
};
