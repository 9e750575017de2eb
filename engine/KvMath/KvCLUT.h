// KvCLUT: the engine's view of an n-dimensional colour look-up grid held in memory that
// belongs to someone else (the CLUT inside an ICC LUT tag, the node buffer of a sampled
// LUT transform). Nodes follow one another without gaps, each holding GetOutDim()
// values of GetPrecision() bytes: 1 (unsigned 8-bit), 2 (unsigned 16-bit, native byte
// order) or 8 (double). Node order is row-major with the last input varying fastest,
// the order of ICC CLUTs, so such a table is addressed in place.
//
// A plain value class: its owner embeds it; it never frees the node data.
#pragma once

#include "KvData/KvArray.h"

class KvVector;

class KvCLUT
{
public:
    // No inputs, no outputs, precision 0, no data.
    KvCLUT() = default;

    int GetInDim() const { return fGridPoints.GetCount(); }
    // Resizes the grid-point array; new entries are set with SetGridPoints(i, n).
    void SetInDim(int n) { fGridPoints.ReSize(n); }
    int GetOutDim() const { return fOutputs; }
    void SetOutDim(int n) { fOutputs = n; }

    const KvArray<int>& GetGridPoints() const { return fGridPoints; }
    void SetGridPoints(const KvArray<int>& points) { fGridPoints = points; }
    // Grid points of input i; i outside 0..inputs-1 is error 7 (IndexError).
    int GetGridPoints(int i) const;
    void SetGridPoints(int i, int n);

    int GetPrecision() const { return fPrecision; }
    // Stored unchecked; only 1, 2 and 8 let the node access work.
    void SetPrecision(int p) { fPrecision = p; }

    // Points the grid at node data of lengthInBytes bytes; the caller keeps ownership
    // and keeps the data alive while the grid is used.
    void SetData(void* data, int lengthInBytes)
    {
        fData = data;
        fDataLength = lengthInBytes;
    }
    void* GetData() const { return fData; }
    int GetDataLength() const { return fDataLength; }

    // Number of nodes: the product of the grid points, 0 without inputs.
    long CalcTableSize() const;
    // Node index of per-input grid coordinates (not range-checked); coords needs one
    // entry per input (else error 7). 0 without inputs.
    int CalcIndex(const KvArray<int>& coords) const;
    // Grid coordinates of a node index into coords, which the caller sizes to the
    // number of inputs beforehand (a shorter array is error 7).
    void CalcVector(int index, KvArray<int>& coords) const;

    // Raw values of one node: bytes at precision 1, words at precision 2; a node
    // outside the table or the data is error 7, another precision error 3.
    void GetBytes(int node, KvArray<unsigned char>& out) const;
    void SetBytes(int node, const KvArray<unsigned char>& in);
    void GetWords(int node, KvArray<unsigned short>& out) const;
    void SetWords(int node, const KvArray<unsigned short>& in);

    // The node's values in 0..1 (stored / 255 or / 65535; doubles as stored) into the
    // first GetOutDim() elements of out, whose type stays. SetVector stores the first
    // GetOutDim() values, clamped to 0..1 and truncated at precision 1 and 2 (0.5 is
    // 127 or 32767), unchanged at precision 8. A node outside the table is error 7; at
    // a precision other than 1, 2 or 8 nothing is read or written.
    void GetVector(int node, KvVector& out) const;
    void SetVector(int node, const KvVector& in);

private:
    // Error 7 unless node lies in the table and all its values inside the data.
    void CheckNode(int node, int bytesPerValue, int line) const;

    int fOutputs = 0;
    KvArray<int> fGridPoints;
    int fPrecision = 0;
    void* fData = nullptr;
    int fDataLength = 0;
};
