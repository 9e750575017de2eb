// A small report: values under "_Values", one entry per key, and events by category,
// each category a child data base whose entries "0", "1", ... hold the event texts.
#pragma once

#include "KvData/KvDataBase.h"

class KvReport : public KvDataBase
{
public:
    KvReport();
    ~KvReport() override;

    // Sets "_Values/<key>", every "/" of the key escaped so that it names one entry.
    void SetValue(const KvString& key, const KvString& value);
    // Adds the text under the next free number of the category; without
    // allowDuplicates a text the category already holds is not added again.
    void AddEvent(const KvString& category, const KvString& text, bool allowDuplicates);
};
