#pragma once

#include <cstdio>

#include "KvData/KvArray.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvStream.h"

// The engine's file stream over one file named by a KvFileSpec. The file is opened
// lazily by the first operation that needs it, in the access mode given at
// construction: reads open modes 1 and 3, writes modes 2 and 3, positioning and the
// length any mode but 0. After Close the stream no longer opens by itself.
class KvFile : public KvStream
{
    KV_DECLARE_CAST(KvFile, KvStream)

    KvFile();
    // Copies the file handle; opens nothing.
    KvFile(const KvFileSpec& fileSpec, eKvFileAccess access);
    KvFile(const KvFile&) = delete;
    KvFile& operator=(const KvFile&) = delete;
    // Closes the handle; a failure to flush is not reported here (call Close first).
    ~KvFile() override;

    // A null dst is error 3 (ArgErr); no open file is error 12 (FileNotOpen). A short
    // read at the end of the file is no error; a failing read is error 16
    // (FileReadFailed).
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    // A null src is error 3; no open file is error 12; fewer bytes written than asked
    // is error 17 (FileWriteFailed).
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    // Modes 0 (from the start), 1 (back from the end), 2 (relative); another mode is
    // error 3; a failing seek is error 14 (FileSeekFailed).
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    // A failing query is error 15 (FilePosFailed).
    long long GetPosition() override;
    bool IsPositionable() override { return true; }
    // "KvFile", a tab and the full path.
    KvString GetName() const override;

    // Replaces full name, type and creator of the held file handle (an open file stays open).
    virtual void SetSpec(const KvFileSpec& fileSpec);
    virtual KvFileSpec GetSpec() const;
    // Nothing when a file is open. Otherwise opens it; on success, and on a failure
    // without throwOnFailure, the access mode is kept. A failure with throwOnFailure
    // is error 12 naming the file and the system error number; the mode stays. The
    // second argument has no effect.
    virtual void Open(eKvFileAccess access, bool unused = false, bool throwOnFailure = true);
    // Closes the file; access becomes 0. When data written through the stream cannot
    // be flushed to the file (a full disk), error 17 (FileWriteFailed) after closing.
    virtual void Close();
    // The file's length; a failing seek is error 13 (FileLengthFailed).
    virtual long long Length();
    virtual bool IsOpen() const { return fHandle != nullptr; }
    // Up to count bytes from the position (count 0: all that remain).
    virtual KvString ReadKvString(unsigned long count);
    virtual KvArray<char> ReadData(unsigned long count);
    // The string's bytes, without terminator.
    virtual void WriteString(const KvString& text);

private:
    void LazyOpen(bool forRead, bool forWrite);
    void RequireHandle() const;
    unsigned long RemainingCount(unsigned long count);
    // Repositions between a read and a write, as the C library asks of update streams.
    void SwitchDirection(int direction);

    FILE* fHandle;
    KvFileSpec fSpec;
    eKvFileAccess fAccess;
    int fLastDirection; // 0 none, 1 read, 2 write
};

// The kind of a named file: the file handle's own kind when not 0; else 0 for a missing
// file; else the kind found from the file's first bytes.
KvFileType KvFileSpecToFileType(const KvFileSpec& fileSpec);
