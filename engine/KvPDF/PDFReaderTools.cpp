/*
 * Helpers for reading PDF data: checked dictionary lookup, searching and copying streams, charging
 * XML against the document's budget, flattening the page tree and reading bit fields. Work that
 * grows with the input is held to a limit: ReadBounded by its byte count, the XML estimate and the
 * page walk by charges to the PDFDoc. GetPages seeds a PageWalk with the tree root, and
 * CollectPagesRecursive carries that one record through the levels, appending pages in document
 * order. KvBitStream stands apart: it holds one stream reference and keeps the unread bits of the
 * last byte between calls.
 */
#include "KvPDF/PDFReaderTools.h"

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_set>
#include <vector>

// Kind 0 accepts whatever is there, a null object included. Any other kind must match exactly, so
// a caller that gets a value back needs no further type test.
PDFObj PDFTools::DictGetCheck(const PDFObj& dict, const char* key, int kind)
{
    const PDFObj v = dict.DictGet(key);
    if (kind == 0) return v;
    const int actual = v.GetType();
    if (actual == kind) return v;
    char text[512];
    const KvString name = PDFName2String(key);
    // The name is cut to 300 characters so that the type names after it still fit into the
    // 512-byte text.
    if (actual != PDFObj::kNull)
        std::snprintf(text, sizeof text, "Entry \"%.300s\" has type %s - expected: %s", name.c_str(),
                      PDFObj::TypeName(actual), PDFObj::TypeName(kind));
    else
        std::snprintf(text, sizeof text, "Entry \"%.300s\" not found or null - expected: %s", name.c_str(),
                      PDFObj::TypeName(kind));
    ThrowPDF(pdfErrDictEntry, text);
}

bool PDFTools::FindWordInStream(KvStream* stream, const KvString& word)
{
    const long n = word.length();
    // An empty word counts as found at once, and nothing is read. The code below relies on n being
    // at least 1 when it computes n - 1.
    if (n == 0) return true;
    if (stream->IsPositionable())
    {
        // Searched block by block, then positioned just after the word: a long stream
        // costs no call per byte.
        const size_t length = static_cast<size_t>(n);
        std::vector<char> window;
        long long windowStart = stream->GetPosition();
        std::vector<char> block(64 * 1024);
        for (;;)
        {
            unsigned long got = 0;
            stream->Read(block.data(), static_cast<unsigned long>(block.size()), &got);
            if (got == 0) return false;
            window.insert(window.end(), block.data(), block.data() + got);
            const auto found = std::search(window.begin(), window.end(), word.c_str(), word.c_str() + length);
            if (found != window.end())
            {
                // Reading has run past the word by up to a block, so the position is worked out
                // from windowStart, the stream offset of window[0], and not from where the stream
                // stands now.
                stream->SetPosition(windowStart + (found - window.begin()) + n, kKvSeekFromStart);
                return true;
            }
            // Keep the last n - 1 bytes: the word may start there.
            const size_t keep = window.size() < length ? window.size() : length - 1;
            // windowStart moves on by exactly the bytes dropped. With a 9-byte word and a window
            // of 65536 bytes starting at 1000, 8 bytes are kept and the new start is 66528.
            windowStart += static_cast<long long>(window.size() - keep);
            window.erase(window.begin(), window.end() - static_cast<long>(keep));
        }
    }
    // A stream that can't be positioned can't give bytes back, so the window holds exactly n bytes
    // and slides one byte per read. Nothing beyond the word has been consumed when it matches.
    std::vector<char> window(static_cast<size_t>(n));
    unsigned long got = 0;
    unsigned long total = 0;
    while (total < static_cast<unsigned long>(n))
    {
        stream->Read(window.data() + total, static_cast<unsigned long>(n) - total, &got);
        if (got == 0) return false;
        total += got;
    }
    for (;;)
    {
        if (std::memcmp(window.data(), word.c_str(), static_cast<size_t>(n)) == 0) return true;
        std::memmove(window.data(), window.data() + 1, static_cast<size_t>(n - 1));
        stream->Read(window.data() + n - 1, 1, &got);
        if (got == 0) return false;
    }
}

void PDFTools::ChargeXMLNodes(PDFDoc* doc, const KvString& text)
{
    // Without a document there is no budget to charge, so the text passes uncounted.
    if (doc == nullptr) return;
    const char* at = text.c_str();
    const char* end = at + text.length();
    long long nodes = 0;
    long long attributes = 0;
    for (; at < end; ++at)
    {
        // This is an estimate from the raw characters, made without parsing. For <a b="1"></a> it
        // counts 2 nodes, as the closing tag has its own '<', and 1 attribute; an '=' in plain
        // text counts too.
        nodes += *at == '<';
        attributes += *at == '=';
    }
    doc->Charge(PDFBudget::kXMLNodes, nodes);
    doc->Charge(PDFBudget::kBytes, kXMLTextCopies * static_cast<long long>(text.length()) +
                                       kXMLNodeBytes * nodes + kXMLAttributeBytes * attributes);
}

void PDFTools::ReadBounded(KvStream* stream, KvBuffer& buffer, long long maxBytes, const char* what)
{
    std::vector<char> block(64 * 1024);
    long long total = 0;
    for (;;)
    {
        unsigned long got = 0;
        stream->Read(block.data(), static_cast<unsigned long>(block.size()), &got);
        if (got == 0) break;
        total += static_cast<long long>(got);
        // The test comes before the write, so the buffer never receives more than maxBytes from
        // this call. Exactly maxBytes is accepted; on the error, the blocks before the crossing
        // one are already in the buffer.
        if (total > maxBytes)
        {
            char text[160];
            std::snprintf(text, sizeof text, "%.60s larger than %lld bytes", what, maxBytes);
            ThrowPDF(pdfErrInvalidContent, text);
        }
        buffer.Write(block.data(), got, nullptr);
    }
}

namespace
{

struct PageWalk
{
    KvArray<PDFObj>& pages;
    KvArray<int> path;                        // object numbers from the root down
    std::set<int> visitedNumbers;             // Pages nodes walked, by object number
    std::unordered_set<const void*> visitedDirect; // direct Pages nodes walked
    PDFDoc* doc;                              // charged for every kid looked at
};

void CollectPagesRecursive(const PDFObj& node, PageWalk& walk)
{
    const PDFObj kids = node.DictGet(PDFName(kPDFName_Kids));
    if (kids.GetType() != PDFObj::kArray) return;
    const int n = kids.ArrayGetLength();
    for (int i = 0; i < n; ++i)
    {
        // Charged before the kid is examined, so entries that are skipped below, such as nulls or
        // repeated nodes, use up budget as well.
        walk.doc->Charge(PDFBudget::kPagesWalked, 1);
        const PDFObj kid = kids.ArrayGet(i);
        if (kid.GetType() != PDFObj::kDict) continue;
        const char* type = kid.DictGetName(PDFName(kPDFName_Type), nullptr);
        // Names are interned, so comparing the pointers is enough. A kid whose type is missing or
        // is neither of the two is passed over.
        if (type == PDFName(kPDFName_Pages))
        {
            // A node met again on the way down is a loop in the tree; a node met again
            // elsewhere (kids shared between nodes) is walked only the first time, so
            // shared kids cannot multiply the pages.
            if (kid.GetRawType() == PDFObj::kRef)
            {
                const int number = kid.GetObjectNumber();
                // The path must be tested before visitedNumbers, because each numbered node on the
                // path is in that set too. A to B to A is thus an error, while B reached under A
                // and again under C is skipped the second time.
                for (int k = 0; k < walk.path.GetCount(); ++k)
                    if (walk.path[k] == number) ThrowPDF(pdfErrSyntax, "Page tree leads back into itself");
                if (!walk.visitedNumbers.insert(number).second) continue;
                walk.path.AddBack(number);
            }
            else
            {
                if (!walk.visitedDirect.insert(kid.GetComplex()).second) continue;
                // A direct node has no object number. The -1 stands in for it, so that the path
                // length still gives the depth and the RmvBack below has an entry to remove.
                walk.path.AddBack(-1);
            }
            // Checked before the recursion, so this also bounds the call stack.
            if (walk.path.GetCount() > 256) ThrowPDF(pdfErrSyntax, "Page tree nested too deeply");
            CollectPagesRecursive(kid, walk);
            walk.path.RmvBack();
        }
        else if (type == PDFName(kPDFName_Page))
        {
            if (walk.pages.GetCount() >= PDFTools::kMaxPages) ThrowPDF(pdfErrSyntax, "Page tree holds too many pages");
            walk.pages.AddBack(kid);
        }
    }
}

} // namespace

void PDFTools::GetPages(PDFDoc* doc, KvArray<PDFObj>& pages)
{
    if (doc == nullptr) throw KvError(3, "PDF document missing", __FILE__, __LINE__);
    const PDFObj root = doc->GetRoot();
    const PDFObj tree = root.DictGet(PDFName(kPDFName_Pages));
    tree.CheckType(PDFObj::kDict);
    PageWalk walk{pages, {}, {}, {}, doc};
    // The root goes on the path before the walk starts, so that a kid pointing back to it is
    // recognised as a loop.
    if (tree.GetRawType() == PDFObj::kRef)
    {
        walk.path.AddBack(tree.GetObjectNumber());
        walk.visitedNumbers.insert(tree.GetObjectNumber());
    }
    CollectPagesRecursive(tree, walk);
}

KvBitStream::~KvBitStream()
{
    if (fStream != nullptr) fStream->Delete();
}

void KvBitStream::SetStream(KvStream* stream, bool adopt)
{
    // The new reference is taken before the old one is released. Setting the stream already held
    // would otherwise drop its last reference before it is stored again.
    if (stream != nullptr && !adopt) stream->NewRef();
    KvStream* old = fStream;
    fStream = stream;
    if (old != nullptr) old->Delete();
    fByte = 0;
    fBits = 0;
}

uint64_t KvBitStream::ReadBits(int count, bool* complete)
{
    if (count > 32 || fStream == nullptr) throw KvError(3, "ReadBits", __FILE__, __LINE__);
    // Zero bits are complete, a negative count is not. A missing stream has already been refused
    // above, even for a count of zero.
    if (count <= 0)
    {
        if (complete != nullptr) *complete = count == 0;
        return 0;
    }
    uint64_t result = 0;
    int wanted = count;
    while (wanted > 0)
    {
        if (fBits == 0)
        {
            unsigned char b = 0;
            unsigned long got = 0;
            fStream->Read(&b, 1, &got);
            if (got == 0) break;
            fByte = b;
            fBits = 8;
        }
        const int take = wanted < fBits ? wanted : fBits;
        // Takes the top bits of what is left in fByte. With bytes B4 C0, reading 3 bits gives 5
        // and leaves 5 bits of value 20; reading 7 more takes those, then 2 bits of C0, giving 20
        // * 4 + 3 = 83.
        result = (result << take) + (fByte >> (fBits - take));
        // Clears the bits just used, as the shift above expects fByte to hold nothing over its low
        // fBits bits.
        fByte &= (1u << (fBits - take)) - 1;
        fBits -= take;
        wanted -= take;
    }
    if (complete != nullptr) *complete = wanted == 0;
    return result;
}
