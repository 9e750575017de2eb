// Preparation of measurement data before a printer or monitor profile is computed
// from them. A fixed chain of steps, each switched and tuned by profiler options:
// correction of the single-channel ramps, averaging of repeated patches, optical
// brightener correction, chromatic adaptation to another illuminant, smoothing and
// correction of the measurements, rescaling to a given paper white and compression of
// the device range.
//
// Every step takes the device matrix (DCS) and the measured matrix (PCS), one column
// per patch, and changes PCS (DCS only when it holds emission spectra, which become
// XYZ). A step that fails leaves both matrices as they were. The profile calculator
// reaches the options through GetOption; by default they come from an option store
// given to the constructor (none: every option at its default).
#pragma once

class KvDataBase;
class KvMatrix;
class KvProgress;
class KvString;

class QuillDataPreparation
{
public:
    // Bits of "MeasurementCorrection", applied in the order of this list.
    enum
    {
        kCorrectBySmoothing = 1,     // residual correction (smoothing method 2)
        kCorrectInksSubtractive = 8, // inks combine subtractively (CIE data only)
        kCorrectLabRange = 4,        // no lightness above the paper (CIE data only)
        kCorrectByModelHalf = 2,     // halfway toward the smoothed model (method 3)
        kCorrectByModel = 16,        // the smoothed model itself (method 3)
        // Most correction passes one option may ask for: each pass fits models to the whole
        // chart, so a long list from a preset would otherwise run for hours.
        kMaxCorrectionPasses = 16,
    };

    // The store is not owned and must outlive this object.
    explicit QuillDataPreparation(const KvDataBase* options = nullptr);
    virtual ~QuillDataPreparation();

    // The option's text; the default when it is missing or empty.
    virtual KvString GetOption(const KvString& key, const KvString& defaultValue) const;

    // The adaptation type (KvWhiteXYZTrafo) an option names: "wrong" with "kries" 0 (XYZ
    // scaling), "kries" 1, "cat02" 4, "bradford" 2, "lms" 3, in any case; else the
    // default.
    virtual int GetAdaptation(const KvString& key, int defaultValue) const;

    // "BrightenerCorrection": amount of brightener correction relative to the measured
    // paper, 0 to 1; 0 does nothing. A text that is no number, or an amount outside 0..1,
    // is error 3 with the data untouched.
    virtual void ProcessBrightenerCorrection(KvMatrix& dcs, KvMatrix& pcs);
    // "MeasurementCorrection": a list of bit masks, one smoothing pass each; a list of
    // more than kMaxCorrectionPasses entries is error 3, found after reading that many.
    virtual void ProcessMeasurementCorrection(KvMatrix& dcs, KvMatrix& pcs, KvProgress* progress);
    // "WhiteXYZCorrection" with "MeasurementScaling": the measured paper white rescaled to
    // a target white; a scaling other than empty, "13655" or "15339" is error 3, a target
    // without positive X, Y and Z error 22.
    virtual void ProcessWhiteCorrection(KvMatrix& dcs, KvMatrix& pcs);
    // The same target against the data before any work: with the black kept, a target
    // that squashes the tones between it and the measured black (KvWhiteTargetKeepsTones:
    // less than 20 L* above it and darker than the paper) is error 3 naming both (nothing
    // else is checked).
    void CheckWhiteCorrection(const KvMatrix& dcs, const KvMatrix& pcs) const;
    // "SrcIllumination", "DstIllumination", "AdaptationType": the measurements adapted to
    // another illuminant. adaptation receives the 3 x 3 XYZ matrix applied, or stays
    // empty when none was (spectral data are recomputed under the new light instead).
    virtual void ProcessAdaptation(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation);
    // "MeasurementCompression": the colours a model of the data predicts for device
    // values compressed by that percentage, 0 to 100 (devices of three and more
    // channels); a text that is no number, or a value outside 0..100, is error 3.
    virtual void ProcessGamutCompression(KvMatrix& dcs, KvMatrix& pcs);
    // The whole chain in its fixed order; adaptation as ProcessAdaptation's.
    virtual void ProcessDataOptions(KvMatrix& dcs, KvMatrix& pcs, KvMatrix& adaptation,
                                    KvProgress* progress);

private:
    const KvDataBase* fOptions;
};
