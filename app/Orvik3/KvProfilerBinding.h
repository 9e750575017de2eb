// The program's binding to the colour engine: one global pointer per engine function the
// program uses, resolved by name from the engine library at start-up. Each pointer has
// the exact type of the engine's exported function (declared in the engine's public C
// header), so a call through it is a call of that function.
#pragma once

#include "KvKaleidon.h"

class QLibrary;
class QString;

// The engine library; null until the first initProfiler call, never unloaded.
extern QLibrary* appLibrary;

extern decltype(&::KvNewFileSpecRef) KvNewFileSpecRef_f;
extern decltype(&::KvFreeFileSpecRef) KvFreeFileSpecRef_f;
extern decltype(&::KvName2FileSpec) KvName2FileSpec_f;
extern decltype(&::KvFileSpec2FullName) KvFileSpec2FullName_f;
extern decltype(&::KvNewKvProfilerRef) KvNewKvProfilerRef_f;
extern decltype(&::KvFreeKvProfilerRef) KvFreeKvProfilerRef_f;
extern decltype(&::KvSaveProfile) KvSaveProfile_f;
extern decltype(&::KvSetProfilerOption) KvSetProfilerOption_f;
extern decltype(&::KvGetProfilerOption) KvGetProfilerOption_f;
extern decltype(&::KvInitVectorDataSet) KvInitVectorDataSet_f;
extern decltype(&::KvSetProfilerData) KvSetProfilerData_f;
extern decltype(&::KvDoTrafo) KvDoTrafo_f;
extern decltype(&::KvGetProfilerSeparation) KvGetProfilerSeparation_f;
extern decltype(&::KvGetICCProfileTrafo) KvGetICCProfileTrafo_f;
extern decltype(&::KvNewKvTrafoRef) KvNewKvTrafoRef_f;
extern decltype(&::KvFreeKvTrafoRef) KvFreeKvTrafoRef_f;
extern decltype(&::KvGetTrafoSrcType) KvGetTrafoSrcType_f;
extern decltype(&::KvGetTrafoDstType) KvGetTrafoDstType_f;
extern decltype(&::KvNewICCProfileRef) KvNewICCProfileRef_f;
extern decltype(&::KvFreeICCProfileRef) KvFreeICCProfileRef_f;
extern decltype(&::KvReadProfile) KvReadProfile_f;
// Resolved besides the 21 and not required: without it (an older engine) the dialog tells
// less of what it read.
extern decltype(&::KvCorrectionGetCxFReading) KvCorrectionGetCxFReading_f;

// The engine's own words for the failure of a call that returned code, read on the thread
// that made the call: the message of the error that ended this thread's last failed call
// (what its check found, and where; the engine's "ThreadError" information), never another
// thread's. On the window's thread, without such words of that code, the program's last
// error (the engine's process-wide "Error", with what a data check hid). Empty when the
// engine is not loaded, or no error of that code with a message is found.
QString engineErrorMessage(long code);

// The message of this thread's last engine error when it is of that code, whether or not
// the call that raised it failed: a call that succeeds may leave a warning there (the CxF
// reader's 76, objects left out of the chart). Empty otherwise, and without the engine.
QString threadEngineMessage(long code);

// Whether the profiler takes a lamp ("name # 36 values") as a light: the engine's own check
// of the "DstIllumination" option, asked of a scratch profiler. True without the engine.
// On the window's thread the engine's last error stays the user's when the lamp is taken.
// refusal, when the lamp is refused, gets the engine's words for it.
bool lampIsLight(const QString& value, QString* refusal = nullptr);

// Loads the engine library at path (8-bit text, without the platform's file-name suffix)
// and resolves the 21 functions in a fixed order; a missing symbol leaves its pointer
// null and resolving goes on. True only when every one of the 21 is set (the optional
// pointer after them may stay null). A second call after a
// successful one returns true at once, without loading again.
bool initProfiler(const char* path);
