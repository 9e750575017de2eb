// Reads colours from arbitrary text (KvString2KvColor) and looks colour types up by
// arbitrary names (KvColorType::GetType). A colour read is either refused with one of
// the errors the reader documents or has exactly the channels of its colour type and
// writes back as text; a type found by name is found again by its own name.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

namespace
{

// The types the reader treats apart (no type, lights, the class codes) and a few of
// each channel count; the last slot takes the next four input bytes as the type.
const unsigned long kTypes[] = {
    0,      'emis', 'XYZ ', 'CIE ', 'DCS ', 0x6E6D0000, 'OTHR', 'Lab ', 'LabX', 'RGB ',
    'CMYK', 'GRAY', 'kelv', 'refl', 'dens', 'DENS',     'FCLR', 'nm05', 'mc0G', 'mcZZ',
    'LCh ', 'Yuv ', 'HSV ', 'Lcsh', 'XYZN', 'nmZZ',     'mc00', 'nm00',
};
constexpr unsigned kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

void CheckGetType(const KvString& text)
{
    const unsigned long type = KvColorType::GetType(text);
    if (type == 0) return;
    const KvString name = KvColorType::GetName(type);
    Check(!name.isEmpty(), "a type found by name has no name");
    Check(KvColorType::GetType(name) == type, "a type's own name finds another type");
    Check(text.find(name, 0, true) >= 0, "GetType finds a type whose name is not in the text");
}

void ReadColour(unsigned long type, const KvString& text, bool throwOnError)
{
    KvVector colour;
    try
    {
        colour = KvString2KvColor(type, text, throwOnError);
    }
    catch (const KvError& e)
    {
        const unsigned long code = e.GetErr();
        // The channel-count mapping's DimMismatch always passes; text errors only when
        // asked for.
        if (code == 23) return;
        Check(throwOnError, "KvString2KvColor raises although told not to");
        Check(code == 6 || code == 10 || code == 19 || code == 3,
              "KvString2KvColor raises an undocumented error");
        return;
    }
    const int dim = colour.GetDim();
    if (dim == 0) return;
    for (int i = 0; i < dim; ++i)
        Check(std::isfinite(colour.Value(i)), "a colour read has a value that is not finite");
    const unsigned long got = colour.GetType();
    Check(dim == KvColorType::GetDim(got), "a colour read has other channels than its type");
    // Written back as text in every style; the channel names exist.
    for (long flags = 0; flags < 8; ++flags)
        KvColor2KvString(colour, (flags & 4) != 0 ? "%g" : nullptr, flags);
    for (int channel = 0; channel < dim && channel < 40; ++channel)
        for (int style = 0; style < 3; ++style)
            Check(!KvColorType::GetChannelName(got, channel, style).isEmpty(),
                  "a channel of a colour read has no name");
}

} // namespace

// The first byte picks the colour type (its value modulo the table size plus one; the
// extra slot reads the type from the next four bytes) and, in its top bit, whether
// errors are raised; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool throwOnError = (data[0] & 0x80) == 0;
    const unsigned slot = (data[0] & 0x7F) % (kTypeCount + 1);
    size_t offset = 1;
    unsigned long type = 0;
    if (slot < kTypeCount)
    {
        type = kTypes[slot];
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            type = (type << 8) | (offset < size ? data[offset++] : 0u);
    }
    const KvString text(reinterpret_cast<const char*>(data + offset), static_cast<long>(size - offset));
    CheckGetType(text);
    ReadColour(type, text, throwOnError);
    return 0;
}
