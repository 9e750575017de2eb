// PDF functions (sampled, exponential, stitching and PostScript calculator functions)
// as engine transforms: the m inputs of a function are a KvVector, its n outputs the
// result of Transform.
#pragma once

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFilter.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFObj.h"

class KvStream;
class PDFDoc;

// Base of the function transforms: domain and range pairs (lower and upper limit per
// input or output) read by the common part of Init.
class PDFFunctionTrafo : public KvTrafo
{
public:
    PDFFunctionTrafo();
    ~PDFFunctionTrafo() override;
    PDFFunctionTrafo(const PDFFunctionTrafo&) = delete;
    PDFFunctionTrafo& operator=(const PDFFunctionTrafo&) = delete;

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fDstDim; }

    virtual void SetDoc(PDFDoc* doc, bool adopt);
    // Reads the function's dictionary; called once, by the factory.
    virtual void Init(const PDFObj& function);

    // The input held within the domain, the output within the range (when there is one).
    KvVector ClipSrc(const KvVector& in) const;
    KvVector ClipDst(const KvVector& out) const;
    // The lower (upper) range limits, one per output.
    KvVector GetLoDst() const;
    KvVector GetHiDst() const;
    void SetTrace(KvStream* trace, bool adopt) { fTrace.Set(trace, adopt); }
    // "Type 2 function (object 4)": how refusals name the function.
    const KvString& GetFunctionName() const { return fName; }
    const KvVector& GetRange() const { return fRange; }
    // The bytes moved that one evaluation of this function charges (its own work, not
    // that of the sub-functions it calls, which charge theirs).
    long long GetEvaluationBytes() const { return fEvaluationBytes; }

protected:
    // Every evaluation charges its cost against the ledger of the document the function
    // was read from (bytes moved: the values an evaluation reads and writes), so the
    // evaluations of a document are bounded by its ledger whatever the function.
    void ChargeEvaluation() const;
    // Refuses the function's dictionary (PDF error 18), naming the function.
    [[noreturn]] void Refuse(const KvString& what) const;
    // The numbers of an array entry, each checked to be one; an absent entry is refused
    // when required, else empty.
    KvVector ReadNumberEntry(const PDFObj& function, int key, bool required) const;

    int fType = 0; // FunctionType
    KvString fName;
    KvSmartPtr<PDFDoc> fLedger; // the document whose ledger the evaluations charge
    long long fEvaluationBytes = 0;
    KvSmartPtr<PDFDoc> fDoc;
    KvSmartPtr<KvStream> fTrace;
    int fSrcDim = 0;
    int fDstDim = 0;
    KvVector fDomain;
    KvVector fRange;
};

// Each value i of v held between limits[2i] and limits[2i + 1], whichever is smaller; a
// value that compares with neither (NaN) stays. More values than pairs: error 7.
KvVector PDFClip(const KvVector& limits, const KvVector& v);

// A new function transform (count 1, the caller owns it) for the function's
// "FunctionType" 0, 2, 3 or 4; null, without an error, for any other type. Every
// dictionary is checked as it is read: its Domain (pairs of rising limits), its Range
// (one pair per output) and the entries of its type; a function of another type is
// refused as a sub-function. The trace stream (may be null) is kept with the adopt rule
// of KvSmartPtr::Set.
PDFFunctionTrafo* GetPDFFunctionTrafo(const PDFObj& function, KvStream* trace, bool adopt);

// Function objects built once per document. While a cache is in use on a thread (an
// object of its Use class lives), the factory hands out the transform it built before
// for the same object of the same document, so every colour space and colorant naming a
// function shares one transform instead of building it again.
class PDFFunctionCache
{
public:
    PDFFunctionCache();
    ~PDFFunctionCache();
    PDFFunctionCache(const PDFFunctionCache&) = delete;
    PDFFunctionCache& operator=(const PDFFunctionCache&) = delete;
    // Functions held.
    int GetCount() const;

    class Use
    {
    public:
        explicit Use(PDFFunctionCache& cache);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        PDFFunctionCache* fPrevious;
    };

    struct Entries;
    Entries* GetEntries() { return fEntries; }

private:
    Entries* fEntries;
};

// The sample grid of a sampled function: nodeCount x outputs values scaled to 0..1, in
// the engine's grid order (last input fastest), interpolated by simplex weights.
class KvPDFLutTrafo : public KvLutTrafo
{
public:
    KvPDFLutTrafo();
    ~KvPDFLutTrafo() override;
    KvPDFLutTrafo(const KvPDFLutTrafo&) = delete;
    KvPDFLutTrafo& operator=(const KvPDFLutTrafo&) = delete;

    // Reads "BitsPerSample", "Size" and the decoded sample data. Nodes the data does not
    // reach are 0.
    void Init(const PDFObj& function, int inputs, int outputs);
    KvVector GetLutDstVector(long node) override;
    long GetNodeCount() const { return fNodeCount; }

    // Most values (nodes x outputs) a sample table may hold.
    static constexpr long long kMaxValues = 1 << 23;

private:
    double* fValues = nullptr;
    int fInputs = 0;
    int fOutputs = 0;
    long fNodeCount = 0;
};

// FunctionType 0.
class PDFFunctionType0Trafo : public PDFFunctionTrafo
{
public:
    PDFFunctionType0Trafo();
    ~PDFFunctionType0Trafo() override;
    void Init(const PDFObj& function) override;
    KvVector Transform(const KvVector& in) override;

private:
    KvPDFLutTrafo fSamples;
    KvVector fEncode;
    KvVector fDecode;
};

// FunctionType 2.
class PDFFunctionType2Trafo : public PDFFunctionTrafo
{
public:
    PDFFunctionType2Trafo();
    ~PDFFunctionType2Trafo() override;
    void Init(const PDFObj& function) override;
    KvVector Transform(const KvVector& in) override;

private:
    KvVector fC0;
    KvVector fC1;
    double fExponent = 1;
};

// FunctionType 3.
class PDFFunctionType3Trafo : public PDFFunctionTrafo
{
public:
    PDFFunctionType3Trafo();
    ~PDFFunctionType3Trafo() override;
    void Init(const PDFObj& function) override;
    KvVector Transform(const KvVector& in) override;

    // Deepest nesting of stitching functions in stitching functions.
    static constexpr int kMaxDepth = 32;

private:
    KvArray<PDFFunctionTrafo*> fFunctions;
    KvVector fBounds;
    KvVector fEncode;
    // fLowest[i]: the smallest of bounds i .. k - 1 (a bound that is no number counts as
    // above every input), so the top-down choice of the sub-function is one binary search.
    KvVector fLowest;
};

// FunctionType 4: a PostScript calculator program, parsed once and run on a stack of
// PDF values.
class PDFFunctionType4Trafo : public PDFFunctionTrafo
{
public:
    PDFFunctionType4Trafo();
    ~PDFFunctionType4Trafo() override;
    void Init(const PDFObj& function) override;
    KvVector Transform(const KvVector& in) override;

    void Execute(const PDFObj& procedure);
    void HandleOperator(char* name);
    PDFObj Pop();
    // Refuses the run at the word being run, naming it (PDF error 18).
    [[noreturn]] void Error(const KvString& what);
    void WriteStack(char* name);

    // Bounds of one run: nested procedures, steps and stack depth. Every element of a
    // procedure run is a step (skipped ones too), and copy and roll count as many steps
    // as entries they move. Beyond them the run stops with PDF error 18. The steps of
    // all runs also count against the document's budget (PDFBudget::kCalculatorSteps).
    static constexpr int kMaxDepth = 100;
    static constexpr long kMaxOperations = 100000;
    static constexpr int kMaxStack = 1000;
    // Most bytes a program's text may decode to.
    static constexpr long long kMaxProgramBytes = 1 << 20;

private:
    void Push(const PDFObj& value);
    void Execute(const PDFObj& procedure, int depth);
    void Charge(long steps);
    // Words outside the calculator's set, and objects that are no number, boolean, word
    // or procedure, are refused when the program is read.
    void CheckProgram(const PDFObj& procedure, int depth);
    // The operands of the word being run, checked for their kind.
    double PopNumber();
    int PopInteger();
    bool PopBoolean();
    PDFObj PopProcedure();

    const char* fWord = nullptr; // the word being run
    KvSmartPtr<PDFDoc> fBudget; // the document whose work budget the runs use
    PDFObj fProgram;
    KvArray<PDFObj> fStack;
    long fOperations = 0;
    int fDepth = 0;
    int fObjectNumber = 0; // of the program's stream, for messages
};

// Reads through the attached stream and turns "{" into "[" and "}" into "]".
class MapBraceStream : public KvFilter
{
public:
    MapBraceStream() = default;
    ~MapBraceStream() override;
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
};
