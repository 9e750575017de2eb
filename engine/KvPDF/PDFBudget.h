// The work ledger of one PDF document. Every loop of the reader whose length the
// document chooses (bytes decoded, values parsed, calculator steps, functions built,
// names merged, pages walked, files probed) charges its work here, so the whole
// document, not each loop on its own, is bounded: a hostile file of any shape ends with
// one clear error instead of running for minutes or taking gigabytes.
#pragma once

class PDFBudget
{
public:
    enum eKind : int
    {
        kBytesDecoded,     // bytes delivered by the decoding chains of streams
        kValuesParsed,     // values and tokens the parser built
        kCalculatorSteps,  // steps of calculator (Type 4) programs, all runs together
        kProgramBytes,     // bytes of calculator program text read
        kFunctions,        // function objects built
        kSamples,          // sample values of sampled functions
        kNamesMerged,      // colorant names merged into printing orders and ink lists
        kPagesWalked,      // page-tree nodes and Parent links followed
        kResourcesWalked,  // resource entries (colour spaces, XObjects, images) visited
        kFilesProbed,      // file names tried for profiles named by an output intent
        kBytes,            // bytes moved: read from the file for a stream or a cross-reference
                           // section, produced by any filter stage, copied or hashed as a
                           // name or string, and the memory of values, names, table entries
                           // and analysis entries kept; its limit grows with the file
        kXMLNodes,         // XML nodes (start tags) of embedded data handed to a parser
        kKindCount
    };

    PDFBudget();

    // Adds work of a kind; once the total passes the kind's limit: KvError 62 (PDF
    // error 18) "PDF work limit reached: <name of the kind>". The count stays charged,
    // so every later charge of that kind fails the same way.
    void Charge(eKind kind, long long amount)
    {
        fCount[kind] += amount > 0 ? amount : 0;
        if (fCount[kind] > GetLimit(kind)) Exceeded(kind);
    }
    bool Left(eKind kind) const { return fCount[kind] < GetLimit(kind); }
    long long GetCount(eKind kind) const { return fCount[kind]; }
    // The limit of bytes moved is its set limit plus kBytesPerFileByte for every byte of
    // the file: the work of a document is linear in its size by construction.
    long long GetLimit(eKind kind) const
    {
        return kind == kBytes ? fLimit[kind] + kBytesPerFileByte * fFileBytes : fLimit[kind];
    }
    void SetLimit(eKind kind, long long limit) { fLimit[kind] = limit; }
    // The size of the document's file (0 for a document without one).
    void SetFileBytes(long long bytes) { fFileBytes = bytes > 0 ? bytes : 0; }
    long long GetFileBytes() const { return fFileBytes; }
    // Every count back to 0 and no file, the limits kept.
    void Reset();

    static constexpr long long kBytesPerFileByte = 8;
    // The bytes moved charged for one copy of a name of that length that the analysis
    // keeps and hashes: the string objects, list slots and hash node (kNameCopyBytes)
    // and its text twice, with the terminating zero (a copy and a hash key).
    static constexpr long long kNameCopyBytes = 128;
    static constexpr long long NameCopyBytes(long long length) { return kNameCopyBytes + 2 * (length + 1); }

    static const char* GetName(eKind kind);
    static long long GetDefaultLimit(eKind kind);

private:
    [[noreturn]] void Exceeded(eKind kind) const;

    long long fCount[kKindCount];
    long long fLimit[kKindCount];
    long long fFileBytes = 0;
};
