/*
 * Keeps a name and a value as text and converts numbers at each call, so no numeric copy can fall
 * out of step. GetString writes the quoted line form that SetString reads back through a
 * caller-held position.
 */
#include "KvData/KvData.h"

#include "KvCore/KvError.h"

KvData::KvData() = default;

KvData::KvData(const char* name, const char* value) : fDataName(name), fValue(value) {}

void KvData::Set(const KvString& name, const KvString& value)
{
    fDataName = name;
    fValue = value;
}

void KvData::Set(const char* name, const char* value)
{
    fDataName = name;
    fValue = value;
}

double KvData::GetDouble() const
{
    // No decimal comma here: the number ends at the first ','.
    const long comma = fValue.find(',');
    // "1,5" gives 1 here, where atof alone would accept the comma as a decimal one.
    if (comma >= 0)
        return fValue.substr(0, comma).atof();
    return fValue.atof();
}

void KvData::SetDouble(double value)
{
    KvString text;
    // 2.5 is formatted as "2.500000" and kept as "2.5"; digits beyond the sixth decimal are lost.
    fValue = text.ftoa(value, nullptr).stripTrailingZeros();
}

long KvData::GetLong() const
{
    return fValue.atol();
}

void KvData::SetLong(long value)
{
    KvString text;
    fValue = text.ltoa(value);
}

bool KvData::Match(const KvString& text, unsigned long flags) const
{
    if ((flags & (kMatchName | kMatchName2)) && text == fDataName)
        return true;
    if ((flags & (kMatchValue | kMatchValue2)) && text == fValue)
        return true;
    if ((flags & kMatchNamePattern) && StrMatch(text.c_str(), fDataName.c_str()))
        return true;
    if ((flags & kMatchValuePattern) && StrMatch(text.c_str(), fValue.c_str()))
        return true;
    // Flags of 0 end here too, matching nothing.
    return false;
}

KvString KvData::GetString() const
{
    return fDataName.QuoteString() + " = " + fValue.QuoteString();
}

void KvData::SetString(const KvString& text, long& pos)
{
    const KvString separators;
    const KvString name = text.ReadString(pos, true, separators);
    if (text.ReadString(pos, false, separators) != "=")
        throw KvError(19, nullptr, __FILE__, __LINE__);
    const KvString value = text.ReadString(pos, true, separators);
    // Assigned only after the "=" check, so error 19 leaves the old name and value in place.
    fDataName = name.UnQuoteString();
    fValue = value.UnQuoteString();
}
