// Progress of a loop over the patches of a chart, shared by the measurement-data tools.
#pragma once

#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

// Reports 0 at the start, i / (n - 1) for step i when more than 200 ms have passed since
// the last report, and 1 at the end; a null progress reports nothing.
class KvPatchProgress
{
public:
    explicit KvPatchProgress(KvProgress* progress) : fProgress(progress)
    {
        if (fProgress == nullptr) return;
        fProgress->DoProgress(0.0);
        fLast = KvSystem::TickCount();
    }
    void Step(int i, int n)
    {
        if (fProgress == nullptr || KvSystem::TickCountSince(fLast) <= 200) return;
        fProgress->DoProgress(n > 1 ? static_cast<double>(i) / (n - 1) : 1.0);
        fLast = KvSystem::TickCount();
    }
    void Done()
    {
        if (fProgress != nullptr) fProgress->DoProgress(1.0);
    }

private:
    KvProgress* fProgress;
    unsigned long fLast = 0;
};
