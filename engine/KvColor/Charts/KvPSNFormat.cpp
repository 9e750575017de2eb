#include "KvColor/Charts/KvChartText.h"
#include "KvColor/Charts/KvPSNFormat.h"

#include <cmath>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvNumberText.h"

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

[[noreturn]] void Malformed(const KvString& what, int line)
{
    throw KvError(19, what.c_str(), __FILE__, line);
}

// A whole number and nothing else: an optional sign and decimal digits.
bool IsIntegerText(const KvString& token)
{
    const char* p = token.c_str();
    if (*p == '+' || *p == '-') ++p;
    if (*p == 0) return false;
    for (; *p != 0; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The integer after a keyword; text that is no whole number is refused, not read as 0.
long Integer(const KvString& token, const char* keyword)
{
    bool ok = false;
    const long n = IsIntegerText(token) ? KvWordToLong(token.c_str(), ok) : 0;
    if (!ok)
        Malformed(KvString::printf("PSN %s: '%s' is no whole number", keyword,
                                   KvEchoText(token.c_str(), 40).c_str()),
                  __LINE__);
    return n;
}

// A patch count: not negative, at most the maximum, and one whose values (at least
// valuesPerPatch tokens of two bytes each a patch) the text could hold.
long CheckedCount(const KvString& token, const char* keyword, long valuesPerPatch, long textLength)
{
    const long n = Integer(token, keyword);
    if (n < 0 || n > kKvMaxPSNPatches)
        Malformed("a PSN patch count is negative or too large", __LINE__);
    if (n * valuesPerPatch > textLength / 2 + 1)
        Malformed("a PSN patch count is larger than the file", __LINE__);
    return n;
}

// The value of one field of one patch (from 1) of a set: a finite decimal number (a
// decimal comma accepted); a word, "nan" or a keyword where a value belongs is refused.
double Number(const KvString& token, const char* set, long patch, unsigned long type, int channel)
{
    const double x = KvIsNumberText(token) ? token.atof() : std::nan("");
    if (!std::isfinite(x))
        Malformed(KvString::printf("PSN %s, patch %ld, field %s: '%s' is no finite number", set,
                                   patch, GetIT8ChannelName(type, channel, 0).c_str(),
                                   KvEchoText(token.c_str(), 40).c_str()),
                  __LINE__);
    return x;
}

// The line (from 1) of the text at a byte offset.
long LineAt(const KvString& text, long offset, long length)
{
    long line = 1;
    for (long i = 0; i < offset && i < length; ++i)
        line += text.c_str()[i] == '\n' ? 1 : 0;
    return line;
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
    const long length = KvCheckChartTextBytes(text, "PSN text");
    State state = kKeyword;
    long n = 0, m = 0;
    unsigned long type = 0;
    KvString typeText; // as the file writes it
    int d = 0;
    int position = 0;
    // Values stored so far in each matrix. Each set keeps its own count, so that patch
    // blocks and acquired values may follow each other in any order.
    long deviceCount = 0;
    long labCount = 0;
    long pos = 0;
    // Where the last value of the patch just read starts (-1: none).
    long patchEnd = -1;
    for (;;)
    {
        const KvString token = text.ReadString(pos, false, KvString(" \t\n\r"));
        if (token.isEmpty()) break;
        const long start = pos - token.length();
        switch (state)
        {
        case kKeyword:
            // A number on the line of a patch just read is a value beyond its channels (a
            // colour type of fewer channels than the file was written with, or a spliced
            // line): dropping it would read every patch short.
            if (patchEnd >= 0 && KvIsNumberText(token) &&
                LineAt(text, start, length) == LineAt(text, patchEnd, length))
                Malformed(KvString::printf("PSN file, line %ld: '%s' follows the %d values "
                                           "of device patch %ld ('%s' has %d channels)",
                                           LineAt(text, start, length),
                                           KvEchoText(token.c_str(), 40).c_str(), d,
                                           deviceCount / d, KvColorType::GetName(type).c_str(), d),
                          __LINE__);
            patchEnd = -1;
            if (token == "numPatches")
                state = kPatchCount;
            else if (token == "PatchesColorspace")
            {
                // One device set has one colour type: a second one read its patches with
                // another count of values and dropped the rest without notice.
                if (type != 0)
                    Malformed(KvString::printf("PSN file, line %ld: PatchesColorspace is given "
                                               "twice",
                                               LineAt(text, pos - token.length(), length)),
                              __LINE__);
                state = kColorType;
            }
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
            n = CheckedCount(token, "numPatches", 2, length);
            state = kKeyword;
            break;
        case kColorType:
        {
            // A signature of four bytes: a number of 32 bits, never wrapped into them.
            const long value = Integer(token, "PatchesColorspace");
            if (value < 0 || value > 0xFFFFFFFFL)
                Malformed(KvString::printf("PSN PatchesColorspace: '%s' is no colour type "
                                           "signature (0 to 4294967295)",
                                           KvEchoText(token.c_str(), 40).c_str()),
                          __LINE__);
            type = static_cast<unsigned long>(value);
            typeText = token;
            d = KvColorType::GetDim(type);
            // Refused where it is read: a file without patch blocks would otherwise drop its
            // device set without a word.
            if (d <= 0 && !KvColorType::IsColorSpace(type) && !KvColorType::IsCIESpace(type))
                Malformed(KvString::printf("PSN PatchesColorspace %s names no colour type "
                                           "(line %ld)",
                                           KvEchoText(typeText.c_str(), 40).c_str(),
                                           LineAt(text, start, length)),
                          __LINE__);
            state = kKeyword;
            break;
        }
        case kDeviceValues:
            if (n == 0 || type == 0)
                Malformed("PSN device values before their patch count and colour type", __LINE__);
            if (d <= 0 && !KvColorType::IsColorSpace(type) && !KvColorType::IsCIESpace(type))
                Malformed(KvString::printf("PSN PatchesColorspace %s names no colour type",
                                           KvEchoText(typeText.c_str(), 40).c_str()),
                          __LINE__);
            // A CIE type here would give the chart a second measured set in place of its
            // device values; a type of no channels ('kelv') is none either.
            if (!KvColorType::IsDeviceSpace(type) || d <= 0)
                throw KvError(10,
                              KvString::printf("PSN device set: PatchesColorspace %s is the "
                                               "colour type '%s', which is no device type",
                                               KvEchoText(typeText.c_str(), 40).c_str(),
                                               KvColorType::GetName(type).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            if (fDevice->Width() < 1)
            {
                // Each patch takes a skipped token and d values.
                if ((d + 1) * n > length / 2 + 1)
                    Malformed("a PSN patch count is larger than the file", __LINE__);
                *fDevice = KvMatrix(d, static_cast<int>(n), type);
                deviceCount = 0;
            }
            if (position > 0)
            {
                const long patch = deviceCount / d;
                const int channel = static_cast<int>(deviceCount % d);
                if (patch >= fDevice->Width())
                    throw KvError(7,
                                  KvString::printf("PSN device set: patch %ld is beyond the "
                                                   "%d that numPatches announces",
                                                   patch + 1, fDevice->Width())
                                      .c_str(),
                                  __FILE__, __LINE__);
                (*fDevice)(channel, static_cast<int>(patch)) =
                    Number(token, "device set", patch + 1, type, channel);
                ++deviceCount;
            }
            state = position < d ? kDeviceValues : kKeyword;
            if (state == kKeyword) patchEnd = start;
            ++position;
            break;
        case kAcquiredValues:
            if (m == 0)
            {
                m = CheckedCount(token, "numAcquiredPatches", 3, length);
                if (m == 0) state = kKeyword;
                break;
            }
            if (type == 0) Malformed("PSN Lab values before the colour type", __LINE__);
            if (fLab->Width() < 1)
            {
                *fLab = KvMatrix(3, static_cast<int>(m), KvSig("Lab "));
                labCount = 0;
            }
            {
                const long patch = labCount / 3;
                const int channel = static_cast<int>(labCount % 3);
                // A second numAcquiredPatches block is read as values (its count first).
                if (patch >= fLab->Width())
                    throw KvError(7,
                                  KvString::printf("PSN acquired values: more values than "
                                                   "numAcquiredPatches announces (%d patches)",
                                                   fLab->Width())
                                      .c_str(),
                                  __FILE__, __LINE__);
                (*fLab)(channel, static_cast<int>(patch)) =
                    Number(token, "acquired values", patch + 1, KvSig("Lab "), channel);
            }
            ++labCount;
            if (labCount >= 3 * m) state = kKeyword;
            break;
        }
    }
    // Every patch a count announces is given in full: a patch the file lacks is refused,
    // not left at 0 (a device 0 reads as paper, a Lab 0 as black, and both pass every
    // later check).
    const long devicePatches = fDevice->Width();
    if (devicePatches > 0 && n != devicePatches)
        Malformed(KvString::printf("PSN device set: numPatches changes from %ld to %ld after the "
                                   "first patch",
                                   devicePatches, n),
                  __LINE__);
    if (n > 0 && deviceCount < n * d)
    {
        const long patch = deviceCount / (d > 0 ? d : 1);
        if (d > 0 && deviceCount % d != 0)
            Malformed(KvString::printf(
                          "PSN device set, patch %ld, field %s: the file ends inside "
                          "the patch",
                          patch + 1,
                          GetIT8ChannelName(type, static_cast<int>(deviceCount % d), 0).c_str()),
                      __LINE__);
        Malformed(KvString::printf("PSN device set: numPatches announces %ld patches, the file "
                                   "gives device values for %ld (patch %ld has none)",
                                   n, patch, patch + 1),
                  __LINE__);
    }
    if (m > 0 && labCount < 3 * m)
        Malformed(KvString::printf(
                      "PSN acquired values: numAcquiredPatches announces %ld patches, "
                      "the file ends at patch %ld, field %s",
                      m, labCount / 3 + 1,
                      GetIT8ChannelName(KvSig("Lab "), static_cast<int>(labCount % 3), 0).c_str()),
                  __LINE__);
    // Each device patch pairs with the acquired patch of its place.
    if (devicePatches > 0 && fLab->Width() > 0 && devicePatches != fLab->Width())
        Malformed(KvString::printf("PSN file: numPatches announces %ld patches and "
                                   "numAcquiredPatches %d; each patch needs its device values "
                                   "and its acquired values",
                                   devicePatches, fLab->Width()),
                  __LINE__);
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
