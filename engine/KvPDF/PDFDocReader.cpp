// Opening a PDF document: the header, the cross-reference sections (classic tables and
// streams, followed through Prev), objects loaded on demand, object streams, and the
// lenient scan of damaged files.
#include "KvPDF/PDFDoc.h"
#include "KvPDF/KvXMP.h"

#include "KvCore/KvError.h"
#include "KvIO/KvFilter.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFReaderTools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

bool IsKeyword(const PDFObj& v, const char* name)
{
    return v.GetRawType() == PDFObj::kName && !v.IsSlashName() && v.IsName(name);
}

long long ParseOffset(const PDFObj& raw)
{
    const KvString text = raw.GetText();
    const char* s = text.c_str();
    long long value = 0;
    bool negative = false;
    int i = 0;
    if (s[0] == '-' || s[0] == '+')
    {
        negative = s[0] == '-';
        i = 1;
    }
    for (; s[i] >= '0' && s[i] <= '9'; ++i)
    {
        value = value * 10 + (s[i] - '0');
        if (value > (1LL << 50)) break; // beyond any file
    }
    return negative ? -value : value;
}

// Reads the attached stream in blocks: the byte-wise tokenizer then costs one small copy
// per byte instead of a pass through the whole decoding chain.
class BlockReader : public KvFilter
{
public:
    BlockReader(KvStream* stream, bool adopt) : KvFilter(stream, adopt) {}
    void Read(void* dst, unsigned long count, unsigned long* got) override
    {
        unsigned long done = 0;
        while (done < count)
        {
            if (fAt == fEnd)
            {
                unsigned long n = 0;
                Attached(__FILE__, __LINE__)->Read(fBlock, sizeof fBlock, &n);
                if (n == 0 || n > sizeof fBlock) break;
                fAt = 0;
                fEnd = n;
            }
            unsigned long n = fEnd - fAt;
            if (n > count - done) n = count - done;
            if (dst != nullptr) std::memcpy(static_cast<char*>(dst) + done, fBlock + fAt, n);
            fAt += n;
            done += n;
        }
        fDelivered += static_cast<long long>(done);
        if (got != nullptr) *got = done;
    }
    long long GetPosition() override { return fDelivered; }

private:
    char fBlock[16384];
    unsigned long fAt = 0;
    unsigned long fEnd = 0;
    long long fDelivered = 0;
};

// A file read through windows. The tokenizer reads one byte a call and steps back a byte
// after most words, and objects are resolved in whatever order the document names them:
// on the file itself that would cost a library call for every byte, or a refill for every
// object. A file up to the document's whole-file size is read into memory once; a larger
// one through kSlots windows of kWindowBytes that begin at multiples of kWindowBytes, the
// least recently used refilled, so that objects read in any order near each other (also
// backwards, or stepping back over a window's edge) find their bytes already read. Every
// byte read from the file is charged to the ledger as bytes moved, when it is read: a
// document read in any order costs work in proportion to what is read from its file.
class WindowedSource : public KvStream
{
public:
    // Takes over a reference to source.
    WindowedSource(KvStream* source, PDFBudget& budget, long long wholeFileBytes)
        : fSource(source), fBudget(budget)
    {
        fSource->SetPosition(0, kKvSeekFromEnd);
        fLength = fSource->GetPosition();
        if (fLength < 0) fLength = 0;
        fWhole = fLength <= wholeFileBytes;
    }
    ~WindowedSource() override { fSource->Delete(); }
    WindowedSource(const WindowedSource&) = delete;
    WindowedSource& operator=(const WindowedSource&) = delete;

    void Read(void* dst, unsigned long count, unsigned long* got) override
    {
        unsigned long done = 0;
        while (done < count && fPosition < fLength)
        {
            const Window& w = Find(fPosition);
            if (fPosition >= w.start + static_cast<long long>(w.fill))
                break; // the file ended early
            unsigned long n =
                static_cast<unsigned long>(w.start + static_cast<long long>(w.fill) - fPosition);
            if (n > count - done) n = count - done;
            if (dst != nullptr)
                std::memcpy(static_cast<char*>(dst) + done, w.bytes.data() + (fPosition - w.start),
                            n);
            done += n;
            fPosition += static_cast<long long>(n);
        }
        if (got != nullptr) *got = done;
    }
    void Write(const void*, unsigned long, unsigned long*) override
    {
        throw KvError(1, "PDF source is read-only", __FILE__, __LINE__);
    }
    void SetPosition(long long offset, eKvFileSeekMode mode) override
    {
        long long to;
        switch (mode)
        {
        case kKvSeekFromStart: to = offset; break;
        case kKvSeekFromEnd:
            to = fLength - offset;
            break;
        case kKvSeekRelative: to = fPosition + offset; break;
        default: throw KvError(3, nullptr, __FILE__, __LINE__);
        }
        if (to < 0) throw KvError(14, nullptr, __FILE__, __LINE__);
        fPosition = to;
    }
    long long GetPosition() override { return fPosition; }
    bool IsPositionable() override { return true; }

    static constexpr long long kWindowBytes = 16384;
    static constexpr int kSlots = 16;

    // The whole file when it is read whole (read, and charged, now if it was not yet):
    // its bytes stay where they are while the source lives. False for a file read
    // through windows, or an empty one.
    bool GetWhole(const unsigned char** bytes, long long* size)
    {
        if (!fWhole || fLength <= 0) return false;
        const Window& w = Find(0);
        if (w.fill == 0) return false;
        *bytes = reinterpret_cast<const unsigned char*>(w.bytes.data());
        *size = static_cast<long long>(w.fill);
        return true;
    }

private:
    struct Window
    {
        std::vector<char> bytes;
        long long start = -1;
        unsigned long fill = 0;
        unsigned long long used = 0; // when it was last found, for the refill order
    };

    // The window holding position (below the file's length), refilled when none does.
    const Window& Find(long long position)
    {
        Window& last = fWindows[fLast];
        if (last.start >= 0 && position >= last.start &&
            position < last.start + static_cast<long long>(last.fill))
            return last;
        const long long size = fWhole ? fLength : kWindowBytes;
        const long long start = fWhole ? 0 : position - position % kWindowBytes;
        int pick = 0;
        for (int i = 0; i < (fWhole ? 1 : kSlots); ++i)
        {
            Window& w = fWindows[i];
            if (w.start == start && w.fill > 0)
            {
                w.used = ++fClock;
                fLast = i;
                return w;
            }
            if (w.used < fWindows[pick].used) pick = i;
        }
        Window& w = fWindows[pick];
        const long long want = std::min(size, fLength - start);
        // The bytes are charged before they are read, the memory of a whole file before
        // it is taken.
        fBudget.Charge(PDFBudget::kBytes, want);
        if (w.bytes.size() < static_cast<size_t>(want)) w.bytes.resize(static_cast<size_t>(want));
        fSource->SetPosition(start, kKvSeekFromStart);
        unsigned long done = 0;
        while (done < static_cast<unsigned long>(want))
        {
            unsigned long n = 0;
            fSource->Read(w.bytes.data() + done, static_cast<unsigned long>(want) - done, &n);
            if (n == 0 || n > static_cast<unsigned long>(want) - done) break;
            done += n;
        }
        w.start = start;
        w.fill = done;
        w.used = ++fClock;
        fLast = pick;
        return w;
    }

    KvStream* fSource;
    PDFBudget& fBudget; // the document's, which outlives its source
    long long fLength = 0;
    bool fWhole = false;
    Window fWindows[kSlots];
    int fLast = 0;
    unsigned long long fClock = 0;
    long long fPosition = 0;
};

} // namespace

void PDFDoc::LookUpSourceBytes()
{
    fSourceLookedUp = true;
    fSourceBytes = nullptr;
    fSourceSize = 0;
    if (fSource == nullptr) return;
    if (KvBuffer* memory = static_cast<KvBuffer*>(fSource->Cast("KvBuffer")))
    {
        unsigned long size = 0;
        const void* bytes = memory->GetBuffer(&size);
        if (bytes == nullptr) return;
        fSourceBytes = static_cast<const unsigned char*>(bytes);
        fSourceSize = static_cast<long long>(size);
        return;
    }
    const unsigned char* bytes = nullptr;
    long long size = 0;
    if (!static_cast<WindowedSource*>(fSource)->GetWhole(&bytes, &size)) return;
    fSourceBytes = bytes;
    fSourceSize = size;
}

void PDFDoc::SetXMP(KvXMP* xmp, bool adopt)
{
    fXMP.Set(xmp, adopt);
}

void PDFDoc::Init()
{
    fXMP.Set(nullptr, false);
    fAuthenticated = false;
    fEncryptionSetUp = false;
    fFileKey.Clear();
    fAcceptedPassword = KvString();
    fWriteEncryption = false;
    fEncrypt = PDFObj::Null;
    fInfo = PDFObj::Null;
    fID = PDFObj::Null;
    fRootNumber = 0;
    fPrevDepth = 0;
    fSectionsRead.Clear();
    fLoading.clear();
    fSourceBytes = nullptr;
    fSourceSize = 0;
    fSourceLookedUp = true;
    fBudget.Reset();
    fObjectStreamsRead.clear();
    fDictEntries.clear();
    if (fSource != nullptr)
    {
        KvStream* s = fSource;
        fSource = nullptr;
        s->Delete();
    }
    ResetTable();
}

void PDFDoc::Open(KvStream* stream, bool adopt, bool resolveAll, bool lenient)
{
    Init();
    if (stream == nullptr) throw KvError(3, "PDF document without stream", __FILE__, __LINE__);
    if (!adopt) stream->NewRef();
    // Memory needs no window; anything else (a file) is read through windows.
    if (stream->Cast("KvBuffer") != nullptr)
        fSource = stream;
    else
    {
        try
        {
            fSource = new WindowedSource(stream, fBudget, fWholeFileBytes);
        }
        catch (...)
        {
            stream->Delete();
            throw;
        }
    }
    stream = fSource;
    fRootNumber = 0;
    stream->SetPosition(0, kKvSeekFromEnd);
    fFileLength = stream->GetPosition();
    stream->SetPosition(0, kKvSeekFromStart);
    // The work the document may cause grows with its file, never faster.
    fBudget.SetFileBytes(fFileLength);
    // A source all in memory is read in place by the tokenizer (a file read whole once
    // the tokenizer first reads it).
    fSourceLookedUp = false;
    if (lenient)
    {
        ReadEasy(stream);
        DecryptScannedObjects();
        ReadScannedObjectStreams();
    }
    else
        ReadDoc(stream, resolveAll);
    FixFreeEntries();
    fModified = false;
}

PDFObj PDFDoc::GetRoot()
{
    if (fRootNumber == 0) return PDFObj::Null;
    return MakeReference(fRootNumber, GetEntry(fRootNumber).generation);
}

bool PDFDoc::IsImage(int n) const
{
    return (GetEntry(n).flags & IndirectObject::kImage) != 0;
}

int PDFDoc::ReadInteger(KvStream* stream)
{
    PDFObj v;
    ReadObject(stream, v, PDFObj::kInt, true, false);
    if (v.GetRawType() != PDFObj::kInt) ThrowPDF(pdfErrExpectedNumber, "pdfErrExpectedNumber");
    return v.GetInt();
}

long long PDFDoc::ReadOffset(KvStream* stream)
{
    PDFObj raw;
    ReadObject(stream, raw, 0, true, true);
    return ParseOffset(raw);
}

void PDFDoc::ReadDoc(KvStream* stream, bool resolveAll)
{
    stream->SetPosition(0, kKvSeekFromStart);
    char header[5];
    unsigned long got = 0;
    stream->Read(header, 5, &got);
    if (got < 5) ThrowPDF(pdfErrRead, "Read error while trying to read %PDF");
    if (std::memcmp(header, "%PDF-", 5) != 0) ThrowPDF(pdfErrNoHeader, "No %PDF");

    // The version: up to white space, the end of the file or 100 bytes.
    KvString version;
    for (int i = 0; i < 100; ++i)
    {
        char c = 0;
        stream->Read(&c, 1, &got);
        if (got == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ') break;
        version += KvString(&c, 1);
    }
    fVersion = version.strip(" \t\r\n");

    // "startxref" between 10 and 1232 bytes before the end, nearest the end first.
    bool found = false;
    for (int j = 10; j <= 1232 && !found; ++j)
    {
        if (j > fFileLength) break;
        stream->SetPosition(fFileLength - j, kKvSeekFromStart);
        char word[9];
        stream->Read(word, 9, &got);
        if (got < 9) ThrowPDF(pdfErrRead, "Read error while searching startxref");
        found = std::memcmp(word, "startxref", 9) == 0;
    }
    if (!found) ThrowPDF(pdfErrNoStartXRef, "startxref not found");
    fStartXRef = ReadOffset(stream);
    fPrevDepth = 0;
    CheckPrev(fStartXRef);
    stream->SetPosition(fStartXRef, kKvSeekFromStart);
    ReadXRefAndTrailer(stream);
    SetupEncryption();
    if (resolveAll)
    {
        for (int n : EntryNumbers())
            if (n > 0) Resolve(n);
        KvStream* s = fSource;
        fSource = nullptr;
        fSourceBytes = nullptr;
        fSourceSize = 0;
        if (s != nullptr) s->Delete();
    }
}

void PDFDoc::CheckPrev(long long offset)
{
    // Every section once: a Prev chain that comes back is an error, never a loop.
    for (int i = 0; i < fSectionsRead.GetCount(); ++i)
        if (fSectionsRead[i] == offset) ThrowPDF(pdfErrSyntax, "Cross-reference sections form a loop");
    if (fSectionsRead.GetCount() >= kMaxSections) ThrowPDF(pdfErrSyntax, "Too many cross-reference sections");
    if (offset < 0 || offset >= fFileLength) ThrowPDF(pdfErrSyntax, "Cross-reference offset outside the file");
    fSectionsRead.AddBack(offset);
}

void PDFDoc::GrowTable(long long first, long long count)
{
    // The table's size reaches the highest number listed, whatever the size of the file:
    // a small file may number its objects sparsely. What a section lists is bounded by
    // its data (the caller reads no more entries than the file or stream holds).
    if (first < 0 || count < 0 || first + count > kMaxObjects)
        ThrowPDF(pdfErrSyntax, "Cross-reference section beyond the largest object number");
    // Only the size grows: entries are made for the objects listed.
    if (first + count > fTableSize) fTableSize = static_cast<int>(first + count);
}

void PDFDoc::ReadXRefAndTrailer(KvStream* stream)
{
    PDFObj first = ReadObject(stream, true, nullptr);
    if (IsKeyword(first, PDFName(kPDFName_xref)))
    {
        ReadXRefTable(stream);
        return;
    }
    if (first.GetRawType() == PDFObj::kInt)
    {
        PDFObj second = ReadObject(stream, true, nullptr);
        PDFObj keyword = ReadObject(stream, true, nullptr);
        if (second.GetRawType() == PDFObj::kInt && IsKeyword(keyword, PDFName(kPDFName_obj)))
        {
            ReadXRefStream(stream);
            return;
        }
    }
    ThrowPDF(pdfErrSyntax, "Expected either xref keyword or XRef stream object");
}

void PDFDoc::TakeTrailer(const PDFObj& trailer)
{
    if (fPrevDepth != 0) return;
    const PDFObj root = trailer.DictGet(PDFName(kPDFName_Root));
    fRootNumber = root.GetObjectNumber(); // not a reference (or missing): PDF error 9
    auto hold = [&](int slot) {
        PDFObj v = trailer.DictGet(PDFName(slot));
        if (v.GetRawType() == PDFObj::kDict) v = CopyObject(v, false, true, false, true);
        return v;
    };
    fInfo = hold(kPDFName_Info);
    fEncrypt = hold(kPDFName_Encrypt);
    const PDFObj id = trailer.DictGet(String2Name("ID"));
    fID = id.GetRawType() == PDFObj::kArray ? CopyObject(id, false, true, false, true) : id;
}

void PDFDoc::ReadXRefTable(KvStream* stream)
{
    // The sections of a Prev chain are read in a loop, never one call deeper each.
    for (;;)
    {
        ReadXRefSection(stream);
        const long long offset = fNextSection;
        if (offset < 0) return;
        CheckPrev(offset);
        stream->SetPosition(offset, kKvSeekFromStart);
        PDFObj token;
        ReadObject(stream, token, 0, true, false);
        if (!IsKeyword(token, PDFName(kPDFName_xref)))
            ThrowPDF(pdfErrSyntax, "Expected xref keyword position pointed to by Prev");
        ++fPrevDepth;
    }
}

void PDFDoc::ReadXRefSection(KvStream* stream)
{
    fNextSection = -1;
    // The bytes of the section are charged to the ledger: sections that overlap one
    // region of the file are read, and charged, once each.
    const long long start = stream->GetPosition();
    for (;;)
    {
        PDFObj token;
        ReadObject(stream, token, 0, true, false);
        if (IsKeyword(token, PDFName(kPDFName_trailer))) break;
        if (token.GetRawType() != PDFObj::kInt) ThrowPDF(pdfErrSyntax, "Bad entry in xref table");
        const long long first = token.GetInt();
        const long long count = ReadInteger(stream);
        // Each entry takes 20 bytes of the file.
        if (count < 0 || count > (fFileLength - stream->GetPosition()) / 18 + 1)
            ThrowPDF(pdfErrSyntax, "Bad entry in xref table");
        GrowTable(first, count);
        for (long long i = 0; i < count; ++i)
        {
            const long long offset = ReadOffset(stream);
            const int generation = ReadInteger(stream);
            PDFObj keyword;
            ReadObject(stream, keyword, PDFObj::kName, true, false);
            const int n = static_cast<int>(first + i);
            if (GetEntry(n).flags & IndirectObject::kDefined) continue; // the newer section won
            IndirectObject& e = MakeEntry(n);
            e.offset = offset;
            e.generation = n == 0 ? 65535 : generation;
            if (n == 0)
                e.flags |= IndirectObject::kFree;
            else if (IsKeyword(keyword, PDFName(kPDFName_f)))
                e.flags |= IndirectObject::kFree;
            else if (IsKeyword(keyword, PDFName(kPDFName_n)))
                e.flags |= IndirectObject::kInUse;
            else
                ThrowPDF(pdfErrSyntax, "Bad entry in xref table");
            e.flags |= IndirectObject::kDefined;
        }
    }
    PDFObj trailer = ReadObject(stream, true, nullptr);
    trailer.CheckType(PDFObj::kDict);
    fBudget.Charge(PDFBudget::kBytes, stream->GetPosition() - start);
    TakeTrailer(trailer);
    const PDFObj prev = trailer.DictGet(PDFName(kPDFName_Prev));
    if (prev.GetType() == PDFObj::kInt) fNextSection = prev.GetInt();
}

void PDFDoc::ReadXRefStream(KvStream* stream)
{
    for (;;)
    {
        // The section's dictionary is charged as bytes moved like a table section's text.
        const long long start = stream->GetPosition();
        PDFObj value = ReadObject(stream, true, nullptr);
        if (value.GetRawType() == PDFObj::kDict) value = CheckStream(stream, value, false, false);
        fBudget.Charge(PDFBudget::kBytes, stream->GetPosition() - start);
        if (value.GetRawType() != PDFObj::kStream ||
            !value.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_XRef)))
            ThrowPDF(pdfErrSyntax, "XRef stream expected");

        // Both lists are as long as the file makes them: they double as they grow.
        KvArray<long long> index;
        index.SetGrowth(0, 1 << 30);
        const PDFObj indexValue = value.DictGet(PDFName(kPDFName_Index));
        if (indexValue.IsNull())
        {
            index.AddBack(0);
            index.AddBack(value.DictGet(PDFName(kPDFName_Size)).GetInt());
        }
        else
        {
            // Made at its length once: the list may be as long as the file makes it.
            const int length = indexValue.ArrayGetLength();
            index.ReSize(length);
            for (int i = 0; i < length; ++i)
                index[i] = indexValue.ArrayGet(i).GetInt();
        }
        const PDFObj w = PDFTools::DictGetCheck(value, PDFName(kPDFName_W), PDFObj::kArray);
        KvArray<int> widths;
        widths.SetGrowth(0, 1 << 30);
        int entrySize = 0;
        for (int i = 0; i < w.ArrayGetLength(); ++i)
        {
            const int width = w.ArrayGet(i).GetInt();
            if (width < 0 || width > 8) ThrowPDF(pdfErrSyntax, "Bad field width in XRef stream");
            widths.AddBack(width);
            entrySize += width;
        }
        if (widths.GetCount() < 3) throw KvError(7, "XRef stream field widths", __FILE__, __LINE__);
        // Fields beyond the third would overrun the entry buffer (three fields of 8 bytes at most).
        if (entrySize > 24) ThrowPDF(pdfErrSyntax, "Bad field width in XRef stream");

        KvStream* data = value.StreamOpenStream(kPDFStreamDecoded, 0);
        try
        {
            unsigned char entry[24];
            bool dataEnded = false;
            for (int p = 0; p + 1 < index.GetCount(); p += 2)
            {
                const long long first = index[p];
                const long long count = index[p + 1];
                if (first < 0 || count < 0 || first + count > kMaxObjects)
                    ThrowPDF(pdfErrSyntax, "Cross-reference section beyond the largest object number");
                for (long long i = 0; i < count && !dataEnded; ++i)
                {
                    unsigned long got = 0;
                    unsigned long total = 0;
                    while (total < static_cast<unsigned long>(entrySize))
                    {
                        data->Read(entry + total, static_cast<unsigned long>(entrySize) - total, &got);
                        if (got == 0) break;
                        total += got;
                    }
                    if (total < static_cast<unsigned long>(entrySize) || entrySize == 0)
                    {
                        // The data ends: no entry is made of bytes that are not there.
                        dataEnded = true;
                        break;
                    }
                    unsigned long long field[3] = {0, 0, 0};
                    int at = 0;
                    for (int f = 0; f < 3; ++f)
                    {
                        for (int b = 0; b < widths[f]; ++b)
                            field[f] = (field[f] << 8) | entry[at++];
                    }
                    const unsigned long long type = widths[0] == 0 ? 1 : field[0];
                    const int n = static_cast<int>(first + i);
                    // The table grows with the entries the data holds, not with the
                    // count the Index claims.
                    GrowTable(n, 1);
                    if (GetEntry(n).flags & IndirectObject::kDefined) continue;
                    IndirectObject& e = MakeEntry(n);
                    if (type == 0)
                    {
                        e.flags |= IndirectObject::kFree;
                        e.offset = static_cast<long long>(field[1]);
                        e.generation = static_cast<int>(field[2]);
                    }
                    else if (type == 1)
                    {
                        e.flags |= IndirectObject::kInUse;
                        e.offset = static_cast<long long>(field[1]);
                        e.generation = static_cast<int>(field[2]);
                    }
                    else if (type == 2)
                    {
                        e.flags |= IndirectObject::kInUse;
                        e.objectStream = field[1] > static_cast<unsigned long long>(kMaxObjects)
                                             ? -1
                                             : static_cast<int>(field[1]);
                        e.offset = static_cast<long long>(field[2]);
                        e.generation = 0;
                    }
                    else
                    {
                        continue;
                    }
                    e.flags |= IndirectObject::kDefined;
                }
            }
        }
        catch (...)
        {
            data->Delete();
            throw;
        }
        data->Delete();

        TakeTrailer(value.StreamDict());
        const PDFObj prev = value.DictGet(PDFName(kPDFName_Prev));
        if (prev.GetType() != PDFObj::kInt) return;
        const long long offset = prev.GetInt();
        CheckPrev(offset);
        stream->SetPosition(offset, kKvSeekFromStart);
        PDFObj a, b, keyword;
        ReadObject(stream, a, 0, true, false);
        ReadObject(stream, b, 0, true, false);
        ReadObject(stream, keyword, 0, true, false);
        if (a.GetRawType() != PDFObj::kInt || b.GetRawType() != PDFObj::kInt ||
            !IsKeyword(keyword, PDFName(kPDFName_obj)))
            ThrowPDF(pdfErrSyntax, "Indirect object expected at position pointed to by Prev");
        ++fPrevDepth;
    }
}

PDFObj PDFDoc::Resolve(int n)
{
    const IndirectObject& e = GetEntry(n);
    if ((e.flags & IndirectObject::kDefined) == 0 && (e.flags & IndirectObject::kLoaded) == 0) return PDFObj::Null;
    if ((e.flags & IndirectObject::kFree) != 0) return PDFObj::Null;
    if ((e.flags & IndirectObject::kLoaded) != 0) return e.object;
    if ((e.flags & IndirectObject::kInUse) == 0 || fSource == nullptr) return PDFObj::Null;
    // Its offset held another object when it was read: every later use gets the same null
    // at no cost, instead of reading whatever leads up to that object again.
    if ((e.flags & IndirectObject::kMismatched) != 0) return PDFObj::Null;

    // An object whose loading needs itself (a Length that points back, an object stream
    // inside itself) is an error, never an endless recursion.
    for (const int loading : fLoading)
        if (loading == n) ThrowPDF(pdfErrSyntax, "Object refers to itself while loading");
    if (fLoading.size() >= 64) ThrowPDF(pdfErrSyntax, "Objects nested too deeply");
    fLoading.push_back(n);
    try
    {
        PDFObj result;
        if (e.objectStream != 0)
        {
            if (e.objectStream > 0) ReadCompressedObjects(e.objectStream);
            result = (GetEntry(n).flags & IndirectObject::kLoaded) ? GetEntry(n).object : PDFObj::Null;
        }
        else
        {
            fSource->SetPosition(e.offset, kKvSeekFromStart);
            result = ReadIndirectObject(fSource, n);
            SetObjectModified(n, false);
        }
        fLoading.pop_back();
        return result;
    }
    catch (...)
    {
        fLoading.pop_back();
        throw;
    }
}

PDFObj PDFDoc::ReadIndirectObject(KvStream* stream, int n)
{
    PDFObj number, generation, keyword;
    ReadObject(stream, number, 0, true, false);
    ReadObject(stream, generation, 0, true, false);
    ReadObject(stream, keyword, 0, true, false);
    if (number.GetRawType() != PDFObj::kInt || generation.GetRawType() != PDFObj::kInt ||
        !IsKeyword(keyword, PDFName(kPDFName_obj)))
        ThrowPDF(pdfErrSyntax, "Expected obj keyword");
    if (number.GetInt() != n)
    {
        const auto at = fTable.find(n);
        if (at != fTable.end()) at->second.flags |= IndirectObject::kMismatched;
        return PDFObj::Null;
    }
    PDFObj value = ReadObject(stream, true, nullptr);
    if (value.GetRawType() == PDFObj::kDict) value = CheckStream(stream, value, false, false);
    // Decrypted before it is kept: an object that cannot be decrypted (no password) is
    // not cached, so asking again fails again instead of handing out ciphertext.
    DecryptObject(value, n, generation.GetInt());
    MakeIndirect(value, n, generation.GetInt());
    return value;
}

PDFObj PDFDoc::CheckStream(KvStream* stream, const PDFObj& dict, bool copyData, bool repairLength)
{
    PDFObj token;
    if (!ReadObject(stream, token, 0, false, false)) return dict;
    if (!IsKeyword(token, PDFName(kPDFName_stream))) return dict;
    const long long start = stream->GetPosition();
    if (repairLength)
    {
        if (!PDFTools::FindWordInStream(stream, "endstream"))
        {
            char text[96];
            std::snprintf(text, sizeof text, "endstream not found for stream beginning at position %d",
                          static_cast<int>(start));
            ThrowPDF(pdfErrSyntax, text);
        }
        const long long after = stream->GetPosition();
        long long end = after - 9;
        char before[2] = {0, 0};
        if (end - 2 >= start)
        {
            stream->SetPosition(end - 2, kKvSeekFromStart);
            stream->Read(before, 2, nullptr);
        }
        else if (end - 1 >= start)
        {
            stream->SetPosition(end - 1, kKvSeekFromStart);
            stream->Read(before + 1, 1, nullptr);
        }
        if (before[0] == '\r' && before[1] == '\n')
            end -= 2;
        else if (before[1] == '\r' || before[1] == '\n')
            end -= 1;
        long long length = end - start;
        if (length < 0) length = 0;
        PDFObj d = dict;
        d.DictPut(PDFName(kPDFName_Length), PDFObj::NewInteger(static_cast<int>(length)));
        stream->SetPosition(after, kKvSeekFromStart);
    }
    PDFObj value = PDFObj::NewStream(stream, false, start, true, dict, PDFObj::Null, -1, copyData);
    value.SetDoc(this);
    return value;
}

long long PDFDoc::FindStreamLength(long long start)
{
    if (fSource == nullptr || start < 0 || start > fFileLength)
        ThrowPDF(pdfErrSyntax, "Stream outside the file");
    KvSubStream window(fSource, start, fFileLength - start, false);
    window.SetBudget(&fBudget);
    // Searched in small blocks, so that little is read (and charged) past the keyword.
    static const char kWord[] = "endstream";
    const long long n = sizeof kWord - 1;
    char block[4096];
    std::string seen; // the bytes from seenStart on that may still hold the keyword
    long long seenStart = 0;
    long long end = -1;
    while (end < 0)
    {
        unsigned long got = 0;
        window.Read(block, sizeof block, &got);
        if (got == 0)
        {
            char text[96];
            std::snprintf(text, sizeof text,
                          "endstream not found for stream beginning at position %d",
                          static_cast<int>(start));
            ThrowPDF(pdfErrSyntax, text);
        }
        seen.append(block, got);
        const size_t found = seen.find(kWord);
        if (found != std::string::npos)
        {
            end = seenStart + static_cast<long long>(found);
            break;
        }
        const size_t keep =
            static_cast<size_t>(n - 1) < seen.size() ? static_cast<size_t>(n - 1) : seen.size();
        seenStart += static_cast<long long>(seen.size() - keep);
        seen.erase(0, seen.size() - keep);
    }
    // The end of line before the keyword belongs to neither.
    char before[2] = {0, 0};
    const long long back = end >= 2 ? 2 : end;
    if (back > 0)
    {
        window.SetPosition(end - back, kKvSeekFromStart);
        window.Read(before + 2 - back, static_cast<unsigned long>(back), nullptr);
    }
    if (back == 2 && before[0] == '\r' && before[1] == '\n')
        end -= 2;
    else if (back > 0 && (before[1] == '\r' || before[1] == '\n'))
        end -= 1;
    return end;
}

void PDFDoc::ReadScannedObjectStreams()
{
    std::vector<int> streams;
    for (int n : EntryNumbers())
    {
        const IndirectObject& e = GetEntry(n);
        if ((e.flags & IndirectObject::kLoaded) != 0 && e.object.GetRawType() == PDFObj::kStream &&
            e.object.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_ObjStm)))
            streams.push_back(n);
    }
    for (int n : streams)
    {
        try
        {
            ReadCompressedObjects(n, true);
        }
        catch (const KvError&)
        {
            // The members read before the damage stay; the ledger's limits end the read.
            for (int kind = 0; kind < PDFBudget::kKindCount; ++kind)
                if (!fBudget.Left(static_cast<PDFBudget::eKind>(kind))) throw;
        }
    }
}

void PDFDoc::ReadCompressedObjects(int n, bool fillMissing)
{
    // Once per document: its members are all taken on the first reading, and a
    // reference to an object it does not hold must not decode it again (nor retry a
    // stream that failed).
    if (!fObjectStreamsRead.insert(n).second) return;
    PDFObj objectStream = Resolve(n);
    if (!objectStream.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_ObjStm)))
        ThrowPDF(pdfErrSyntax, "Type is not ObjStm");
    const int count = PDFTools::DictGetCheck(objectStream, PDFName(kPDFName_N), PDFObj::kInt).GetInt();
    const int first = PDFTools::DictGetCheck(objectStream, PDFName(kPDFName_First), PDFObj::kInt).GetInt();
    if (count < 0 || count > kMaxObjects || first < 0) ThrowPDF(pdfErrSyntax, "Invalid ObjStm");

    KvStream* decoded = objectStream.StreamOpenStream(kPDFStreamDecoded, 0);
    KvSeekableStream* data = new KvSeekableStream(new BlockReader(decoded, true), true);
    try
    {
        char skip[4096];
        KvArray<int> numbers;
        KvArray<long long> offsets;
        numbers.SetGrowth(0, 1 << 30);
        offsets.SetGrowth(0, 1 << 30);
        for (int i = 0; i < count; ++i)
        {
            numbers.AddBack(ReadInteger(data));
            offsets.AddBack(ReadInteger(data));
        }
        for (int i = 0; i < count; ++i)
        {
            const long long target = first + offsets[i];
            // Decoded data cannot be sought: the bytes before a member are read past in
            // blocks (never one call per byte).
            while (data->GetPosition() < target)
            {
                const long long gap = target - data->GetPosition();
                const unsigned long want = gap < static_cast<long long>(sizeof skip)
                                               ? static_cast<unsigned long>(gap)
                                               : static_cast<unsigned long>(sizeof skip);
                unsigned long got = 0;
                data->Read(skip, want, &got);
                if (got == 0) ThrowPDF(pdfErrSyntax, "Invalid ObjStm");
            }
            PDFObj value = ReadObject(data, true, nullptr);
            const int number = numbers[i];
            auto at = number > 0 ? fTable.find(number) : fTable.end();
            if (fillMissing && number > 0 && number < kMaxObjects &&
                (at == fTable.end() || (at->second.flags & IndirectObject::kLoaded) == 0))
            {
                // A number the scan found no object for: the member takes it, as if the
                // table named this stream (the first member of that number wins).
                IndirectObject& e = MakeEntry(number);
                e.flags = IndirectObject::kInUse;
                e.objectStream = n;
                if (fRootNumber == 0 && value.GetRawType() == PDFObj::kDict &&
                    value.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_Catalog)))
                    fRootNumber = number;
                at = fTable.find(number);
            }
            if (at == fTable.end()) continue;
            IndirectObject& e = at->second;
            if ((e.flags & IndirectObject::kInUse) && e.objectStream == n && !(e.flags & IndirectObject::kLoaded))
            {
                e.object = value;
                e.object.SetDoc(this);
                e.generation = 0;
                e.flags |= IndirectObject::kLoaded | IndirectObject::kDefined;
            }
        }
    }
    catch (...)
    {
        data->Delete();
        throw;
    }
    data->Delete();
}

void PDFDoc::FixFreeEntries()
{
    // The entries present, in order; after a lenient scan a run of missing numbers is
    // free too: the free entry before it links to its first number (the run's own
    // entries are shared and hold no link).
    const std::vector<int> numbers = EntryNumbers();
    IndirectObject* previousFree = nullptr;
    for (size_t k = 0; k < numbers.size(); ++k)
    {
        const int i = numbers[k];
        IndirectObject& e = fTable[i];
        if ((e.flags & IndirectObject::kFree) != 0)
        {
            if (previousFree != nullptr) previousFree->offset = i;
            previousFree = &e;
        }
        const int next = k + 1 < numbers.size() ? numbers[k + 1] : fTableSize;
        if (fGapsFree && next > i + 1)
        {
            if (previousFree != nullptr) previousFree->offset = i + 1;
            previousFree = nullptr;
        }
    }
    if (previousFree != nullptr) previousFree->offset = 65535;
}

void PDFDoc::ReadEasy(KvStream* stream)
{
    stream->SetPosition(0, kKvSeekFromStart);
    fVersion = "1.4";
    fRootNumber = 0;
    // Numbers below the largest one met that no object takes are free.
    fGapsFree = true;
    KvArray<int> pending;
    // A trailer, or the dictionary of a cross-reference stream (files without the trailer
    // keyword): the last one met names the catalog, the Encrypt dictionary and the ID.
    auto takeTrailer = [&](const PDFObj& trailer) {
        const PDFObj root = trailer.DictGet(PDFName(kPDFName_Root));
        if (root.GetRawType() == PDFObj::kRef) fRootNumber = root.GetObjectNumber();
        fInfo = trailer.DictGet(PDFName(kPDFName_Info));
        fEncrypt = trailer.DictGet(PDFName(kPDFName_Encrypt));
        fID = trailer.DictGet(String2Name("ID"));
    };
    for (;;)
    {
        PDFObj token;
        try
        {
            if (!ReadObject(stream, token, 0, false, false)) return;
        }
        catch (const KvError&)
        {
            return;
        }
        if (token.GetRawType() == PDFObj::kInt)
        {
            if (pending.GetCount() >= 2) ThrowPDF(pdfErrSyntax, "");
            pending.AddBack(token.GetInt());
            continue;
        }
        if (IsKeyword(token, PDFName(kPDFName_obj)))
        {
            if (pending.GetCount() != 2) ThrowPDF(pdfErrSyntax, "Unexpected obj keyword");
            const int n = pending[0];
            const int generation = pending[1];
            pending.Clear();
            if (n <= 0 || n >= kMaxObjects || n > fFileLength) ThrowPDF(pdfErrSyntax, "Bad object number");
            PDFObj value = ReadObject(stream, true, nullptr);
            if (value.GetRawType() == PDFObj::kDict) value = CheckStream(stream, value, true, true);
            MakeEntry(n).flags = 0;
            MakeIndirect(value, n, generation);
            MakeEntry(n).flags |= IndirectObject::kInUse;
            if (fRootNumber == 0 && value.GetRawType() == PDFObj::kDict &&
                value.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_Catalog)))
                fRootNumber = n;
            if (value.GetRawType() == PDFObj::kStream &&
                value.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_XRef)))
                takeTrailer(value);
            continue;
        }
        if (!pending.IsEmpty()) ThrowPDF(pdfErrSyntax, "");
        if (IsKeyword(token, PDFName(kPDFName_xref)))
        {
            // Every subsection: a first number and a count, then count entries of three
            // tokens; the next word that is not a number ends the table.
            for (;;)
            {
                PDFObj first;
                const long long at = stream->GetPosition();
                if (!ReadObject(stream, first, 0, false, false)) return;
                if (first.GetRawType() != PDFObj::kInt)
                {
                    stream->SetPosition(at, kKvSeekFromStart);
                    break;
                }
                const int count = ReadInteger(stream);
                if (count < 0 || count > (fFileLength - stream->GetPosition()) / 6 + 1)
                    ThrowPDF(pdfErrSyntax, "Bad entry in xref table");
                for (int i = 0; i < count * 3; ++i)
                {
                    PDFObj skip;
                    ReadObject(stream, skip, 0, true, false);
                }
            }
            continue;
        }
        if (IsKeyword(token, PDFName(kPDFName_startxref)))
        {
            PDFObj skip;
            ReadObject(stream, skip, 0, false, false);
            continue;
        }
        if (IsKeyword(token, PDFName(kPDFName_trailer)))
        {
            PDFObj trailer = ReadObject(stream, true, nullptr);
            if (trailer.GetRawType() != PDFObj::kDict) continue;
            takeTrailer(trailer);
            continue;
        }
        if (IsKeyword(token, PDFName(kPDFName_endobj))) continue;
        ThrowPDF(pdfErrSyntax, "");
    }
}
