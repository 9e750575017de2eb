// Re-derives the measurements of a CMYK-like chart with an ink mixing model, so that black
// printed over the other inks behaves as chosen.
#pragma once

class KvMatrix;
class KvProgress;

// Black-overprint modes of KvAdjustMeasurements.
enum
{
    kKvBlackOverprintMix = 1,        // the modelled black tint mixed over the other inks
    kKvBlackOverprintGray = 2,       // the tint made neutral between paper and solid black
    kKvBlackOverprintNeutral = 3,    // the tint as scaled paper
    kKvBlackOverprintPerfect = 4,    // the chromaticity of the colour without black
    kKvBlackOverprintBrightness = 5, // lightness interpolated between no and full black
};

// The measurements of every patch replaced by the colour a point model of the data
// (adapted to D50 from the paper) predicts, and, for the modes above, the effect of black
// (channel 3) rebuilt: the colour without black overprinted with a black tint through a
// subtractive mix whose black opacity comes from the solids; modes 1 to 4 keep the
// modelled X + Y + Z of each patch. Other modes keep the modelled colours. Result in
// measured's type ('Lab ' for spectral measurements), adapted back to the paper. Fewer
// than four device channels: error 10 (WrongDataType); model errors pass through, and so
// does a cancel from progress.
KvMatrix KvAdjustMeasurements(const KvMatrix& device, const KvMatrix& measured, long mode,
                              KvProgress* progress);
