#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"

// An unbalanced binary search tree of reference-counted nodes. Each node holds a value
// and one reference of each of its subtrees, so a whole tree goes with its root. T
// supplies the order (<) and the equality (==).
template <class T> class KvTree : public KvObject
{
public:
    explicit KvTree(const T& value) : fValue(value) {}
    KvTree(const KvTree&) = delete;
    KvTree& operator=(const KvTree&) = delete;
    // Drops the references of both subtrees. Nodes that go with them are taken apart
    // here one by one, so a deep (unbalanced) tree does not recurse once per level.
    ~KvTree() override
    {
        // The nodes below are taken down here, one list for the whole tree: they come
        // to their own destructors detached and return at once.
        if (fLeft == nullptr && fRight == nullptr) return;
        KvArray<KvTree*> pending;
        pending.AddBack(fLeft);
        pending.AddBack(fRight);
        fLeft = fRight = nullptr;
        while (pending.GetCount() > 0)
        {
            KvTree* node = pending.Back();
            pending.RmvBack();
            if (node == nullptr) continue;
            if (node->RefCount() == 1)
            {
                pending.AddBack(node->fLeft);
                pending.AddBack(node->fRight);
                node->fLeft = node->fRight = nullptr;
            }
            node->Delete();
        }
    }

    const char* GetTypeName() override { return "KvTree<T>"; }

    // Walks down from this node: unless always is set, a node equal to value is
    // returned as found; otherwise the walk goes left for a smaller value, else right,
    // and a new node is made at the first empty place and returned.
    KvTree* Insert(T& value, bool always)
    {
        KvTree* node = this;
        for (;;)
        {
            if (!always && node->fValue == value) return node;
            KvTree*& next = value < node->fValue ? node->fLeft : node->fRight;
            if (next == nullptr)
            {
                next = new KvTree(value);
                return next;
            }
            node = next;
        }
    }

    // The node equal to value, or null.
    KvTree* FindNodeFast(T& value)
    {
        KvTree* node = this;
        while (node != nullptr)
        {
            if (node->fValue == value) return node;
            node = value < node->fValue ? node->fLeft : node->fRight;
        }
        return nullptr;
    }

    // Hangs node (taking over the caller's reference) at the left or right place,
    // which must be empty; for trees ordered by something other than T's own order.
    void AttachLeft(KvTree* node) { fLeft = node; }
    void AttachRight(KvTree* node) { fRight = node; }

    KvTree* GetLeft() const { return fLeft; }
    KvTree* GetRight() const { return fRight; }
    T& GetValue() { return fValue; }
    const T& GetValue() const { return fValue; }

private:
    KvTree* fLeft = nullptr;
    KvTree* fRight = nullptr;
    T fValue;
};
