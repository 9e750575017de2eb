/*
 * Builds file records that start as a file of size 0, without dates.
 */
#include "KvIO/KvFileInfo.h"

KvFileInfo::KvFileInfo() : fIsFile(true), fSize(0) {}

KvFileInfo::KvFileInfo(const KvString& fullName) : fIsFile(true), fSize(0)
{
    SetFullName(fullName);
}

KvFileInfo::KvFileInfo(const KvFileSpec& fileSpec) : KvFileSpec(fileSpec), fIsFile(true), fSize(0)
{
}
