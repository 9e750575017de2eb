// Runs the preparation of measurement data with option texts taken from the input, one
// per line, for the keys below in that order, on a small fixed printer chart. Every run
// either fails with a KvError and leaves the chart as it was, or returns finite
// measurements for every patch. A correction list within the pass cap is cut to a few
// entries (each entry fits a device model, and the targets stay fast); a longer one
// goes through whole, however long, and has to be refused quickly.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Kaleidon/QuillDataPreparation.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
const char* const kKeys[] = {
    "BrightenerCorrection", "SrcIllumination",    "DstIllumination",        "AdaptationType",
    "WhiteXYZCorrection",   "MeasurementScaling", "MeasurementCompression", "MeasurementCorrection",
};
constexpr int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

// CMYK on a 2^4 grid with 50 % in the middle of each channel pair, measured by a
// smooth made-up printer.
void Chart(KvMatrix& dcs, KvMatrix& pcs)
{
    const int n = 3, count = n * n * n * n;
    dcs = KvMatrix(4, count, 'CMYK');
    pcs = KvMatrix(3, count, 'Lab ');
    for (int j = 0; j < count; ++j)
    {
        double c = 50.0 * (j / 27), m = 50.0 * (j / 9 % 3), y = 50.0 * (j / 3 % 3),
               k = 50.0 * (j % 3);
        dcs.SetColVector(j, KvVector(4, 'CMYK', c, m, y, k));
        double ink = 1.0 - 0.009 * k;
        pcs.SetColVector(j, KvVector(3, 'Lab ', (95.0 - 0.3 * c - 0.4 * m - 0.1 * y) * ink + 3.0,
                                     (0.6 * m - 0.3 * c) * ink, (0.7 * y - 0.4 * c) * ink));
    }
}

// The blank, tab or CR separated words of a value before its first NUL: at most the
// entries the correction list reads from it.
int Words(const uint8_t* text, size_t length)
{
    int words = 0;
    bool inWord = false;
    for (size_t i = 0; i < length && text[i] != 0; ++i)
    {
        const bool blank = text[i] == ' ' || text[i] == '\t' || text[i] == '\r';
        if (!blank && !inWord) ++words;
        inWord = !blank;
    }
    return words;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvDataBase options;
    size_t pos = 0;
    for (int key = 0; key < kKeyCount && pos <= size; ++key)
    {
        size_t end = pos;
        while (end < size && data[end] != '\n')
            ++end;
        size_t length = end - pos;
        if (key == kKeyCount - 1 && length > 12 &&
            Words(data + pos, length) <= QuillDataPreparation::kMaxCorrectionPasses)
            length = 12;
        options.SetString(kKeys[key], KvString(reinterpret_cast<const char*>(data + pos),
                                               static_cast<long>(length)));
        pos = end + 1;
    }

    KvMatrix dcs, pcs;
    Chart(dcs, pcs);
    const KvMatrix dcs0 = dcs, pcs0 = pcs;
    KvMatrix adaptation;
    QuillDataPreparation prep(&options);
    try
    {
        prep.ProcessDataOptions(dcs, pcs, adaptation, nullptr);
    }
    catch (const KvError&)
    {
        Check(dcs == dcs0 && pcs == pcs0, "a failed preparation changed the chart");
        return 0;
    }
    Check(pcs.Width() == pcs0.Width(), "the preparation lost patches");
    for (int r = 0; r < pcs.Height(); ++r)
        for (int c = 0; c < pcs.Width(); ++c)
            Check(std::isfinite(pcs.Value(r, c)), "the preparation answers a non-finite colour");
    for (int r = 0; r < adaptation.Height(); ++r)
        for (int c = 0; c < adaptation.Width(); ++c)
            Check(std::isfinite(adaptation.Value(r, c)), "a non-finite adaptation matrix");
    return 0;
}
