#pragma once

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"

// A list of integers read from text: blank, tab, LF or CR separated words, each read
// with KvString::atol (a word that is no number counts 0).
class KvArrayOfLong : public KvArray<long>
{
public:
    KvArrayOfLong() = default;
    explicit KvArrayOfLong(const KvString& text) { SetString(text); }
    // Clears the array and appends the number of every word of text.
    void SetString(const KvString& text);
};

// A list of reals read from text, as KvArrayOfLong with KvString::atof (a decimal
// comma is accepted).
class KvArrayOfDouble : public KvArray<double>
{
public:
    KvArrayOfDouble() = default;
    explicit KvArrayOfDouble(const KvString& text) { SetString(text); }
    void SetString(const KvString& text);
};
