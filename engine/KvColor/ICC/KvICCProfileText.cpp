// The text form of a profile header, the tag builders of KvICCProfile, the lazily
// read profile record and the trivial LUT fill transform.

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMathUtil.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvDate.h"

namespace
{
// Turns a profile header into "key<tab>value" lines and reads such lines back into the same
// header, so a header can be dumped, edited as text and parsed again. Dump and Parse meet only in
// the key names, the tab and the line end; a key that is absent leaves its header field as it was.
// The tag builders each wrap a plain value (text, colour, curve or file content) in a new tag and
// pass it to AddTag. The profile record holds a file spec until a profile is first asked for, then
// reads it and shares that one object with later callers.
KvString Sig(unsigned long sig)
{
    return KvString().FromSig(sig);
}

// The value of a "key<tab>value\n" line: the key must stand after the start of the
// text, and a tab and a non-empty value up to the line end must follow it.
bool FindHeaderKeyValueStr(const KvString& text, const char* key, KvString& value)
{
    // Emptied first, so a failed search never leaves the value of an earlier key behind in a
    // string that the caller reuses.
    value = KvString();
    const long at = text.find(KvString(key));
    if (at <= 0) return false;
    const long tab = text.find('\t', at);
    if (tab < 0) return false;
    const long nl = text.find('\n', tab);
    // The distance from tab to line end is one more than the value's length: "\tRGB \n" gives 5
    // and a value of 4 characters, while "\t\n" gives 1 and is refused as empty.
    if (nl < 0 || nl - tab < 2) return false;
    value = text.substr(tab + 1, nl - tab - 1);
    return true;
}

// Leading hexadecimal digits (blanks skipped first); false when there are none.
bool ReadHex(const char*& p, unsigned long& out)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    unsigned long long v = 0;
    int digits = 0;
    for (;; ++p, ++digits)
    {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            break;
        // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 16 + 15 = 31.
        // With more than eight digits only the last eight survive the mask below, so "123456789"
        // yields 0x23456789.
        v = (v << 4) | static_cast<unsigned long long>(d);
    }
    // A bare "0x" also ends here, since the prefix is skipped without being counted as a digit.
    if (digits == 0) return false;
    out = static_cast<unsigned long>(v & 0xFFFFFFFFull);
    return true;
}
} // namespace

// The padding after a key is only for alignment; the tab is what Parse searches for. The size and
// the profile ID are written for the reader only, as Parse takes neither back.
void KvICCProfileBasic::Dump(KvXStream& out)
{
    const icHeader& h = fHeader;
    const KvDate date(h.date.year, h.date.month, h.date.day, h.date.hours, h.date.minutes,
                      h.date.seconds);
    KvString text;
    text += KvString::printf("Size:            \t%d\n", static_cast<int>(h.size));
    text += KvString::printf("CMM:             \t%s\n", Sig(h.cmmId).c_str());
    // The casts to unsigned long match the "lx" in the format; a variadic call does not convert a
    // narrower or wider argument by itself.
    text += KvString::printf("Version:         \t%08lx\n", static_cast<unsigned long>(h.version));
    text += KvString::printf("Device Class:    \t%s\n", Sig(h.deviceClass).c_str());
    text += KvString::printf("Color Space:     \t%s\n", Sig(h.colorSpace).c_str());
    text += KvString::printf("PCS:             \t%s\n", Sig(h.pcs).c_str());
    text += KvString::printf("Date:            \t%s\n", date.GetString().c_str());
    text += KvString::printf("Magic:           \t%s\n", Sig(h.magic).c_str());
    text += KvString::printf("Platform:        \t%s\n", Sig(h.platform).c_str());
    text += KvString::printf("Flags:           \t%08lx\n", static_cast<unsigned long>(h.flags));
    text +=
        KvString::printf("Manufacturer:    \t%08lx\n", static_cast<unsigned long>(h.manufacturer));
    text += KvString::printf("Model:           \t%08lx\n", static_cast<unsigned long>(h.model));
    text += KvString::printf("Attributes:      \t%08lx %08lx\n",
                             static_cast<unsigned long>(h.attributes[0]),
                             static_cast<unsigned long>(h.attributes[1]));
    text += KvString::printf("RenderingIntent: \t%d\n", static_cast<int>(h.renderingIntent));
    // Six decimals are finer than the 1/65536 step (about 0.000015) of the stored fixed-point
    // numbers, so neighbouring values stay distinct in the text.
    text += KvString::printf("Illuminant:      \t%f %f %f\n", fixedlong2double(h.illuminant[0]),
                             fixedlong2double(h.illuminant[1]), fixedlong2double(h.illuminant[2]));
    text += KvString::printf("Creator:         \t%s\n", Sig(h.creator).c_str());
    text += "Profile ID:      \t";
    text += KvString().Bin2Str(h.profileID, 16);
    text += "\n";
    out.WriteString(text.c_str());
}

void KvICCProfileBasic::Parse(const KvString& text)
{
    icHeader& h = fHeader;
    // One string shared by all the searches below. The refuse helper quotes it, so it has to be
    // called before another search overwrites it.
    KvString value;
    auto sig = [&](const char* key, unsigned int& field)
    {
        if (FindHeaderKeyValueStr(text, key, value))
            field = static_cast<unsigned int>(value.ToSig());
    };
    auto hex = [&](const char* key, unsigned int& field)
    {
        if (!FindHeaderKeyValueStr(text, key, value)) return;
        const char* p = value.c_str();
        unsigned long v = 0;
        if (ReadHex(p, v)) field = static_cast<unsigned int>(v);
    };
    sig("CMM:", h.cmmId);
    sig("Device Class:", h.deviceClass);
    sig("Color Space:", h.colorSpace);
    sig("PCS:", h.pcs);
    hex("Manufacturer:", h.manufacturer);
    // The numbers of a field are each wholly one number: "2junk" or "-1" would set a value
    // the text never held. A date that does not read is refused, as the date reader does.
    const auto refuse = [&](const char* key, const char* what)
    {
        const KvString shown = value.length() > 40 ? value.substr(0, 40) : value;
        throw KvError(
            19,
            KvString::printf("ICC header text: %s \"%s\" is not %s", key, shown.c_str(), what)
                .c_str(),
            __FILE__, __LINE__);
    };
    if (FindHeaderKeyValueStr(text, "RenderingIntent:", value))
    {
        // A value that does not read as one whole number leaves the field as it was.
        double intent = 0;
        // The range is tested before the cast because converting a double that an unsigned int
        // cannot hold is undefined in C++.
        if (KvReadNumberWord(value.strip(KvString(" \t\r")), intent, KvNumberWord::Integer) &&
            intent >= 0 && intent <= 4294967295.0)
            h.renderingIntent = static_cast<unsigned int>(intent);
    }
    sig("Creator:", h.creator);
    sig("Magic:", h.magic);
    hex("Model:", h.model);
    sig("Platform:", h.platform);
    if (FindHeaderKeyValueStr(text, "Date:", value))
    {
        // "year-month-day hh:mm:ss" as Dump writes it (the time may be left out, the
        // seconds too); a zero date is a header's "no date" and stays one.
        std::vector<double> parts;
        const double limits[6] = {65535, 12, 31, 23, 59, 59};
        // With the separators turned into blanks, the date is a plain list of whole numbers. Three
        // parts are a date alone, five lack the seconds and six are complete; four would be an
        // hour without minutes and are refused.
        if (!KvReadNumberWords(value.replace(':', ' ').replace('-', ' ').replace('\r', ' '), parts,
                               nullptr, KvNumberWord::Integer) ||
            parts.size() < 3 || parts.size() == 4 || parts.size() > 6)
            refuse("Date:", "a date (year-month-day hh:mm:ss)");
        // Only upper limits need a test, as no minus sign is left after the replacement above. The
        // index stays inside the six limits because longer lists have already thrown.
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i] > limits[i]) refuse("Date:", "a date (year-month-day hh:mm:ss)");
        // Left-out time parts become zero, and the header's date is written only once each part
        // has passed.
        parts.resize(6, 0.0);
        h.date.year = static_cast<unsigned short>(parts[0]);
        h.date.month = static_cast<unsigned short>(parts[1]);
        h.date.day = static_cast<unsigned short>(parts[2]);
        h.date.hours = static_cast<unsigned short>(parts[3]);
        h.date.minutes = static_cast<unsigned short>(parts[4]);
        h.date.seconds = static_cast<unsigned short>(parts[5]);
    }
    if (FindHeaderKeyValueStr(text, "Illuminant:", value))
    {
        // Three numbers an s15Fixed16 holds; anything else leaves the illuminant as it was.
        std::vector<double> xyz;
        // The upper bound is exclusive: 32768 * 65536 is 2^31, one more than a signed 32-bit value
        // holds, while -32768 gives exactly the lowest one.
        const bool read = KvReadNumberWords(value.replace('\r', ' '), xyz) && xyz.size() == 3 &&
                          std::all_of(xyz.begin(), xyz.end(),
                                      [](double c) { return c >= -32768.0 && c < 32768.0; });
        if (read)
            for (int i = 0; i < 3; ++i)
                h.illuminant[i] = static_cast<int>(double2fixedlong(xyz[static_cast<size_t>(i)]));
    }
    hex("Version:", h.version);
    hex("Flags:", h.flags);
    if (FindHeaderKeyValueStr(text, "Attributes:", value))
    {
        const char* p = value.c_str();
        unsigned long a = 0;
        unsigned long b = 0;
        // The second read goes on where the first stopped, so "00000001 00000002" gives 1 and 2.
        // Neither word is stored unless both can be read.
        if (ReadHex(p, a) && ReadHex(p, b))
        {
            h.attributes[0] = static_cast<unsigned int>(a);
            h.attributes[1] = static_cast<unsigned int>(b);
        }
    }
}

KvString KvICCProfileBasic::GetInfo()
{
    return KvString();
}

// ---- KvICCProfile builders ----

void KvICCProfile::SetText(unsigned long sig, const KvString& text)
{
    // Callers need not know whether the tag exists: a present one is left to the base class, and a
    // missing one is created as a plain text tag.
    if (GetTag(sig, true) != nullptr)
        KvICCProfileBasic::SetText(sig, text);
    else
        AddTextTag(sig, text);
}

void KvICCProfile::AddTextTag(icTagSignature sig, const KvString& text)
{
    KvICCTextTag* tag = new KvICCTextTag(sig);
    tag->SetText(text);
    // Passing true hands over the reference from new. The builders below pass false, because their
    // smart pointer keeps its own reference and drops it on return or when a step throws.
    AddTag(tag, true);
}

void KvICCProfile::AddDescriptionTag(const KvString& text, unsigned long language)
{
    KvSmartPtr<KvICCMLUCTag> tag(new KvICCMLUCTag('desc'), true);
    tag->SetText(text, language);
    AddTag(tag.Get(), false);
}

void KvICCProfile::AddCopyrightTag(const KvString& text, unsigned long language)
{
    KvSmartPtr<KvICCMLUCTag> tag(new KvICCMLUCTag('cprt'), true);
    tag->SetText(text, language);
    AddTag(tag.Get(), false);
}

void KvICCProfile::AddColorantTag(icTagSignature sig, const KvVector& colour)
{
    KvVector xyz = KvColorConversion('XYZ ', colour);
    // The conversion gives XYZ on a scale of 100, and the tag gets it on a scale of 1, so a
    // component of 41.2 is passed on as 0.412.
    for (int i = 0; i < xyz.GetDim(); ++i)
        xyz[i] *= 0.01;
    KvSmartPtr<KvICCXYZTag> tag(new KvICCXYZTag(sig), true);
    tag->SetColor(xyz);
    AddTag(tag.Get(), false);
}

void KvICCProfile::AddCurveTag(icTagSignature sig, const KvVector& curve)
{
    KvSmartPtr<KvICCCurveTag> tag(new KvICCCurveTag(sig), true);
    tag->SetCurve(curve, 0.0, 1.0);
    AddTag(tag.Get(), false);
}

// The file is read into memory and closed before the tag is made. AddTag comes last, so a read
// that throws leaves the profile without a half-filled tag.
void KvICCProfile::AddDataTag(icTagSignature sig, const KvFileSpec& fileSpec)
{
    KvFile in(fileSpec, kKvAccessRead);
    in.Open(kKvAccessRead);
    KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
    KvCopyStream(in, *buffer, 0, 1024);
    in.Close();
    KvSmartPtr<KvDataTag> tag(new KvDataTag(sig), true);
    tag->SetDataBuffer(buffer.Get());
    AddTag(tag.Get(), false);
}

KvString KvICCProfile::GetDescription() const
{
    return GetText('desc');
}

// ---- KvICCProfileRec ----

bool KvICCProfileRec::Valid() const
{
    // Tells whether there is something to load, not whether loading will work: a name in the spec
    // is enough, and the file is not touched.
    if (fProfile) return true;
    return fSpec.GetName().length() > 0;
}

void KvICCProfileRec::SetSpec(const KvFileSpec& fileSpec)
{
    fSpec = fileSpec;
}

KvICCProfile* KvICCProfileRec::NewProfile()
{
    if (!fProfile)
    {
        KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
        profile->ReadFile(fSpec, KvICCProfileBasic::kReadAll);
        // Stored only after the read has returned; if ReadFile throws, the record stays unloaded
        // and the next call tries again.
        fProfile = profile;
    }
    // The caller gets a reference of its own and must release it, while the record keeps the
    // profile alive through its own.
    fProfile->NewRef();
    return fProfile.Get();
}

// ---- KvDefaultLutTrafo ----

KvVector KvDefaultLutTrafo::Transform(const KvVector& in)
{
    // Works on a copy, so the input keeps its channel count. No colour is computed; only the
    // dimension is set to that of the destination.
    KvVector out(in);
    out.SetDim(fDstDim);
    return out;
}
