/*
 * Builds errors that own copies of their texts, traces them, and records each twice: as a
 * process-wide last error behind a spin lock, and as plain text in a buffer of the raising thread.
 * The main constructor formats the text first, then traces, then records, and leaves out the last
 * two steps for codes 0 and 56. Copying, assigning and Set neither trace nor record, which lets
 * the recording functions copy errors without starting over. Trace lines go to an installed hook,
 * or through DefaultTrace and TraceText to standard error. Both records can be saved and later put
 * back as a pair.
 */
#include "KvCore/KvError.h"
#include "KvCore/KvThreadError.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"
#include "KvTools/KvDebug.h"

namespace
{
// Rows are found by comparing code, not by position: with 30 absent, the row at index 30 already
// holds code 31.
struct ErrorRow
{
    int code;
    const char* name;
};

// The engine's error codes; 30 and 65 have no row.
const ErrorRow gErrorTable[] = {
    {0, "NoErr"},
    {1, "UndefProc"},
    {2, "UnexpectedErr"},
    {3, "ArgErr"},
    {4, "MemFullErr"},
    {5, "BufferError"},
    {6, "BufferTooSmall"},
    {7, "IndexError"},
    {8, "EOFReached"},
    {9, "NotFound"},
    {10, "WrongDataType"},
    {11, "FileInvalidDesc"},
    {12, "FileNotOpen"},
    {13, "FileLengthFailed"},
    {14, "FileSeekFailed"},
    {15, "FilePosFailed"},
    {16, "FileReadFailed"},
    {17, "FileWriteFailed"},
    {18, "FileAccessErr"},
    {19, "FormatErr"},
    {20, "PtrInvalid"},
    {21, "StringInvalid"},
    {22, "DivZero"},
    {23, "DimMismatch"},
    {24, "SingularMatrixErr"},
    {25, "MatrixSVDErr"},
    {26, "LibraryNLoadErr"},
    {27, "CreateObjectErr"},
    {28, "IllegalMeasurementData"},
    {29, "InvalidGammaTable"},
    {31, "InvalidICCTag"},
    {32, "MissingICCTag"},
    {33, "MissingICCTagData"},
    {34, "InvalidTrafo"},
    {35, "TrafoCreationErr"},
    {36, "ICCProfileClassErr"},
    {37, "InvalidFileSpec"},
    {38, "IllegalMeasureMode"},
    {39, "MeasDeviceNotFound"},
    {40, "VideocardHasNoGammaTable"},
    {41, "VideocardHasNoGammaTable"},
    {42, "GeneralErr"},
    {43, "IOErr"},
    {44, "MathErr"},
    {45, "TrafoErr"},
    {46, "ColorErr"},
    {47, "ColorTrafoErr"},
    {48, "ICCTrafoErr"},
    {49, "NoSystemProfile"},
    {50, "SystemProfileNotSet"},
    {51, "OutOfRange"},
    {52, "SyntaxError"},
    {53, "DBError"},
    {54, "CommandNotFound"},
    {55, "ObjectNotFound"},
    {56, "Cancel"},
    {57, "WrongObjectType"},
    {58, "ResourceNotFound"},
    {59, "NoMeasurementData"},
    {60, "MeasureCommunicationError"},
    {61, "MeasureUnexpectedReply"},
    {62, "PDFError"},
    {63, "VersionErr"},
    {64, "DecodeErr"},
    {66, "MonitorNotFound"},
    {67, "ThreadError"},
    {68, "SystemError"},
    {69, "DirCreationError"},
    {70, "WrongSensorPosition"},
    {71, "MeasureFailed"},
    {72, "CustomError"},
    {73, "Timeout"},
    {74, "DeviceError"},
    {75, "FeatureMissing"},
    {76, "WarningErr"},
    {77, "ErrReadOnly"},
    {78, "FlatteningFailed"},
    {79, "SpotColorNotFound"},
    {80, "SpotColorLibNotFound"},
    {81, "KvInitializationError"},
};

const char kUnknownName[] = "UnknownErorr";

// Read once into a local before each use, so a hook cleared by another thread between the null
// test and the call cannot become a null call.
std::atomic<KvError::TraceHook> gTraceHook{nullptr};
std::atomic<KvError::TraceTextHook> gTraceTextHook{nullptr};

// The last error lives as long as the process; it is never destroyed, so errors
// raised while other statics are torn down still find it.
int gLastErrorLockVariable = 0;
// The comma expression runs the registration during static initialization; the stored true only
// gives it a variable to initialize.
const bool gLastErrorLockKnown =
    (KvRegisterForkSpinLock(&gLastErrorLockVariable, kKvForkRankLastError), true);
KvError& LastError()
{
    // The default error has code 0, so its constructor returns before KvSetLastError. Otherwise it
    // would re-enter this initialization.
    static KvError* gLastError = new KvError();
    return *gLastError;
}
const bool kLastErrorBeforeFork = KvRegisterForkStatic([] { (void)LastError(); });

// Returns a new[] copy that the caller must delete[], or null for null, so a missing text stays
// distinct from an empty one.
char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool IsVowel(char c)
{
    switch (c)
    {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
        return true;
    default:
        return false;
    }
}

// The file name of a source path without its folders; a leading "kv" (any case)
// is dropped when the third character is not a vowel (KvString.cpp -> String.cpp,
// KvObject.cpp stays).
const char* ReduceFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    // The tests short-circuit, so a name shorter than two characters is not read past its
    // terminator. KvFormat.cpp becomes Format.cpp, while KvError.cpp stays because E is a vowel.
    if ((name[0] == 'k' || name[0] == 'K') && (name[1] == 'v' || name[1] == 'V') &&
        !IsVowel(name[2]))
        name += 2;
    return name;
}

// These two codes are neither traced nor recorded, so a cancel leaves the previous last error in
// place.
bool IsSilent(unsigned long code)
{
    return code == 0 || code == 56;
}
} // namespace

// The result points to static text and must not be freed. Code 30, for example, falls through to
// the unknown name.
const char* KvGetErrName(unsigned long code)
{
    for (const ErrorRow& row : gErrorTable)
        if (static_cast<unsigned long>(row.code) == code) return row.name;
    return kUnknownName;
}

KvError::KvError(unsigned long code, const char* message, const char* file, int line, int flags)
    : fErr(code), fMessage(CopyText(message)), fFile(CopyText(ReduceFileName(file))), fLine(line),
      fFlags(flags), fWhat(nullptr)
{
    // Must come before the trace and the records, since a hook may call what() and
    // KvSetThreadError copies its text.
    Format();
    if (IsSilent(code)) return;
    TraceHook hook = gTraceHook.load();
    try
    {
        if (hook != nullptr)
            hook(*this);
        else
            DefaultTrace(*this);
    }
    catch (...)
    {
        // A failing trace must not replace the error being built.
    }
    // Recording comes after tracing, so if a hook raises an error of its own, this outer error
    // still ends up as the last one.
    KvSetLastError(*this);
    KvSetThreadError(*this);
}

KvError::KvError(const KvError& other)
    : fErr(other.fErr), fMessage(CopyText(other.fMessage)), fFile(CopyText(other.fFile)),
      fLine(other.fLine), fFlags(other.fFlags), fWhat(CopyText(other.fWhat))
{
}

KvError& KvError::operator=(const KvError& other)
{
    if (this != &other)
    {
        // All three copies are made before anything is freed, so an allocation that throws leaves
        // this error as it was.
        char* message = CopyText(other.fMessage);
        char* file = CopyText(other.fFile);
        char* what = CopyText(other.fWhat);
        FreeTexts();
        fErr = other.fErr;
        fMessage = message;
        fFile = file;
        fLine = other.fLine;
        fFlags = other.fFlags;
        fWhat = what;
    }
    return *this;
}

KvError::~KvError()
{
    FreeTexts();
}

void KvError::FreeTexts()
{
    delete[] fMessage;
    delete[] fFile;
    delete[] fWhat;
    // The pointers are cleared so that a later FreeTexts, or the delete in Format, does not free
    // them twice.
    fMessage = fFile = fWhat = nullptr;
}

void KvError::Set(unsigned long code, const char* message, const char* file, int line, int flags)
{
    // Copy first: the new texts may be this error's own.
    char* newMessage = CopyText(message);
    char* newFile = CopyText(file);
    FreeTexts();
    fErr = code;
    fMessage = newMessage;
    fFile = newFile;
    fLine = line;
    fFlags = flags;
    // The text is rebuilt from the new values; a pointer obtained earlier from what() is no longer
    // valid.
    Format();
}

const char* KvError::GetErrName() const
{
    return KvGetErrName(fErr);
}

const char* KvError::what() const
{
    return fWhat != nullptr ? fWhat : "No Error";
}

// Formats the what() text once, so that what() itself only reads and any number of
// threads may call it at once.
void KvError::Format()
{
    delete[] fWhat;
    fWhat = nullptr;
    // Code 0 reads as no error even when a message was given.
    if (fErr == 0)
    {
        fWhat = CopyText("No Error");
        return;
    }
    // Only a null message is replaced by the table name. An empty one is kept and yields the bare
    // code, as in "Error=3", without the line number.
    const char* text = fMessage != nullptr ? fMessage : GetErrName();
    long code = static_cast<long>(fErr);
    size_t size = 50;
    if (*text != 0) size += std::strlen(text) + (fFile != nullptr ? std::strlen(fFile) : 0);
    fWhat = new char[size];
    if (*text == 0)
        std::snprintf(fWhat, size - 2, "Error=%ld", code);
    else if (fLine <= 0)
        std::snprintf(fWhat, size - 2, "Error=%ld (%s)", code, text);
    else
        std::snprintf(fWhat, size - 2, "Error=%ld (%s, %d)", code, text, fLine);
}

void KvError::SetTraceHook(TraceHook hook)
{
    gTraceHook.store(hook);
}
KvError::TraceHook KvError::GetTraceHook()
{
    return gTraceHook.load();
}
void KvError::SetTraceTextHook(TraceTextHook hook)
{
    gTraceTextHook.store(hook);
}
KvError::TraceTextHook KvError::GetTraceTextHook()
{
    return gTraceTextHook.load();
}

void KvError::TraceText(const char* text)
{
    if (text == nullptr) text = "";
    TraceTextHook hook = gTraceTextHook.load();
    // A hook receives the text unchanged, without an added line feed.
    if (hook != nullptr)
    {
        hook(text);
        return;
    }
    // One line on standard error, written with a single call so that lines of
    // different threads do not interleave.
    size_t n = std::strlen(text);
    bool addLineFeed = n == 0 || text[n - 1] != '\n';
    char stackLine[512];
    // Texts of up to 510 characters use the stack buffer, longer ones the heap. No terminator is
    // written, because the length is passed along with the line.
    char* line = n + 2 <= sizeof(stackLine) ? stackLine : new char[n + 2];
    std::memcpy(line, text, n);
    if (addLineFeed) line[n++] = '\n';
    // Kept back while this thread holds a lock a fork takes (KvSystem/KvForkLocks.h).
    if (KvForkLocksHeld() > 0)
        KvDebugKeepLine(line, static_cast<long>(n));
    else
        std::fwrite(line, 1, n, stderr);
    if (line != stackLine) delete[] line;
}

void KvError::DefaultTrace(const KvError& error)
{
    // The flag is tested here and not in the constructor, so an installed hook also receives
    // errors marked kNoTrace and has to check the flag itself.
    if (error.fFlags & kNoTrace) return;
    const char* message = error.fMessage != nullptr ? error.fMessage : "";
    const char* file = error.fFile != nullptr ? error.fFile : "";
    // The first call only measures. Its result leaves out the terminator, hence the + 1 below, and
    // both format strings must stay identical or the line would be cut.
    int needed = std::snprintf(nullptr, 0, "Error: %d \"%s\", file \"%s\", line %d",
                               static_cast<int>(error.fErr), message, file, error.fLine);
    if (needed < 0) return;
    char* line = new char[static_cast<size_t>(needed) + 1];
    std::snprintf(line, static_cast<size_t>(needed) + 1, "Error: %d \"%s\", file \"%s\", line %d",
                  static_cast<int>(error.fErr), message, file, error.fLine);
    TraceText(line);
    delete[] line;
}

void KvSetLastError(const KvError& error)
{
    const KvForkSpinLock lock(&gLastErrorLockVariable, true);
    // The assignment replaces several owned texts, so a reader without the lock could copy one
    // that is being freed.
    LastError() = error;
}

KvError KvGetLastError()
{
    const KvForkSpinLock lock(&gLastErrorLockVariable, true);
    // The returned copy is complete before the lock is released, so the caller owns its texts and
    // needs no lock to read them.
    return KvError(LastError());
}

namespace
{
// Plain bytes: nothing to build or destroy per thread.
constexpr size_t kThreadErrorRoom = 4096;
// Starts out zeroed, which KvThreadErrorText reports as "No Error". Being thread-local, it needs
// no lock.
thread_local char tThreadError[kThreadErrorRoom] = {};
} // namespace

void KvSetThreadError(const KvError& error) noexcept
{
    const char* text = error.what();
    const size_t n = std::strlen(text);
    // A text of up to 4095 characters fits with its terminator. A longer one is replaced by its
    // code alone instead of being cut in the middle.
    if (n < kThreadErrorRoom)
        std::memcpy(tThreadError, text, n + 1);
    else
        std::snprintf(tThreadError, kThreadErrorRoom, "Error=%ld", static_cast<long>(error.GetErr()));
}

// The pointer refers to the calling thread's buffer, and its text changes with the next error
// recorded on that thread.
const char* KvThreadErrorText() noexcept
{
    return tThreadError[0] != 0 ? tThreadError : "No Error";
}

// Takes copies of both records. Copying an error does not record it, so saving leaves the records
// as they are.
KvKeptErrors::KvKeptErrors() : fLast(new KvError(KvGetLastError())), fThread(nullptr)
{
    const char* text = KvThreadErrorText();
    const size_t n = std::strlen(text);
    fThread = new char[n + 1];
    std::memcpy(fThread, text, n + 1);
}

// Only frees the copies; the records return to their saved state through Restore alone.
KvKeptErrors::~KvKeptErrors()
{
    delete fLast;
    delete[] fThread;
}

void KvKeptErrors::Restore() const noexcept
{
    {
        const KvForkSpinLock lock(&gLastErrorLockVariable, true);
        // The last error is put back only while its text equals this thread's, which suggests that
        // this thread recorded it. A different error from another thread is left standing. The
        // comparison has to come before the thread buffer is overwritten below.
        if (std::strcmp(LastError().what(), KvThreadErrorText()) == 0) LastError() = *fLast;
    }
    const size_t n = std::strlen(fThread);
    std::memcpy(tThreadError, fThread, std::min(n + 1, kThreadErrorRoom));
    tThreadError[kThreadErrorRoom - 1] = 0;
}
