// An object a test made itself, handed to the C interface as a live handle of a kind for
// the life of this guard (the interface refuses any address it did not hand out).
#pragma once

#include "Kaleidon/CInterface/KvCInterface.h"

class LiveHandle
{
public:
    LiveHandle(const void* object, KvHandleKind kind) : fObject(object), fKind(kind)
    {
        KvAddHandle(fObject, fKind);
    }
    ~LiveHandle() { KvRemoveHandle(fObject, fKind); }
    LiveHandle(const LiveHandle&) = delete;
    LiveHandle& operator=(const LiveHandle&) = delete;

private:
    const void* fObject;
    KvHandleKind fKind;
};
