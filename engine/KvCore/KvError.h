#pragma once

// The engine's exception: an error code from one fixed table, an optional message,
// the reduced name of the source file that raised it, the line and flags. Thrown and
// caught by value. Building an error (codes other than 0 and 56) traces it and
// records it as the process-wide last error.

class KvError
{
public:
    // Flag bits.
    enum
    {
        kNoTrace = 1,     // do not trace the error on the debug channel
        kNoBackTrace = 2, // do not write a back trace
    };

    // Called while an error is built (codes other than 0 and 56), before it is
    // recorded as the last error. The debug channels connect their error trace
    // here; without a hook the trace line goes to standard error.
    typedef void (*TraceHook)(const KvError& error);
    // Writes one line of diagnostic text to the error channel. The debug channels
    // connect their channel writer here; without a hook the line goes to stderr.
    typedef void (*TraceTextHook)(const char* text);

    explicit KvError(unsigned long code = 0, const char* message = nullptr,
                     const char* file = nullptr, int line = 0, int flags = 0);
    KvError(const KvError& other);
    KvError& operator=(const KvError& other);
    ~KvError();

    // Stores the five values, copying the texts (a null text clears the stored one).
    // Does not trace and does not touch the last error.
    void Set(unsigned long code, const char* message, const char* file, int line, int flags);

    unsigned long GetErr() const { return fErr; }
    // The table name of the code, or "UnknownErorr".
    const char* GetErrName() const;
    // The error as one line of text; valid as long as this error is unchanged.
    const char* what() const;

    const char* GetMessage() const { return fMessage; } // may be null
    const char* GetFile() const { return fFile; }       // reduced name, may be null
    int GetLine() const { return fLine; }
    int GetFlags() const { return fFlags; }

    static void SetTraceHook(TraceHook hook);
    static TraceHook GetTraceHook();
    static void SetTraceTextHook(TraceTextHook hook);
    static TraceTextHook GetTraceTextHook();
    // Writes text as one line on the error channel (through the text hook).
    static void TraceText(const char* text);
    // The default trace: "Error: %d \"%s\", file \"%s\", line %d" on the error
    // channel, unless flags bit 0 is set.
    static void DefaultTrace(const KvError& error);

private:
    void Format();
    void FreeTexts();

    unsigned long fErr;
    char* fMessage;
    char* fFile;
    int fLine;
    int fFlags;
    char* fWhat; // the formatted what() text, owned
};

// The table name of a code, or "UnknownErorr" for a code without a row.
const char* KvGetErrName(unsigned long code);

// The process-wide last error, guarded by a spin lock.
void KvSetLastError(const KvError& error);
KvError KvGetLastError();
