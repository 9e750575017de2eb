// The LUT tags of ICC profiles: KvICCLutTag for the version 2 element types 'mft1'
// (8-bit) and 'mft2' (16-bit) -- matrix, input tables, CLUT, output tables -- and
// KvICC4LutTag for the version 4 types 'mAB ' and 'mBA ' with their optional curve sets,
// matrix and CLUT addressed by offsets.
//
// The data of a tag read from a file is outside input: every access first checks the
// layout the header promises against the data length (error 31, InvalidICCTag).
#pragma once

#include "KvColor/ICC/KvICCTag.h"
#include "KvData/KvArray.h"
#include "KvMath/KvCLUT.h"

class KvVector;
class KvMatrixData;
class KvTrafo;
class KvTrafoList;
class KvProgress;
class KvICCProfileBasic;
class KvICCLutLinTrafo;
class KvICCLutMatrixTrafo;
class KvICCLutLutTrafo;
class KvICCLinTrafo;
class KvICC4LutLutTrafo;
class KvICC4LutMatrixTrafo;

class KvICCLutTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCLutTag, KvICCTag)

    // A tag of the type ('mft1' or 'mft2') and signature without data.
    explicit KvICCLutTag(icTagTypeSignature type = 'mft2', icTagSignature sig = 'A2B0');
    ~KvICCLutTag() override;

    // Sizes; 0 for another type or a tag without (enough) data.
    int GetInDim();
    int GetOutDim();
    int GetGridSize();
    int GetInLutLen();
    int GetOutLutLen();

    // Source and destination colour type of the tag within a profile: for 'A2B0',
    // 'A2B1' and 'A2B2' the data colour space and the PCS, the other way round for every
    // other signature; 0 without a profile.
    unsigned long GetSrcType(const KvICCProfileBasic* profile) const;
    unsigned long GetDstType(const KvICCProfileBasic* profile) const;

    // Refuses, before any work, a table the tag cannot hold: channel counts outside
    // 0..255 or a grid outside 2..255 (error 3), more than 2^26 CLUT values (error 4).
    static void CheckLutShape(int in, int out, int grid);
    // New zeroed data of type 'mft1' / 'mft2' (CheckLutShape first).
    void NewLut8Data(int in, int out, int grid);
    void NewLut16Data(int in, int out, int inEntries, int outEntries, int grid);
    // Identity tables, identity CLUT (grid vector cut or padded to the outputs) and the
    // unit matrix. identityGrid false leaves the CLUT to the FillLutLut that follows.
    void InitLut(unsigned long srcType, unsigned long dstType, bool identityGrid = true);

    void FillInLut(KvTrafo* curves, unsigned long srcType, unsigned long dstType);
    void FillOutLut(KvTrafo* curves, unsigned long srcType, unsigned long dstType);
    // Every node's grid vector through core (null: error 34); progress at most every
    // 200 ms and 1.0 at the end.
    void FillLutLut(KvTrafo* core, KvProgress* progress);
    // True while FillLutLut fills this tag's CLUT (a transform reading the same CLUT
    // then runs on the filling thread alone, as the nodes change under it).
    bool IsFilling() const { return fFilling; }
    // 3 x 3 (else error 23), stored as s15Fixed16; no data: error 20.
    void FillMatrix(const KvMatrixData& m);

    // Encode 0..1 values into the tables (with the Lab factors of the L* and a*/b*
    // encodings) and the CLUT; a vector of the wrong size is error 23.
    void SetInVector(int entry, const KvVector& v, unsigned long srcType, unsigned long dstType);
    void SetOutVector(int entry, const KvVector& v, unsigned long srcType, unsigned long dstType);
    void SetLutVector(long node, const KvVector& v);
    // The node's outputs in 0..1 typed 'nm\0\0'; empty for another type.
    KvVector GetLutVector(long node);
    // The CLUT as stored (big-endian words or bytes, nodes one after another), checked
    // as GetLutVector checks it: null for another type; out, nodes and bytes per value
    // are set with it.
    const unsigned char* GetLutValues(int& out, long& nodes, int& bytes);
    // Checks the layout of the data as they are now (errors as GetLutVector) and keeps
    // it: later checks that find the same type, size and header take it as it is, so
    // that readers per colour do not work it out again. Data changed since are checked
    // in full.
    void KeepLayout();

    // Raw access, one value per channel; write true stores. Wrong type: error 31;
    // index out of range: error 7.
    void GetSetInBytes(int entry, unsigned char* values, bool write);
    void GetSetInWords(int entry, unsigned short* values, bool write);
    void GetSetOutBytes(int entry, unsigned char* values, bool write);
    void GetSetOutWords(int entry, unsigned short* values, bool write);
    void GetSetLutBytes(int node, unsigned char* values, bool write);
    void GetSetLutWords(int node, unsigned short* values, bool write);

    // Raw 3 x 3 matrix as s15Fixed16, row by row.
    void GetFixedMatrix(long out[9]);

    // Transforms over the parts (new objects, the caller's); the table transforms and
    // the matrix are null when they are identities.
    KvICCLutLinTrafo* GetLutInputTrafo(unsigned long srcType);
    KvICCLutLinTrafo* GetLutOutputTrafo(unsigned long dstType);
    KvICCLutMatrixTrafo* GetLutMatrixTrafo();
    KvICCLutLutTrafo* GetLutLutTrafo(int method);

    void SwapData() override;
    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;
    KvString GetInfo() override;

private:
    struct Layout
    {
        int in, out, grid, inLen, outLen;
        long nodes;
        unsigned long inAt, clutAt, outAt; // byte offsets in the data
        int bytes;                         // 1 or 2 per value
    };
    // The parts MoveEntry reaches: the input tables, the CLUT, the output tables.
    enum
    {
        kInputPart,
        kClutPart,
        kOutputPart
    };
    // Raw access of the GetSet operations: entry index of every table of the part, or
    // CLUT node index; bytes (T unsigned char) for 'mft1', words for 'mft2'.
    template <class T> void MoveEntry(int part, int index, T* values, bool write);
    // SetInVector and SetOutVector: the values encoded with the part's Lab factors.
    void SetTableVector(int part, int entry, const KvVector& v, unsigned long srcType,
                        unsigned long dstType);
    bool IsLut8() const { return GetType() == 'mft1'; }
    bool IsLut16() const { return GetType() == 'mft2'; }
    // The checked layout of the data in host order; error 31 for another type, no
    // data or data shorter than the layout.
    unsigned char* CheckedData(Layout& layout);
    static double InFactor(bool lut8, int channel, unsigned long srcType, unsigned long dstType);
    static double OutFactor(bool lut8, int channel, unsigned long srcType, unsigned long dstType);

    // The layout KeepLayout checked, with the data size it was checked against.
    Layout fKept{};
    unsigned long fKeptSize = 0;
    icTagTypeSignature fKeptType = 0;
    // Set once the layout is kept; readers on several threads look at the layout only
    // behind it, and a layout kept again unchanged is not written again.
    std::atomic<bool> fKeptValid{false};
    bool fFilling = false;
};

class KvICC4LutTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICC4LutTag, KvICCTag)

    enum
    {
        kACurves = 0,
        kBCurves = 1,
        kMCurves = 2,
        kMatrix = 3,
        kCLUT = 4,
    };

    explicit KvICC4LutTag(icTagTypeSignature type = 'mAB ', icTagSignature sig = 'A2B0');
    ~KvICC4LutTag() override;

    int GetInDim();
    int GetOutDim();

    // Offset of an element from the start of the tag element (0: absent or a kind
    // outside 0..4) and the element's place in the data (null when absent).
    int GetElementOffset(int kind);
    unsigned char* GetDataPtr(int kind);
    bool HasACurves() { return GetElementOffset(kACurves) != 0; }
    bool HasBCurves() { return GetElementOffset(kBCurves) != 0; }
    bool HasMCurves() { return GetElementOffset(kMCurves) != 0; }
    bool HasCLUT() { return GetElementOffset(kCLUT) != 0; }
    bool HasMatrix() { return GetElementOffset(kMatrix) != 0; }

    // count curve elements from at (inside this tag's data) as new 'curv' / 'para'
    // tags in file order; the caller releases them. An element reaching beyond the
    // data is error 31; a curve that gives none a transform can use (KvICCCurveFault)
    // is error 10, naming this tag and the curve (kind: the curve set the message names,
    // -1 none).
    void ReadCurveTags(unsigned char* at, int count, KvArray<KvICCTag*>& curves, int kind = -1);
    // A view of the CLUT element (empty without one); valid while the data is neither
    // replaced nor swapped.
    KvCLUT GetCLUT();
    // Twelve s15Fixed16 values: 3 x 3 row by row, then the three offsets; identity and
    // zero offsets without a matrix element.
    KvArray<long> GetMatrix();

    // New transforms (the caller's); null when the element is absent.
    KvICCLinTrafo* NewCurveTrafo(int kind);
    KvICC4LutLutTrafo* NewLutTrafo(int method);
    KvICC4LutMatrixTrafo* NewMatrixTrafo();
    // Appends the transforms of the present elements in processing order.
    void AddTrafos(KvTrafoList* list, int method);
    // Checks the table as AddTrafos reads it, without building a transform: what gives
    // no transform (an element's offset inside the 32-byte head or past the data, a set
    // of elements the table may not hold, a CLUT of fewer than 2 grid points in an input,
    // a curve of no use) is error 10 naming the tag and the fault; the data's other
    // faults are 31.
    void CheckUsable();
    // Renames the device channels (the inputs of an 'mAB ' table, the outputs of an
    // 'mBA ' table): new channel k is old channel from[k]. The device-side curves, the
    // grid points of each input and the nodes move as stored, so the table reads exactly
    // as before through the new order. from must name every device channel once, and the
    // table must reach its device channels through a CLUT: otherwise error 3 and the data
    // stay as they were.
    void MoveDeviceChannels(const KvArray<int>& from);

    void SwapData() override;
    void Dump(KvXStream& out) override;

private:
    struct Layout
    {
        int in, out;
        unsigned long offsets[5]; // by kind
        int clutPrecision;
        long clutNodes;
        int grid[16];
    };
    bool IsAToB() const { return GetType() == 'mAB '; }
    // Error 10: "'A2B0': an 'mAB ' table <fault>".
    [[noreturn]] void Unusable(const KvString& fault, int line);
    // The elements a table may hold together: B curves always; M curves with a matrix;
    // A curves with a CLUT. Another set is error 10.
    void CheckElements(const Layout& layout);
    // Checks the data in its present order (swapped: the numbers read reversed) and
    // fills the layout; error 31 for anything outside the data.
    void CheckLayout(const unsigned char* p, unsigned long size, bool swapped, Layout& layout);
    unsigned char* CheckedData(Layout& layout);
    int CurveCount(int kind, const Layout& layout) const;
};
