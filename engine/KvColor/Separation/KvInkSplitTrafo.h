// Splits the channels of a source colour over more device inks: a process channel feeds
// a dark and a light ink of the same hue (or is copied to another channel). The split
// matrix maps source to destination channels; per-ink destination curves shape how the
// dark and the light ink share a tone, and an optional source linearization is applied
// first. Mode 1 fades the light inks out with the total ink, mode 2 towards greys.
#pragma once

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvSpline.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVectorLinearization.h"

class KvTrafoList;

// A candidate dark/light pair of destination channels and how well the light ink
// matches a tint of the dark one.
struct SplitInfo
{
    int dark;
    int light;
    double quality;
};

// A path through device values for the balance search: the white of type with the dark
// channel at darkScale * x and the light channel at lightValue * x when there is no dark
// channel, else held at lightValue. A channel of -1 is left out.
class KvDoubleToSplitInkVectorFunc : public KvDoubleToVectorFunc
{
public:
    KvDoubleToSplitInkVectorFunc(unsigned long colorType, int dark, double scale, int light,
                                 double value)
        : darkScale(scale), lightValue(value), type(colorType), darkChannel(dark),
          lightChannel(light)
    {
    }
    KvVector f(double x) const override;

    double darkScale;
    double lightValue;
    unsigned long type;
    int darkChannel;
    int lightChannel;
};

class KvInkSplitTrafo : public KvTrafo
{
public:
    // Mode 0, Init(0, 0, true).
    KvInkSplitTrafo();
    ~KvInkSplitTrafo() override;

    // splitMatrix becomes dst x src zeros of the ink type of dst channels, with ones on
    // the diagonal when identity is set; plainMatrix a copy.
    void Init(int srcChannels, int dstChannels, bool identity);
    void SetMode(int mode) { fMode = mode; }
    int GetMode() const { return fMode; }
    // Entry (dst, src) of both matrices.
    void CopyChannel(int src, int dst, double factor);
    // True when some source feeding this destination channel feeds two or more channels.
    bool IsSplitted(int channel) const;
    void SetSrcLinearization(KvColorLinearization* lin, bool adopt) { fSrcLin.Set(lin, adopt); }
    void SetDstCurves(KvColorLinearization* lin, bool adopt) { fDstCurves.Set(lin, adopt); }
    KvColorLinearization* GetDstCurves() const { return fDstCurves.Get(); }
    const KvMatrix& GetSplitMatrix() const { return fSplit; }
    const KvMatrix& GetPlainMatrix() const { return fPlain; }
    // In plainMatrix every source feeding channel dark feeds that channel alone.
    void SetSolidChannel(int dark);
    // The dark and light curves (256 samples) from parameters in percent; out of range:
    // error 3. dark == light sets the dark curve alone into the held destination curves
    // (none held: error 20).
    void CalcDstCurves(int dark, int light, double darkStart, double darkMax, double lightMax,
                       double lightEnd);

    // model maps destination values to a CIE colour.
    // How well the light ink matches a tint of the dark ink: 1 - dL / min(dW, dD) for the
    // point of the white-to-dark ramp nearest in colour to the light solid (DeltaE-2000
    // distances to the light solid, the white and the dark solid), 0 when it is nearer to
    // white or to the dark solid. position (when given) receives where that point sits on
    // the ramp (0 white, 1 solid). 0 without a model, for equal or bad channels.
    double CalcSplitQuality(KvTrafo* model, int dark, int light, double* position = nullptr);
    // The dark and light curves of a pair by balance searches on the model; a negative
    // darkMax, lightMax or lightEnd is found from the model. dark == light sets the dark
    // curve alone into the held destination curves (none held: error 20). Nothing without
    // a model.
    void CalcSplitCurves(KvTrafo* model, int dark, int light, double darkMax, double lightMax,
                         double lightEnd);
    // Finds dark/light pairs among the destination channels (a process channel 0..2 with
    // an extra channel from 4 on, never the model's black), maps each pair's process
    // source onto both and computes its curves; returns the number of pairs set up.
    int AutoSplitChannels(KvTrafo* model, double darkMax, double lightMax, double lightEnd);

    // Releases the held source linearization; with a model (destination values to a CIE
    // colour) computes it from the whole split chain followed by the model, ink-limited
    // by limits and smoothed.
    void CalcSrcLinearization(KvTrafo* model, const KvVector& limits);
    // Scales each destination channel so that the most it gives anywhere in the source
    // range is its limit (one limit, or one a destination channel; 100 or above leaves the
    // channel as it is). An empty vector removes the scaling. The curves keep their shape:
    // a channel that rose to its top at full input still does, at its limit.
    void SetDstLimits(const KvVector& limits);
    const KvVector& GetDstScale() const { return fDstScale; }
    KvColorLinearization* GetSrcLinearization() const { return fSrcLin.Get(); }

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // A mode other than 0, 1, 2: error 3.
    KvVector Transform(const KvVector& v) override;
    // Mode 0 unrolls the split into the chain; modes 1 and 2 append the split itself (not
    // owned). Null list or another mode: error 3.
    virtual void AppendToTrafo(KvTrafoList* list);

private:
    KvVector Linearized(const KvVector& v) const;
    KvVector Split(const KvVector& u) const;
    KvVector Plain(const KvVector& u) const;
    KvVector Scaled(const KvVector& d) const;
    KvVector Unscaled(const KvVector& v);
    // The scale of every destination channel (empty: none).
    KvMatrix ScaleMatrix() const;

    int fMode = 0;
    KvMatrix fSplit;
    KvMatrix fPlain;
    KvSmartPtr<KvColorLinearization> fSrcLin;
    KvSmartPtr<KvColorLinearization> fDstCurves;
    KvVector fDstScale;
};
