// Worked numbers for the PDF reader's formulas: LZW code lengths, predictors, the standard
// security handler's keys. Each expected value comes from an independent computation (an
// encoder written here, or MD5 and RC4 computed outside the engine).
#include <gtest/gtest.h>

#include <zlib.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KvPDF/PDFSecurity.h"
#include "PDFTestSupport.h"

namespace file_PDFMutationPinsTest
{

using namespace pdftest;

namespace
{

std::string Deflate(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

std::string Decoded(PDFDoc& doc, const std::string& dictText, const std::string& data)
{
    PDFObj stream = PDFObj::NewStream(Bytes(data), true, 0, true, Parse(doc, dictText),
                                      PDFObj::Null, -1, false);
    KvStream* s = stream.StreamOpenStream(kPDFStreamDecoded, 0);
    std::string out;
    char buffer[997];
    for (;;)
    {
        unsigned long got = 0;
        s->Read(buffer, sizeof buffer, &got);
        if (got == 0) break;
        out.append(buffer, got);
    }
    s->Delete();
    return out;
}

std::string Length(const std::string& data)
{
    return std::to_string(data.size());
}

// Pseudo-random bytes below `range`, the same on every run.
std::string Noise(size_t n, unsigned range, uint32_t seed)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<char>((seed >> 16) % range);
    }
    return out;
}

// An LZW encoder as the PDF standard describes it: codes written high bit first, a clear
// code first and whenever the table is full, the code length growing after table entries
// 511, 1023 and 2047 are made (one entry later with early change 0).
std::string LzwEncode(const std::string& data, int early)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    int width = 9;
    auto put = [&](int code)
    {
        bits = (bits << width) | static_cast<uint32_t>(code);
        count += width;
        while (count >= 8)
        {
            out += static_cast<char>((bits >> (count - 8)) & 0xFF);
            count -= 8;
        }
        bits &= (1u << count) - 1;
    };
    auto widthAfter = [&](int lastEntry)
    {
        const int n = lastEntry + early;
        return n >= 2048 ? 12 : n >= 1024 ? 11 : n >= 512 ? 10 : 9;
    };
    std::map<std::pair<int, int>, int> table;
    int next = 258;
    put(256);
    int w = -1;
    for (unsigned char c : data)
    {
        if (w < 0)
        {
            w = c;
            continue;
        }
        const auto found = table.find({w, c});
        if (found != table.end())
        {
            w = found->second;
            continue;
        }
        put(w);
        table[{w, c}] = next;
        width = widthAfter(next);
        ++next;
        w = c;
        if (next == 4096)
        {
            put(256);
            table.clear();
            next = 258;
            width = 9;
        }
    }
    if (w >= 0)
    {
        put(w);
        // The reader makes one more entry on reading the last code.
        if (next < 4096 && next > 258) width = widthAfter(next);
    }
    put(257);
    if (count > 0) out += static_cast<char>((bits << (8 - count)) & 0xFF);
    return out;
}

TEST(PDFMutationPins, LzwCodeLengthsAndFullTables)
{
    PDFDoc doc;
    // Few symbols with runs: long strings, the code being defined used at once, and more
    // than one full table (so clear codes in the middle of the data).
    std::string data = Noise(60000, 5, 7);
    data.insert(1000, std::string(300, 'a'));
    for (int early : {1, 0})
    {
        SCOPED_TRACE(early);
        const std::string encoded = LzwEncode(data, early);
        const std::string parms = early == 0 ? " /DecodeParms <</EarlyChange 0>>" : "";
        EXPECT_EQ(Decoded(doc,
                          "<</Length " + Length(encoded) + " /Filter /LZWDecode" + parms + ">>",
                          encoded),
                  data);
    }
    // Data just long enough to cross each code length once, ending right after a switch.
    for (size_t n : {700u, 1500u, 3500u})
    {
        const std::string shortData = Noise(n, 256, static_cast<uint32_t>(n));
        const std::string encoded = LzwEncode(shortData, 1);
        EXPECT_EQ(Decoded(doc, "<</Length " + Length(encoded) + " /Filter /LZW>>", encoded),
                  shortData)
            << n;
    }
}

// PNG row filters as the PNG standard defines them, over whole bytes.
std::string PngEncode(const std::string& raw, size_t rowBytes, size_t bpp,
                      const std::vector<int>& types)
{
    std::string out;
    std::string prev(rowBytes, '\0');
    for (size_t row = 0; row * rowBytes < raw.size(); ++row)
    {
        const std::string cur = raw.substr(row * rowBytes, rowBytes);
        const int type = types[row % types.size()];
        out += static_cast<char>(type);
        for (size_t i = 0; i < rowBytes; ++i)
        {
            const int a = i >= bpp ? static_cast<unsigned char>(cur[i - bpp]) : 0;
            const int b = static_cast<unsigned char>(prev[i]);
            const int c = i >= bpp ? static_cast<unsigned char>(prev[i - bpp]) : 0;
            int pred = 0;
            if (type == 1) pred = a;
            if (type == 2) pred = b;
            if (type == 3) pred = (a + b) >> 1;
            if (type == 4)
            {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out += static_cast<char>(static_cast<unsigned char>(cur[i]) - pred);
        }
        prev = cur;
    }
    return out;
}

TEST(PDFMutationPins, PngPredictorsEveryType)
{
    PDFDoc doc;
    struct Case
    {
        int colors, bits, columns;
        unsigned range; // small ranges give many ties in the Paeth choice
    };
    for (const Case& c :
         {Case{3, 8, 6, 6}, Case{1, 16, 5, 256}, Case{2, 8, 7, 256}, Case{1, 4, 9, 256}})
    {
        SCOPED_TRACE(c.colors * 100 + c.bits);
        const size_t rowBytes = static_cast<size_t>((c.colors * c.bits * c.columns + 7) / 8);
        const size_t bpp = static_cast<size_t>((c.colors * c.bits + 7) / 8);
        const std::string raw =
            Noise(rowBytes * 40, c.range, static_cast<uint32_t>(c.bits + c.colors));
        const std::string encoded =
            Deflate(PngEncode(raw, rowBytes, bpp, {0, 1, 2, 3, 4, 4, 3, 1}));
        const std::string dict =
            "<</Length " + Length(encoded) + " /Filter /FlateDecode /DecodeParms <</Predictor 15" +
            " /Colors " + std::to_string(c.colors) + " /BitsPerComponent " +
            std::to_string(c.bits) + " /Columns " + std::to_string(c.columns) + ">>>>";
        EXPECT_EQ(Decoded(doc, dict, encoded), raw);
    }

    // Paeth ties on the second byte of a row (left a, up b, upper left c): a tie of up and
    // upper left (a 1, b 4, c 2: p 3, distances 2 1 1) takes up; a tie of left and upper
    // left (a 1, b 4, c 3: p 2, distances 1 2 1) takes left.
    const std::string ties("\x02\x04\x01\x09\x03\x04\x01\x07", 8);
    const std::string encoded = Deflate(PngEncode(ties, 2, 1, {4}));
    EXPECT_EQ(static_cast<unsigned char>(PngEncode(ties, 2, 1, {4})[5]), 9 - 4);
    EXPECT_EQ(static_cast<unsigned char>(PngEncode(ties, 2, 1, {4})[11]), 7 - 1);
    EXPECT_EQ(Decoded(doc,
                      "<</Length " + Length(encoded) +
                          " /Filter /FlateDecode /DecodeParms <</Predictor 14 /Columns 2>>>>",
                      encoded),
              ties);
}

// TIFF predictor 2: each sample minus the previous sample of its component, modulo 2^bits,
// samples packed high bits first, the row's last bits padding.
std::string TiffEncode(const std::string& raw, int colors, int bits, int columns)
{
    const size_t rowBytes = static_cast<size_t>((colors * bits * columns + 7) / 8);
    std::string out(raw.size(), '\0');
    const unsigned mask = (1u << bits) - 1;
    for (size_t row = 0; row * rowBytes < raw.size(); ++row)
    {
        const unsigned char* in =
            reinterpret_cast<const unsigned char*>(raw.data()) + row * rowBytes;
        unsigned char* o = reinterpret_cast<unsigned char*>(out.data()) + row * rowBytes;
        auto get = [&](const unsigned char* p, long index) -> unsigned
        {
            if (bits == 16) return static_cast<unsigned>(p[2 * index] << 8 | p[2 * index + 1]);
            const long bit = index * bits;
            return (p[bit / 8] >> (8 - bits - bit % 8)) & mask;
        };
        auto set = [&](unsigned char* p, long index, unsigned v)
        {
            if (bits == 16)
            {
                p[2 * index] = static_cast<unsigned char>(v >> 8);
                p[2 * index + 1] = static_cast<unsigned char>(v);
                return;
            }
            const long bit = index * bits;
            const int shift = static_cast<int>(8 - bits - bit % 8);
            p[bit / 8] =
                static_cast<unsigned char>((p[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
        };
        for (long i = 0; i < static_cast<long>(colors) * columns; ++i)
        {
            const unsigned v = get(in, i);
            set(o, i, i < colors ? v : (v - get(in, i - colors)) & mask);
        }
    }
    return out;
}

TEST(PDFMutationPins, TiffPredictorAllSampleSizes)
{
    PDFDoc doc;
    for (int bits : {1, 2, 4, 8, 16})
        for (int colors : {1, 3})
        {
            SCOPED_TRACE(bits * 10 + colors);
            const int columns = 7;
            const size_t rowBytes = static_cast<size_t>((colors * bits * columns + 7) / 8);
            std::string raw = Noise(rowBytes * 3, 256, static_cast<uint32_t>(bits * 31 + colors));
            // The padding bits of each row stay zero.
            const int padBits = static_cast<int>(rowBytes * 8) - colors * bits * columns;
            for (size_t row = 0; row < 3; ++row)
                raw[row * rowBytes + rowBytes - 1] = static_cast<char>(
                    static_cast<unsigned char>(raw[row * rowBytes + rowBytes - 1]) &
                    static_cast<unsigned char>(0xFF << padBits));
            const std::string encoded = Deflate(TiffEncode(raw, colors, bits, columns));
            const std::string dict = "<</Length " + Length(encoded) +
                                     " /Filter /Fl /DecodeParms <</Predictor 2 /Colors " +
                                     std::to_string(colors) + " /BitsPerComponent " +
                                     std::to_string(bits) + " /Columns " + std::to_string(columns) +
                                     ">>>>";
            EXPECT_EQ(Decoded(doc, dict, encoded), raw);
        }
}

// ---- Standard security handler: keys computed with MD5 and RC4 outside the engine --------------

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

std::vector<int> ByteList(const KvArray<unsigned char>& a)
{
    return std::vector<int>(a.GetData(), a.GetData() + a.GetCount());
}

std::string Range(int n, int step = 1)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += static_cast<char>((i * step) & 0xFF);
    return out;
}

struct Handler
{
    PDFDoc doc;
    PDFStandardSecurityHandler handler;
    Handler(const std::string& encrypt, const std::string& id)
    {
        handler.Init(Parse(doc, encrypt),
                     id.empty() ? PDFObj() : Parse(doc, "[" + Hex(id) + " <00>]"));
    }
};

TEST(PDFMutationPins, SecurityKeysMatchIndependentDigests)
{
    // The O string is 40 bytes: only its first 32 count.
    const std::string o = Hex(Range(40));
    {
        // Revision 2: five bytes whatever Length says; U is RC4 of the padding string.
        Handler h("<</Filter /Standard /V 1 /R 2 /Length 128 /P -3904 /O " + o + ">>",
                  "0123456789abcdef");
        const KvArray<unsigned char> key = h.handler.CalcEncryptionKey("user");
        EXPECT_EQ(ByteList(key), (std::vector<int>{0xAC, 0xB3, 0x5C, 0x20, 0x7B}));
        EXPECT_EQ(
            ByteList(h.handler.CalcUValueRev2("user")),
            (std::vector<int>{0xE6, 0x36, 0x64, 0xF6, 0x68, 0x89, 0x30, 0xDF, 0xA2, 0x1E, 0xF3,
                              0x69, 0x2E, 0xE0, 0x20, 0x8D, 0x18, 0x97, 0x41, 0xB0, 0xE3, 0x00,
                              0x31, 0xE5, 0xCC, 0x52, 0x3E, 0xAD, 0x25, 0x12, 0x38, 0x50}));
        // Object key: three bytes of the number, two of the generation.
        EXPECT_EQ(ByteList(PDFStandardSecurityHandler::CalcEncryptionKeyForObject(key, 0x012345,
                                                                                  0x0102, false)),
                  (std::vector<int>{0xF8, 0xCF, 0x8C, 0xDF, 0x29, 0xD4, 0x6D, 0x7F, 0x1D, 0xB4}));
    }
    {
        // Revision 3, 128 bits: a password over 32 bytes is cut, an ID over 1024 bytes too.
        const std::string id = Range(1030, 7);
        Handler h("<</Filter /Standard /V 2 /R 3 /Length 128 /P -1028 /O " + o + ">>", id);
        const KvString password("passwordpasswordpasswordpasswordEXTRA123");
        const KvArray<unsigned char> key = h.handler.CalcEncryptionKey(password);
        EXPECT_EQ(ByteList(key),
                  (std::vector<int>{0x25, 0x84, 0x29, 0x35, 0x07, 0x02, 0xA0, 0x22, 0x61, 0x53,
                                    0x0A, 0x55, 0x4C, 0xD3, 0x4F, 0xBA}));
        std::vector<int> u = ByteList(h.handler.CalcUValueRev3(password));
        std::vector<int> expected{0xBE, 0x1C, 0x25, 0xB4, 0xA9, 0x76, 0x4F, 0x17,
                                  0x52, 0xB1, 0xF6, 0x45, 0x5A, 0x4F, 0x29, 0xB8};
        expected.resize(32, 0x78);
        EXPECT_EQ(u, expected);
        // AES object key: with the salt, cut at 16 bytes.
        EXPECT_EQ(ByteList(PDFStandardSecurityHandler::CalcEncryptionKeyForObject(key, 0x7A1234,
                                                                                  0x0307, true)),
                  (std::vector<int>{0x03, 0xCF, 0x7D, 0x6C, 0x6F, 0x4E, 0xE3, 0x0B, 0x7F, 0xF5,
                                    0x2C, 0x43, 0xA1, 0x57, 0xF0, 0x99}));
    }
    {
        // Revision 4, 56 bits: unencrypted metadata adds four 0xFF bytes.
        const std::string dict = "<</Filter /Standard /V 4 /R 4 /Length 56 /P -3904 /O " + o;
        Handler without(dict + " /EncryptMetadata false>>", "0123456789abcdef");
        const KvArray<unsigned char> key = without.handler.CalcEncryptionKey("");
        EXPECT_EQ(ByteList(key), (std::vector<int>{0xE8, 0x03, 0x91, 0xD4, 0xE5, 0xCD, 0x30}));
        Handler with(dict + " /EncryptMetadata true>>", "0123456789abcdef");
        EXPECT_EQ(ByteList(with.handler.CalcEncryptionKey("")),
                  (std::vector<int>{0x7F, 0xCA, 0x8A, 0x1C, 0x0C, 0x7F, 0xDC}));
        EXPECT_EQ(ByteList(PDFStandardSecurityHandler::CalcEncryptionKeyForObject(key, 5, 0, true)),
                  (std::vector<int>{0xE4, 0xC6, 0xE3, 0xB2, 0x7D, 0x9C, 0xEC, 0x00, 0xA2, 0xC2,
                                    0x7A, 0xD1, 0xC0, 0xDA, 0xC8, 0xCE}));
    }
    {
        // No ID array; Length 40 still takes the 50 rounds; over 128 bits the digest's 16 bytes.
        Handler h40("<</Filter /Standard /V 2 /R 3 /Length 40 /P -4 /O " + o + ">>", "");
        EXPECT_EQ(ByteList(h40.handler.CalcEncryptionKey("x")),
                  (std::vector<int>{0x80, 0x00, 0x38, 0x14, 0x55}));
        // A one-byte ID counts in the key and in U.
        Handler h1("<</Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O " + o + ">>", "Z");
        EXPECT_EQ(ByteList(h1.handler.CalcEncryptionKey("")),
                  (std::vector<int>{0x93, 0x77, 0xEA, 0x8D, 0x67, 0xD8, 0x98, 0x6B, 0x4C, 0xD9,
                                    0x1F, 0x59, 0x75, 0xC7, 0xFD, 0x15}));
        std::vector<int> u1 = ByteList(h1.handler.CalcUValueRev3(""));
        u1.resize(16);
        EXPECT_EQ(u1, (std::vector<int>{0xDB, 0xF5, 0x0A, 0xDC, 0x72, 0x5F, 0xF8, 0x2C, 0xDF, 0x72,
                                        0x1F, 0x22, 0x3D, 0xE6, 0x9D, 0x6A}));
        Handler h200("<</Filter /Standard /V 2 /R 3 /Length 200 /P -4 /O " + o + ">>", "");
        EXPECT_EQ(ByteList(h200.handler.CalcEncryptionKey("x")),
                  (std::vector<int>{0x3B, 0x22, 0x4F, 0xC7, 0x3A, 0xFF, 0x0D, 0xA7, 0xDE, 0x28,
                                    0xD1, 0xFA, 0xD3, 0xEE, 0x2B, 0xFA}));
    }
}

// ---- Writer: numbers and names
// ---------------------------------------------------------------------

TEST(PDFMutationPins, WriterNumbersIgnoreTheLocale)
{
    PDFDoc doc;
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* found = nullptr;
    for (const char* name : names)
        if ((found = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::string recorded = doc.Object2Text(Parse(doc, "-12.250")).c_str();
    const std::string plain = doc.Object2Text(PDFObj::NewFloat(0.375f)).c_str();
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(recorded, "-12.25");
    EXPECT_EQ(plain, "0.375");
}

TEST(PDFMutationPins, WriterRealDigits)
{
    PDFDoc doc;
    struct Case
    {
        float value;
        int digits; // -1: not recorded
        const char* text;
    };
    for (const Case& c :
         {Case{2.75f, 0, "3"}, Case{0.1f, 14, "0.10000000149012"}, Case{0.1f, 15, "0.1"},
          Case{0.0f, 2, "0"}, Case{0.0f, -1, "0"}, Case{-0.25f, 1, "-0.2"}, Case{1e-7f, -1, "0"}})
    {
        PDFObj real = PDFObj::NewFloat(c.value);
        real.SetPrecision(c.digits);
        EXPECT_EQ(std::string(doc.Object2Text(real).c_str()), c.text) << c.value << " " << c.digits;
    }
}

TEST(PDFMutationPins, WriterNameEscapes)
{
    PDFDoc doc;
    // Printable bytes from "!" to "~" stay, except the delimiters and "#"; the rest is
    // written as "#" and two lower-case hex digits.
    EXPECT_EQ(
        std::string(
            doc.Object2Text(Parse(doc, "/!~az#7f#7e#21#20#23#25#28#29#2f#3c#3e#5b#5d#7b#7d#ff"))
                .c_str()),
        "/!~az#7f~!#20#23#25#28#29#2f#3c#3e#5b#5d#7b#7d#ff");
    // A name of 126 bytes is written whole, escapes and a zero byte included, and reads
    // back as the same name.
    const std::string exact = std::string(62, 'm') + std::string("\0 #", 3) + std::string(61, 'm');
    ASSERT_EQ(exact.size(), 126u);
    const PDFObj name = PDFObj::NewName(
        doc.String2Name(KvString(exact.data(), static_cast<long>(exact.size()))), true);
    const std::string written = doc.Object2Text(name).c_str();
    EXPECT_EQ(written, "/" + std::string(62, 'm') + "#00#20#23" + std::string(61, 'm'));
    EXPECT_EQ(Parse(doc, written).GetName(), name.GetName());
    // A longer one is refused, never cut: keys that differ past byte 126 would read back as
    // one. The refusal names the name by its first bytes and its length.
    const std::string shared(126, 'n');
    const PDFObj keys = Parse(doc, "<< /" + shared + "a 1 /" + shared + "b 2 >>");
    ASSERT_EQ(keys.DictGetLength(), 2);
    for (const PDFObj& value :
         {keys, Parse(doc, "/" + shared + "a"), Parse(doc, "[/" + shared + "b]")})
    {
        try
        {
            doc.Object2Text(value);
            ADD_FAILURE() << "a name of 127 bytes was written";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 62u);
            EXPECT_EQ(std::string(e.GetMessage() != nullptr ? e.GetMessage() : ""),
                      "Name longer than 126 bytes cannot be written: /" + std::string(32, 'n') +
                          "... (127 bytes)");
        }
    }
}

// ---- Reader: cross-reference streams
// ----------------------------------------------------------------

std::string Big(unsigned long long v, int width)
{
    std::string out;
    for (int b = width - 1; b >= 0; --b)
        out += static_cast<char>((v >> (8 * b)) & 0xFF);
    return out;
}

std::string XRefStreamFile(const std::string& w, const std::string& index,
                           const std::string& entries)
{
    const std::string head = "%PDF-1.5\n1 0 obj <</Type/Catalog>> endobj\n";
    const std::string obj2 = "2 0 obj <</Type/XRef/Size 8/W" + w + index + "/Root 1 0 R/Length " +
                             std::to_string(entries.size()) + ">>stream\n" + entries +
                             "\nendstream endobj\n";
    return head + obj2 + "startxref\n" + std::to_string(head.size()) + "\n%%EOF\n";
}

TEST(PDFMutationPins, CrossReferenceStreamFields)
{
    // Fields of several bytes, big-endian; two subsections; every entry type.
    std::string entries;
    entries += Big(0, 1) + Big(0, 3) + Big(65535, 2);         // 0: free
    entries += Big(1, 1) + Big(9, 3) + Big(0, 2);             // 1: at 9
    entries += Big(2, 1) + Big(0x000102, 3) + Big(0x0304, 2); // 5: in object stream 258, index 772
    entries += Big(1, 1) + Big(0x123456, 3) + Big(0x0708, 2); // 6: at 0x123456, generation 0x708
    entries += Big(3, 1) + Big(0x0A0B0C, 3) + Big(0x0D0E, 2); // 7: unknown type, left undefined
    PDFDoc doc;
    doc.Open(Bytes(XRefStreamFile("[1 3 2]", "/Index[0 2 5 3]", entries)), true, false, false);
    EXPECT_TRUE(doc.GetEntry(0).flags & IndirectObject::kFree);
    EXPECT_EQ(doc.GetEntry(0).generation, 65535);
    EXPECT_EQ(doc.GetEntry(1).offset, 9);
    EXPECT_TRUE(doc.GetEntry(1).flags & IndirectObject::kInUse);
    EXPECT_FALSE(doc.GetEntry(2).flags & IndirectObject::kDefined);
    EXPECT_EQ(doc.GetEntry(5).objectStream, 258);
    EXPECT_EQ(doc.GetEntry(5).offset, 772);
    EXPECT_EQ(doc.GetEntry(5).generation, 0);
    EXPECT_EQ(doc.GetEntry(6).offset, 0x123456);
    EXPECT_EQ(doc.GetEntry(6).generation, 0x708);
    EXPECT_TRUE(doc.GetEntry(6).flags & IndirectObject::kDefined);
    EXPECT_FALSE(doc.GetEntry(7).flags & IndirectObject::kDefined);
    EXPECT_TRUE(doc.GetRoot().DictGet(gNames[kPDFName_Type]).IsName(gNames[kPDFName_Catalog]));

    // Eight-byte fields are the widest; more than three fields of them would overrun an entry.
    const std::string wide = Big(1, 8) + Big(9, 8) + Big(0, 8);
    PDFDoc widest;
    widest.Open(Bytes(XRefStreamFile("[8 8 8]", "/Index[1 1]", wide)), true, false, false);
    EXPECT_EQ(widest.GetEntry(1).offset, 9);
    // An odd last number of Index is no subsection.
    PDFDoc odd;
    odd.Open(Bytes(XRefStreamFile("[8 8 8]", "/Index[1 1 5]", wide)), true, false, false);
    EXPECT_EQ(odd.GetEntry(1).offset, 9);
    EXPECT_FALSE(odd.GetEntry(5).flags & IndirectObject::kDefined);
    // Fewer than three fields is the array index error.
    PDFDoc twoFields;
    const std::string twoFieldFile = XRefStreamFile("[1 2]", "/Index[1 1]", std::string(3, '\1'));
    EXPECT_EQ(ErrorOf([&] { twoFields.Open(Bytes(twoFieldFile), true, false, false); }), 7u);
    for (const char* w : {"[8 8 8 8]", "[8 8 8 1]", "[1 3 2 9]", "[1 -1 2]"})
    {
        PDFDoc bad;
        std::string message;
        const std::string file = XRefStreamFile(w, "/Index[1 1]", std::string(40, '\1'));
        EXPECT_EQ(ErrorOf([&] { bad.Open(Bytes(file), true, false, false); }, &message), 62u) << w;
        EXPECT_EQ(message, "Bad field width in XRef stream") << w;
    }
}

// ---- Values: header fields, GetInt, dictionary search ------------------------------------------

TEST(PDFMutationPins, ValueHeaderFieldsAndRounding)
{
    PDFDoc doc;
    // Fraction digits: kept as digits + 1 in five bits, read back signed; 0 and negatives
    // mean not recorded.
    for (const std::pair<int, int>& c :
         {std::pair<int, int>{0, 0}, {1, 1}, {14, 14}, {15, -1}, {30, -1}, {31, -1}, {-1, -1}})
    {
        PDFObj real = PDFObj::NewFloat(1.25f);
        real.SetPrecision(c.first);
        EXPECT_EQ(real.GetPrecision(), c.second) << c.first;
        EXPECT_EQ(real.GetRawType(), PDFObj::kReal) << c.first;
    }
    EXPECT_EQ(PDFObj::NewInteger(3).GetPrecision(), -1);
    // The generation: low 16 bits, read back signed; the name mark stays apart from it.
    PDFObj ref = doc.MakeReference(5, 65535);
    EXPECT_EQ(ref.GetGenerationNumber(), -1);
    for (const std::pair<int, int>& c :
         {std::pair<int, int>{70000, 4464}, {32767, 32767}, {32768, -32768}, {-2, -2}, {0, 0}})
    {
        ref.SetGenerationNumber(c.first);
        EXPECT_EQ(ref.GetGenerationNumber(), c.second) << c.first;
        EXPECT_EQ(ref.GetObjectNumber(), 5);
        EXPECT_EQ(ref.GetRawType(), PDFObj::kRef);
    }
    const PDFObj name = Parse(doc, "/Width");
    EXPECT_TRUE(name.IsSlashName());
    EXPECT_EQ(name.GetRawType(), PDFObj::kName);
    // GetInt of a real: plus 0.5, toward zero, saturating.
    struct IntCase
    {
        float real;
        int expected;
    };
    for (const IntCase& c :
         {IntCase{0.5f, 1}, IntCase{0.49f, 0}, IntCase{-0.5f, 0}, IntCase{-1.5f, -1},
          IntCase{2147483520.f, 2147483520}, IntCase{3e9f, 2147483647}, IntCase{2.2e9f, 2147483647},
          IntCase{-2.2e9f, -2147483647 - 1}, IntCase{-2147483648.f, -2147483647},
          IntCase{-3e9f, -2147483647 - 1}, IntCase{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(PDFObj::NewFloat(c.real).GetInt(), c.expected) << c.real;
}

TEST(PDFMutationPins, DictionarySearchOverManyKeys)
{
    PDFDoc doc;
    PDFObj dict = PDFObj::NewDict(0);
    std::vector<std::string> keys;
    for (int i = 0; i < 61; ++i)
        keys.push_back("K" + std::to_string((i * 37) % 61));
    // Inserted in a scrambled order; each key then found with its own value.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        dict.DictPut(doc.String2Name(keys[i].c_str()), PDFObj::NewInteger(static_cast<int>(i)));
        for (size_t j = 0; j <= i; ++j)
            ASSERT_EQ(dict.DictGetInt(doc.String2Name(keys[j].c_str()), -1), static_cast<int>(j))
                << i << " " << j;
    }
    EXPECT_EQ(dict.DictGetLength(), 61);
    std::string previous;
    for (int i = dict.DictGetFirstIndex(); dict.DictIndexIsValid(i); i = dict.DictGetNextIndex(i))
    {
        EXPECT_LT(previous, dict.DictGetKey(i));
        previous = dict.DictGetKey(i);
    }
    // Keys around and between the stored ones are not there.
    for (const char* missing : {"A", "K", "K00", "K1a", "K99", "Z"})
        EXPECT_FALSE(dict.DictKnown(doc.String2Name(missing))) << missing;
    // Removing every other key leaves the rest findable.
    for (size_t i = 0; i < keys.size(); i += 2)
        dict.DictRemove(doc.String2Name(keys[i].c_str()));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(dict.DictKnown(doc.String2Name(keys[i].c_str())), i % 2 == 1) << keys[i];
    EXPECT_EQ(dict.DictGetLength(), 30);
}

} // namespace

} // namespace file_PDFMutationPinsTest
