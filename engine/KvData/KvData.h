#pragma once

#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"

// A named text value with typed access, apart from the object name of KvObject.
// Its line form is the quoted name, " = " and the quoted value.
class KvData : public KvObject
{
public:
    KvData();
    KvData(const char* name, const char* value);

    // Match flags: bits 0 and 2 compare the text with the name, bits 1 and 3 with the
    // value; bits 4 and 5 take the text as a wildcard pattern for name and value.
    enum
    {
        kMatchName = 0x01,
        kMatchValue = 0x02,
        kMatchName2 = 0x04,
        kMatchValue2 = 0x08,
        kMatchNamePattern = 0x10,
        kMatchValuePattern = 0x20,
    };

    virtual void Set(const KvString& name, const KvString& value);
    virtual void Set(const char* name, const char* value);
    // The number the value begins with (a comma ends it).
    virtual double GetDouble() const;
    // "%f" of the number without trailing zeros.
    virtual void SetDouble(double value);
    // The integer the value begins with.
    virtual long GetLong() const;
    virtual void SetLong(long value);
    // True as soon as one of the flagged tests holds.
    virtual bool Match(const KvString& text, unsigned long flags) const;
    // QuoteString(name) + " = " + QuoteString(value).
    virtual KvString GetString() const;
    // Reads a name, "=" and a value from pos (quotes allowed); a missing "=" is
    // error 19.
    virtual void SetString(const KvString& text, long& pos);

    const KvString& GetDataName() const { return fDataName; }
    const KvString& GetValue() const { return fValue; }

private:
    KvString fDataName;
    KvString fValue;
};
