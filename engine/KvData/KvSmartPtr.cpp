#include "KvData/KvSmartPtr.h"

#include "KvCore/KvError.h"

void KvSmartPtrReportDead(const char* file, int line) noexcept
{
    // Building the error traces it on the error channel and records it as the last
    // error, as a thrown error would; a destructor must not throw it.
    try
    {
        KvError error(20, "Smart pointer holds an already released object", file, line, 0);
    }
    catch (...)
    {
    }
}

void KvSmartPtrNullError(const char* file, int line)
{
    throw KvError(20, nullptr, file, line, 0);
}
