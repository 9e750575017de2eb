/*
 * Stores report values and events as string entries in child data bases.
 */
#include "KvPDF/KvReport.h"

KvReport::KvReport() = default;
KvReport::~KvReport() = default;

void KvReport::SetValue(const KvString& key, const KvString& value)
{
    KvDataBase* values = GetDB(KvString("_Values"), true);
    KvString escaped;
    for (long i = 0; i < key.length(); ++i)
    {
        if (key[i] == '/') escaped += '\\';
        escaped += key[i];
    }
    values->SetString(escaped, value);
}

void KvReport::AddEvent(const KvString& category, const KvString& text, bool allowDuplicates)
{
    KvDataBase* events = GetDB(category, true);
    if (!allowDuplicates)
        for (int i = 0; i < events->GetCount(); ++i)
            if (events->GetIndexedValue(i) == text) return;
    long n = events->GetCount();
    // The count is only a first guess: with entries "0" and "2" it gives 2, which is taken, so the
    // text goes under "3".
    while (events->GetIndex(KvString::printf("%ld", n)) != -1)
        ++n;
    events->SetString(KvString::printf("%ld", n), text);
}
