#pragma once

#include "KvIO/KvFileSpec.h"
#include "KvSystem/KvDate.h"

// A file handle with the dates, the size and the file/folder flag that a directory
// walk reports.
class KvFileInfo : public KvFileSpec
{
public:
    KvFileInfo();
    // The codes come from the extension, as with SetFullName.
    explicit KvFileInfo(const KvString& fullName);
    // Path and codes copied.
    explicit KvFileInfo(const KvFileSpec& fileSpec);

    const KvDate& GetCreationDate() const { return fCreationDate; }
    void SetCreationDate(const KvDate& date) { fCreationDate = date; }
    const KvDate& GetModificationDate() const { return fModificationDate; }
    void SetModificationDate(const KvDate& date) { fModificationDate = date; }
    // True for a file, false for a folder (hides KvFileSpec::IsFile on purpose).
    bool IsFile() const { return fIsFile; }
    void SetIsFile(bool isFile) { fIsFile = isFile; }
    long long GetSize() const { return fSize; }
    void SetSize(long long size) { fSize = size; }

private:
    KvDate fCreationDate;
    KvDate fModificationDate;
    bool fIsFile;
    long long fSize;
};
