// Ordered ink-name lists with an optional colour type, and the rule by which ink names
// are compared everywhere in the engine.
#pragma once

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"

// Ink names match when they are equal after dropping trailing blanks, tabs, line ends
// and NUL bytes, with ASCII case ignored and a blank equal to an underscore. With
// wildcard, names that do not match so are compared once more as a pattern: b (with
// '*' and '?') against a, both lowered and with underscores read as blanks.
bool KvSpotColorNamesMatch(const KvString& a, const KvString& b, bool wildcard);

// An ordered list of ink names. The stored colour type is 0 unless a preset set it;
// every change of the names resets it, except Clear.
class InkColorSpace
{
public:
    InkColorSpace() = default;
    explicit InkColorSpace(const KvString& name);
    InkColorSpace(const KvString& a, const KvString& b, const KvString& c);
    InkColorSpace(const KvString& a, const KvString& b, const KvString& c, const KvString& d);
    explicit InkColorSpace(const KvArray<KvString>& names);

    // "Cyan", "Magenta", "Yellow", "Black" of type 'CMYK'.
    static InkColorSpace CMYK();
    // "RGB_R", "RGB_G", "RGB_B" of type 'RGB '.
    static InkColorSpace RGB();

    // Removes all names; the stored type stays.
    void Clear() { fInks.Clear(); }
    // The stored type; else 'CMYK' or 'RGB ' when the list equals that preset; else the
    // multi-colour space of the ink count (0 without inks).
    unsigned long GetType() const;
    // Same count, no two different stored types, and every name matching the name at
    // the same index.
    bool Equal(const InkColorSpace& other) const;

    int GetDim() const { return fInks.GetCount(); }
    // Error 7 for an index out of range.
    KvString GetInkName(int index) const;
    void AddInk(const KvString& name);
    // -1 does nothing; any other index out of range is error 7.
    void RemoveInk(int index);
    bool HasInk(const KvString& name) const { return FindInk(name, false) != -1; }
    // Index of the first (or, fromEnd, the last) matching ink; -1 when none.
    int FindInk(const KvString& name, bool fromEnd) const;
    // Appends each ink of other that is not here yet; every ink of other when either
    // flag is set.
    void Merge(const InkColorSpace& other, bool appendAll = false, bool appendAll2 = false);
    // Removes, for each ink of other, the first matching ink here.
    void Remove(const InkColorSpace& other);
    // Keeps only the inks that other has.
    void Intersect(const InkColorSpace& other);
    // Every ink of other is found here (an empty other always is).
    bool Contains(const InkColorSpace& other) const;
    const KvArray<KvString>& GetInkNames() const { return fInks; }
    void SetInkNames(const KvArray<KvString>& names);

private:
    unsigned long fType = 0;
    KvArray<KvString> fInks;
};
