#pragma once

#include "KvData/KvArray.h"

// An array stored in blocks of a fixed number of elements, so that it grows without
// moving the elements it holds. Block size 0 keeps everything in one block.
template <class T> class KvBlockArray
{
public:
    KvBlockArray() = default;
    KvBlockArray(const KvBlockArray&) = delete;
    KvBlockArray& operator=(const KvBlockArray&) = delete;
    ~KvBlockArray() { Clear(); }

    // Allowed only while no block exists; else error 1 (UndefProc).
    void SetBlockSize(int size)
    {
        if (fBlocks.GetCount() > 0) KvArrayError(1, __FILE__, __LINE__);
        fBlockSize = size < 0 ? 0 : size;
    }
    int GetBlockSize() const { return fBlockSize; }

    // Makes the storage fit n elements: new blocks are appended, surplus blocks are
    // freed from the end; the count becomes n. Blocks of another size than the block
    // size are error 1.
    void CreateNeededBlocks(int n)
    {
        if (n < 0) n = 0;
        if (fBlocks.GetCount() > 0 && fBlockSize > 0 && fBlocks[0]->GetCount() != fBlockSize)
            KvArrayError(1, __FILE__, __LINE__);
        if (fBlockSize == 0)
        {
            if (fBlocks.GetCount() == 0)
                fBlocks.AddBack(NewBlock(n));
            else
                fBlocks[0]->ReSize(n);
            fCount = n;
            return;
        }
        const int needed =
            static_cast<int>((static_cast<long long>(n) + fBlockSize - 1) / fBlockSize);
        while (fBlocks.GetCount() < needed)
            fBlocks.AddBack(NewBlock(fBlockSize));
        while (fBlocks.GetCount() > needed)
        {
            delete fBlocks.Back();
            fBlocks.RmvBack();
        }
        fCount = n;
    }

    int GetCount() const { return fCount; }
    int GetBlockCount() const { return fBlocks.GetCount(); }
    // Block of element i and the position inside it (i is not checked).
    int BlockOf(int i) const { return fBlockSize == 0 ? 0 : i / fBlockSize; }
    int PositionOf(int i) const { return i - BlockOf(i) * fBlockSize; }

    // Element i; i outside 0..count-1 is error 7 (IndexError).
    T& operator[](int i)
    {
        CheckIndex(i);
        return (*fBlocks[BlockOf(i)])[PositionOf(i)];
    }
    const T& operator[](int i) const
    {
        CheckIndex(i);
        const KvArray<T>& block = *fBlocks[BlockOf(i)];
        return block[PositionOf(i)];
    }

    // Frees all blocks; count 0.
    void Clear()
    {
        for (int b = 0; b < fBlocks.GetCount(); ++b)
            delete fBlocks[b];
        fBlocks.Clear();
        fCount = 0;
    }

private:
    static KvArray<T>* NewBlock(int n)
    {
        KvArray<T>* block = new KvArray<T>();
        block->SetGrowth(0, 0); // exact sizes
        try
        {
            block->ReSize(n);
        }
        catch (...)
        {
            delete block;
            throw;
        }
        return block;
    }
    void CheckIndex(int i) const
    {
        if (i < 0 || i >= fCount) KvArrayError(7, __FILE__, __LINE__);
    }

    int fCount = 0;
    int fBlockSize = 0;
    KvArray<KvArray<T>*> fBlocks;
};
