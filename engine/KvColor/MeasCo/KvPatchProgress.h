// Progress of a loop over the patches of a chart, shared by the measurement-data tools.
#pragma once

#include "KvTools/KvProgress.h"

// Reports 0 at the start, the fixed points of a KvLoopProgress over steps 1..n-1 as
// step i is reached (i / (n - 1) at most 100 times), and 1 at the end; a null progress
// reports nothing.
class KvPatchProgress
{
public:
    explicit KvPatchProgress(KvProgress* progress) : fProgress(progress)
    {
        if (fProgress != nullptr) fProgress->DoProgress(0.0);
    }
    void Step(int i, int n)
    {
        if (fProgress == nullptr) return;
        if (fCount != n)
        {
            fLoop = KvLoopProgress(fProgress, n - 1);
            fCount = n;
        }
        fLoop.Reached(i);
    }
    void Done()
    {
        if (fProgress != nullptr) fProgress->DoProgress(1.0);
    }

private:
    KvProgress* fProgress;
    KvLoopProgress fLoop{nullptr, 0};
    int fCount = -1;
};
