// Keeps what the program reads as the engine's last error across an engine call made only
// to check data (a scratch profiler's calculation at a drop): the engine records the
// check's own failure as its process-wide last error, and without this the program would
// tell the user that text instead of the user's last real failure.
#pragma once

#include <QString>

class EngineErrorKeeper
{
public:
    // Notes the last error as the program reads it now.
    EngineErrorKeeper();
    // Whatever the check left as the engine's last error reads, for the program, as the
    // error noted at construction, until the engine records another.
    ~EngineErrorKeeper();
    // The check's failure is told to the user as the reason for refusing the files: it is
    // a failure of the user's and stays the last error.
    void keepCheckError() { keepCheckError_ = true; }
    EngineErrorKeeper(const EngineErrorKeeper&) = delete;
    EngineErrorKeeper& operator=(const EngineErrorKeeper&) = delete;

private:
    QString recordedBefore_;
    QString hiddenBefore_;
    QString shownBefore_;
    bool keepCheckError_ = false;
};
