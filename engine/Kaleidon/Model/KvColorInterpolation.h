// The forward device model: from paired data (device values of patches and their
// measured colours, one column per patch in the same order) a transform from device
// values to measured colour. The caller picks the model method (or lets it be chosen)
// and flags in one method word.
#pragma once

class KvMatrix;
class KvProgress;
class KvTrafo;

// The method word: model method in the low byte, flags above it. Bits above 11 are
// not read.
enum eKvInterpolationMethod : long
{
    kInterpAuto = 0,           // chosen from the data
    kInterpPointSet = 1,       // scattered-point interpolation of the data
    kInterpCornerCube = 2,     // hypercube over 2^n corner colours estimated from the data
    kInterpMinSqrLut = 3,      // least-squares polynomial plus a LUT of its residuals
    kInterpPolynomial = 4,     // polynomial fit
    kInterpDataLut = 5,        // data-fitted LUT
    kInterpSimpleInk = 6,      // simple ink model
    kInterpFastInk = 7,        // fast multi-channel ink model
    kInterpSubtractiveInk = 8, // subtractive ink mixing model
    kInterpMethodMask = 0xFF,
    kInterpResidualCorrection = 0x100, // the result passes through the measurements
    kInterpReduced = 0x200,            // lower orders, smaller grids
    kInterpKeepSpectral = 0x400,       // spectral data stay spectral
    kInterpChannelCurves = 0x800,      // per-channel curves before the model
};

// The forward model (the caller owns the returned reference). gridType as
// KvLink::GetGridSize (0: each method chooses); read by methods 3, 5 and 7. progress
// may be null; a cancel thrown from it passes through. A method outside 1..8 after the
// automatic choice is error 2; device data of more channels than the grids can hold
// is error 3, and so are data without patches, a value that is not a finite number and
// a LUT grid above 65 points per channel or 2^21 nodes (all found before any fit);
// device and measured data of different patch counts error 23. Memory that runs out is
// error 4. The model refuses input values that are not finite numbers with error 3.
KvTrafo* NewColorInterpolationTrafo(const KvMatrix& device, const KvMatrix& measured, long method,
                                    int gridType, KvProgress* progress);

// Completes the pair with the cube corners (every channel at its minimum or maximum) the
// device data lack, appended as new last columns; their measured values are estimated
// with a model built from the pair itself (device-to-device data: the default type
// conversion; otherwise an ink model of paper and solids, RGB data as CMY inks). More
// than 15 device channels, or a value that is not a finite number: error 3, nothing
// changed. mode goes to AddColorVertices(model, ...) (KvMeasurementTools.h).
void AddColorVertices(KvMatrix& device, KvMatrix& measured, long mode = 0);

// A model that starts from `model` and is pulled onto the measurements (the caller
// owns the returned reference; `model` stays the caller's). A null model fits one from
// scratch. Device data of another type than the model's source type: error 10; a value
// that is not a finite number: error 3.
KvTrafo* NewOptimizedColorTrafo(KvTrafo* model, const KvMatrix& device, const KvMatrix& measured);
