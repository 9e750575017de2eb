#include "KvColor/Charts/KvPSNFormat.h"

#include <cmath>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvMatrix.h"

namespace
{

enum State
{
    kKeyword,
    kPatchCount,
    kColorType,
    kDeviceValues,
    kAcquiredValues,
};

[[noreturn]] void Malformed(const char* what, int line)
{
    throw KvError(19, what, __FILE__, line);
}

// A patch count: not negative, at most the maximum, and one whose values (at least
// valuesPerPatch tokens of two bytes each a patch) the text could hold.
long CheckedCount(const KvString& token, long valuesPerPatch, long textLength)
{
    const long n = token.atol();
    if (n < 0 || n > kKvMaxPSNPatches)
        Malformed("a PSN patch count is negative or too large", __LINE__);
    if (n * valuesPerPatch > textLength / 2 + 1)
        Malformed("a PSN patch count is larger than the file", __LINE__);
    return n;
}

double Number(const KvString& token)
{
    const double x = token.atof();
    if (!std::isfinite(x)) Malformed("a PSN value is no finite number", __LINE__);
    return x;
}

} // namespace

PSNFormatMatrixReader::PSNFormatMatrixReader(KvMatrix& device, KvMatrix& lab)
    : fDevice(&device), fLab(&lab)
{
}

void PSNFormatMatrixReader::InitData()
{
    *fDevice = KvMatrix();
    *fLab = KvMatrix();
}

void PSNFormatMatrixReader::ReadFromFile(const KvFileSpec& fileSpec)
{
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    ReadFromString(file.ReadKvString(0));
}

void PSNFormatMatrixReader::ReadFromString(const KvString& text)
{
    InitData();
    const long length = text.length();
    State state = kKeyword;
    long n = 0, m = 0;
    unsigned long type = 0;
    int d = 0;
    int position = 0;
    long counter = 0;
    long pos = 0;
    for (;;)
    {
        const KvString token = text.ReadString(pos, false, KvString(" \t\n\r"));
        if (token.isEmpty()) break;
        switch (state)
        {
        case kKeyword:
            if (token == "numPatches")
                state = kPatchCount;
            else if (token == "PatchesColorspace")
                state = kColorType;
            else if (token.find(KvString("Patches")) == 0)
            {
                state = kDeviceValues;
                position = 0;
            }
            else if (token == "numAcquiredPatches")
                state = kAcquiredValues;
            break;
        case kPatchCount:
            // Each patch takes a skipped token and at least one value.
            n = CheckedCount(token, 2, length);
            state = kKeyword;
            break;
        case kColorType:
            type = static_cast<unsigned long>(token.atol()) & 0xFFFFFFFFul;
            d = KvColorType::GetDim(type);
            state = kKeyword;
            break;
        case kDeviceValues:
            if (n == 0 || d == 0 || type == 0)
                Malformed("PSN device values before their patch count and colour type", __LINE__);
            if (fDevice->Width() < 1)
            {
                // Each patch takes a skipped token and d values.
                if ((d + 1) * n > length / 2 + 1)
                    Malformed("a PSN patch count is larger than the file", __LINE__);
                *fDevice = KvMatrix(d, static_cast<int>(n), type);
                counter = 0;
            }
            if (position > 0)
            {
                (*fDevice)(static_cast<int>(counter % d), static_cast<int>(counter / d)) =
                    Number(token);
                ++counter;
            }
            state = position < d ? kDeviceValues : kKeyword;
            ++position;
            break;
        case kAcquiredValues:
            if (m == 0)
            {
                m = CheckedCount(token, 3, length);
                if (m == 0) state = kKeyword;
                break;
            }
            if (type == 0) Malformed("PSN Lab values before the colour type", __LINE__);
            if (fLab->Width() < 1)
            {
                *fLab = KvMatrix(3, static_cast<int>(m), KvSig("Lab "));
                counter = 0;
            }
            (*fLab)(static_cast<int>(counter % 3), static_cast<int>(counter / 3)) = Number(token);
            ++counter;
            if (counter >= 3 * m) state = kKeyword;
            break;
        }
    }
    if (KvColorType::IsInkSpace(type) && fDevice->Width() > 0)
    {
        for (int r = 0; r < fDevice->Height(); ++r)
            for (int c = 0; c < fDevice->Width(); ++c)
                fDevice->Value(r, c) = fDevice->Value(r, c) / 255.0 * 100.0;
    }
}

void KvReadPSNChartFile(KvColorChart& chart, const KvFileSpec& fileSpec)
{
    KvMatrix device, lab;
    PSNFormatMatrixReader reader(device, lab);
    reader.ReadFromFile(fileSpec);
    if (device.GetType() != 0) chart.SetMatrix(KvColorChart::CorrectMatrix(device), false);
    if (lab.GetType() != 0) chart.SetMatrix(KvColorChart::CorrectMatrix(lab), false);
}
