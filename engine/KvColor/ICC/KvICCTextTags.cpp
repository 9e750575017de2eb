/*
 * Converts between strings and the data of four ICC text types, each with its own layout. For
 * 'desc' and 'mluc', SetText builds the whole element in host order and hands it to SetData, while
 * GetText reads it through HostData and raises error 31 when counts or offsets do not fit the
 * data. Their SwapData overrides reverse count and offset fields but leave the UTF-16 text
 * big-endian. 'text' and 'csed' are read as plain bytes in whatever order the flag names, so
 * reading them converts nothing. Dump and GetInfo build on the same readers.
 */
#include "KvColor/ICC/KvICCTextTags.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvIO/KvXStream.h"

namespace
{
// The text as UTF-16 big-endian units (code points above U+FFFF as surrogate pairs, two
// units each), with an optional byte-order mark first and a zero unit last; an empty text
// gives no units.
std::vector<unsigned char> Utf16BE(const KvString& text, bool withMark)
{
    // "A" with the mark gives FE FF 00 41 00 00, three units in six bytes.
    std::vector<unsigned char> out;
    if (text.length() == 0) return out;
    KvArray<unsigned short> units = text.GetUTF16(KvGetEndian(), false);
    auto put = [&out](unsigned int u)
    {
        out.push_back(static_cast<unsigned char>((u >> 8) & 0xFF));
        out.push_back(static_cast<unsigned char>(u & 0xFF));
    };
    if (withMark) put(0xFEFF);
    for (int i = 0; i < units.GetCount(); ++i)
    {
        if (units[i] == 0) break;
        put(units[i]);
    }
    put(0);
    return out;
}

KvString FromUtf16BE(const unsigned char* p, unsigned long bytes)
{
    KvString s;
    s.SetUTFPtr(p, static_cast<long>(bytes), 2, kBigEndian);
    return s;
}

// A one-line summary: line ends made "\n", cut at the first one with " ..." added.
KvString FirstLine(KvString text, bool addDotsWhenCut, bool longText)
{
    text = text.replace(KvString("\r\n"), KvString("\n")).replace('\r', '\n');
    long nl = text.find('\n');
    if (nl >= 0)
    {
        text.SetLength(static_cast<int>(nl));
        if (addDotsWhenCut) text += " ...";
        return text;
    }
    // Reached only when no line end was found: longText then tells that the caller passed just the
    // start of a longer text.
    if (longText) text += " ...";
    return text;
}
} // namespace

// Works on UTF-8 bytes: 47 72 C3 BC 6E becomes "Gr?n", as C3 gives the '?' and BC is skipped.
KvString KvICCSevenBitText(const KvString& text)
{
    KvString out;
    const char* p = text.c_str();
    const long n = text.length();
    for (long i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x80)
        {
            out += static_cast<char>(c);
            continue;
        }
        // One '?' for a character: its continuation bytes are skipped (a stray one too).
        if ((c & 0xC0) != 0x80) out += '?';
    }
    return out;
}

unsigned long KvICCSignatureOfText(const KvString& text)
{
    // Reduced first, so a character outside ASCII takes one place in the code and not one for each
    // of its UTF-8 bytes.
    return KvICCSevenBitText(text).ToSig();
}

// ---- 'desc' ----

KvICCDescriptionTag::KvICCDescriptionTag(icTagSignature sig) : KvICCTag(sig, 'desc') {}

void KvICCDescriptionTag::SetText(const KvString& text)
{
    // The ASCII part holds 7-bit bytes only ('?' for any other character, one per
    // character); the ScriptCode part keeps the Mac Roman form of the same text.
    KvString mac = text.UTF8ToMacRoman();
    const KvString ascii = KvICCSevenBitText(text);
    // The count includes the closing zero, which comes from the zero-filled vector; only a - 1
    // bytes are copied.
    const unsigned long a = static_cast<unsigned long>(ascii.length()) + 1;
    std::vector<unsigned char> units = Utf16BE(text, true);
    const unsigned long u = units.size() / 2;
    // The fixed 82 bytes are the ASCII count (4), the language code (4), the Unicode count (4),
    // the ScriptCode code (2), its count (1) and its field (67). For "Grey", a is 5 and u is 6
    // (mark, four letters, zero), which makes 82 + 5 + 12 = 99 bytes, with the ScriptCode field at
    // 32 to 98.
    std::vector<unsigned char> data(82 + a + 2 * u, 0);
    unsigned char* p = data.data();
    KvICCSet32(p, static_cast<unsigned int>(a));
    std::memcpy(p + 4, ascii.c_str(), a - 1);
    // language code 0 at 4 + a
    KvICCSet32(p + 8 + a, static_cast<unsigned int>(u));
    // Unicode units stay big-endian in either order.
    if (u > 0) std::memcpy(p + 12 + a, units.data(), 2 * u);
    // (Mac Roman has one byte for every character, as the ASCII part has.)
    const unsigned long scriptCount =
        std::min<unsigned long>(std::min<unsigned long>(a, mac.length() + 1), 67);
    // ScriptCode code 0 (Roman) at 12 + a + 2u
    p[14 + a + 2 * u] = static_cast<unsigned char>(scriptCount);
    // The limit of 67 keeps the copy inside the last field of the vector, and mac.length() + 1
    // keeps it from reading past the source's closing zero.
    std::memcpy(p + 15 + a + 2 * u, mac.c_str(), scriptCount);
    SetData(data.data(), data.size(), KvGetEndian());
}

KvString KvICCDescriptionTag::GetText()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr) return KvString();
    if (size < 5) throw KvError(31, nullptr, __FILE__, __LINE__);
    // Held in 64 bits so that a + 4 and a + 2 * u + 12 cannot wrap for large counts read from the
    // file.
    const unsigned long long a = KvICCGet32(p);
    if (size < a + 4) throw KvError(31, nullptr, __FILE__, __LINE__);
    // The Unicode part is preferred. If it is absent, empty or cut short, the ASCII part is used
    // instead of raising an error. With a = 5 and u = 6 the data must have at least 29 bytes.
    if (size >= a + 12)
    {
        const unsigned long long u = KvICCGet32(p + a + 8);
        if (u != 0 && size >= a + 2 * u + 12) return FromUtf16BE(p + a + 12, 2 * u);
    }
    unsigned long n = 0;
    // Stops at the first zero, or after a bytes if there is none. The bytes are taken as Mac
    // Roman, so values above 0x7F still give characters.
    while (n < a && p[4 + n] != 0)
        ++n;
    return KvString(reinterpret_cast<const char*>(p + 4), static_cast<long>(n)).MacRomanToUTF8();
}

void KvICCDescriptionTag::SwapData()
{
    unsigned long size = DataSize();
    unsigned char* p = RawData();
    if (p == nullptr) return;
    if (size < 4) throw KvError(31, nullptr, __FILE__, __LINE__);
    unsigned long long a = KvICCGet32(p);
    // The count is needed as a number to find the later fields. On a little-endian machine the
    // file bytes 00 00 00 05 load as 0x05000000, and the swap makes that 5.
    if (GetDataOrder() != KvGetEndian()) a = SwapUint32(static_cast<unsigned int>(a));
    if (size < a + 4) throw KvError(31, nullptr, __FILE__, __LINE__);
    // All checks come before this first change and the order flag flips last, so a throw leaves
    // bytes and flag in agreement.
    KvICCSwap32(p, 1);
    // The language code and the Unicode count, which lie just after the ASCII part. Data that ends
    // before them is accepted.
    if (size >= a + 12) KvICCSwap32(p + a + 4, 2);
    FlipDataOrder();
}

void KvICCDescriptionTag::Dump(KvXStream& out)
{
    out.Printf("%s\n", GetText().c_str());
}

void KvICCDescriptionTag::Parse(const KvString& text)
{
    SetText(text);
}

KvString KvICCDescriptionTag::GetInfo()
{
    return GetText();
}

// ---- 'mluc' ----

KvICCMLUCTag::KvICCMLUCTag(icTagSignature sig) : KvICCTag(sig, 'mluc') {}

// Writes a single record, with the language in the upper 16 bits of the code and the country in
// the lower. "Hi" takes 6 bytes of units, closing zero included, so the data is 20 + 6 = 26 bytes.
void KvICCMLUCTag::SetText(const KvString& text, unsigned long language)
{
    if (language == 0) language = 'enUS';
    std::vector<unsigned char> units = Utf16BE(text, false);
    std::vector<unsigned char> data(20 + units.size(), 0);
    unsigned char* p = data.data();
    KvICCSet32(p, 1);
    KvICCSet32(p + 4, 12);
    KvICCSet16(p + 8, static_cast<unsigned short>((language >> 16) & 0xFFFF));
    KvICCSet16(p + 10, static_cast<unsigned short>(language & 0xFFFF));
    KvICCSet32(p + 12, static_cast<unsigned int>(units.size()));
    // Offsets count from the start of the element, whose 8-byte head is not in the buffer: 28
    // means byte 20 here.
    KvICCSet32(p + 16, 28);
    if (!units.empty()) std::memcpy(p + 20, units.data(), units.size());
    SetData(data.data(), data.size(), KvGetEndian());
}

// Returns the text of the first record, whatever its language. 20 bytes are the least that hold
// the two header numbers and one record.
KvString KvICCMLUCTag::GetText()
{
    unsigned long size = 0;
    const unsigned char* p = HostData(size);
    if (p == nullptr) return KvString();
    if (size < 20) throw KvError(31, nullptr, __FILE__, __LINE__);
    const unsigned long long n = KvICCGet32(p);
    const unsigned long long length = KvICCGet32(p + 12);
    const unsigned long long offset = KvICCGet32(p + 16);
    // An offset below 8 would point before the buffer. For the "Hi" element the end test is 28 + 6
    // against 26 + 8, which just fits.
    if (n == 0 || offset < 8 || offset + length > size + 8ull)
        throw KvError(31, nullptr, __FILE__, __LINE__);
    return FromUtf16BE(p + offset - 8, static_cast<unsigned long>(length));
}

// fromHost tells which order the data is in now, so that the record count can be read correctly
// before it is swapped. The size test covers all n records in 64-bit arithmetic before any byte
// changes.
void KvICCMLUCTag::SwapMLUCData(unsigned char* p, unsigned long size, bool fromHost)
{
    if (size < 4) throw KvError(31, nullptr, __FILE__, __LINE__);
    unsigned long long n = KvICCGet32(p);
    if (!fromHost) n = SwapUint32(static_cast<unsigned int>(n));
    if (size < 12 * n + 8) throw KvError(31, nullptr, __FILE__, __LINE__);
    KvICCSwap32(p, 2);
    for (unsigned long long i = 0; i < n; ++i)
    {
        unsigned char* r = p + 8 + 12 * i;
        // Each record holds two 16-bit codes, language and country, then two 32-bit numbers,
        // length and offset.
        KvICCSwap16(r, 2);
        KvICCSwap32(r + 4, 2);
    }
}

void KvICCMLUCTag::SwapData()
{
    if (RawData() == nullptr) return;
    SwapMLUCData(RawData(), DataSize(), GetDataOrder() == KvGetEndian());
    FlipDataOrder();
}

void KvICCMLUCTag::Dump(KvXStream& out)
{
    out.WriteStr(GetText());
}

void KvICCMLUCTag::Parse(const KvString& text)
{
    SetText(text, 0);
}

KvString KvICCMLUCTag::GetInfo()
{
    return GetText();
}

// ---- 'text' ----

KvICCTextTag::KvICCTextTag(icTagSignature sig) : KvICCTag(sig, 'text') {}

KvString KvICCTextTag::GetText()
{
    unsigned long size = 0;
    // Asking for the current order makes the call a plain read, with no conversion.
    const unsigned char* p = GetData(size, GetDataOrder());
    if (p == nullptr || size == 0) return KvString();
    // Leaves out the closing zero that SetText stores; the size test above keeps the subtraction
    // from wrapping.
    return KvString(reinterpret_cast<const char*>(p), static_cast<long>(size - 1));
}

void KvICCTextTag::SetText(const KvString& text)
{
    // The copyright is a field of the format, 7-bit ASCII; private text tags (the
    // profile's own record) keep their bytes.
    const KvString kept = GetSignature() == 'cprt' ? KvICCSevenBitText(text) : text;
    // Marked big-endian, the file order, so Write has nothing to convert. "abc" is stored as 4
    // bytes, giving a tag size of 12.
    SetData(kept.c_str(), static_cast<unsigned long>(kept.length()) + 1, kBigEndian);
}

void KvICCTextTag::Dump(KvXStream& out)
{
    out.WriteStr(GetText());
}

void KvICCTextTag::Parse(const KvString& text)
{
    SetText(text);
}

KvString KvICCTextTag::GetInfo()
{
    unsigned long size = 0;
    const unsigned char* p = GetData(size, GetDataOrder());
    if (p == nullptr) return KvString();
    // Looks at no more than 255 bytes, so a long text is not copied whole for a summary. With 300
    // bytes and no zero or line end among the first 255, the result is those 255 followed by "
    // ...".
    const unsigned long n = std::min<unsigned long>(size, 255);
    unsigned long len = 0;
    while (len < n && p[len] != 0)
        ++len;
    return FirstLine(KvString(reinterpret_cast<const char*>(p), static_cast<long>(len)), true,
                     size >= 256);
}

// ---- 'csed' ----

KvCSEDTag::KvCSEDTag(icTagSignature sig) : KvICCTag(sig, 'text') {}

KvString KvCSEDTag::GetText()
{
    unsigned long size = 0;
    const unsigned char* p = GetData(size, GetDataOrder());
    // The text starts after the first 4 bytes, so data of 4 bytes or fewer holds none. It ends at
    // the first zero or at the end of the data.
    if (p == nullptr || size <= 4) return KvString();
    unsigned long n = 0;
    while (4 + n < size && p[4 + n] != 0)
        ++n;
    return KvString(reinterpret_cast<const char*>(p + 4), static_cast<long>(n)).MacRomanToUTF8();
}

// This type can be read but not set: SetText and Parse raise error 1 for any argument and leave
// the data as it is.
void KvCSEDTag::SetText(const KvString&)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

void KvCSEDTag::Dump(KvXStream& out)
{
    out.WriteStr(GetText());
}

void KvCSEDTag::Parse(const KvString&)
{
    throw KvError(1, nullptr, __FILE__, __LINE__);
}

KvString KvCSEDTag::GetInfo()
{
    KvString text = GetText();
    text = text.replace(KvString("\r\n"), KvString("\n")).replace('\r', '\n');
    long nl = text.find('\n');
    // Unlike the summary of 'text', a cut at a line end adds no dots here; they are added only
    // when a text without line ends exceeds 255.
    if (nl >= 0)
    {
        text.SetLength(static_cast<int>(nl));
        return text;
    }
    if (text.length() > 255)
    {
        text.SetLength(255);
        text += " ...";
    }
    return text;
}
