/*
 * Keeps an ordered list of ink names plus a cached colour type, and decides when two names mean
 * the same ink. Pairwise comparison reads the characters in place, while the bulk list operations
 * turn names into normalised keys and look them up in sets; both must follow the same folding
 * rule, or the list methods would disagree with each other. The stored type is set by the two
 * presets alone and goes back to 0 when names are added, removed or replaced here, after which it
 * is worked out from the names on request.
 */
#include "KvColor/MeasCo/InkColorSpace.h"

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"

#include <string>
#include <set>

namespace
{
// Counts back from the end, so blanks inside a name stay. A name of nothing but blanks gives 0 and
// therefore matches an empty one.
long EffectiveLength(const KvString& s)
{
    long n = s.length();
    const char* text = s.c_str();
    while (n > 0)
    {
        const char c = text[n - 1];
        if (c != 0 && c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
        --n;
    }
    return n;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name as the comparison of ink names sees it (trailing blanks, tabs, line ends and
// zero bytes dropped, ASCII lower case, underscore as blank): two names match exactly
// when their keys are equal, so lists compare through hash sets of keys.
std::string MatchKey(const KvString& s)
{
    // "Spot_1 \n" becomes "spot 1". Trimming comes before the underscore swap, so a trailing
    // underscore survives as a blank: "Cyan_" and "Cyan " stay different.
    std::string key(s.c_str(), static_cast<size_t>(EffectiveLength(s)));
    for (char& c : key)
        c = c == '_' ? ' ' : Lower(c);
    return key;
}

std::set<std::string> KeysOf(const KvArray<KvString>& names)
{
    std::set<std::string> keys;
    for (const KvString& name : names)
        keys.insert(MatchKey(name));
    return keys;
}

// Lower case, underscores read as blanks, for the wildcard comparison.
KvString Folded(const KvString& s)
{
    KvString r(s);
    long n = 0;
    char* bytes = r.Get(&n); // the length once, not after every write
    for (long i = 0; i < n; ++i)
        bytes[i] = bytes[i] == '_' ? ' ' : Lower(bytes[i]);
    return r;
}
} // namespace

bool KvSpotColorNamesMatch(const KvString& a, const KvString& b, bool wildcard)
{
    const long n = EffectiveLength(a);
    if (n == EffectiveLength(b))
    {
        bool same = true;
        const char* textA = a.c_str();
        const char* textB = b.c_str();
        for (long i = 0; i < n && same; ++i)
        {
            const char x = textA[i], y = textB[i];
            same =
                x == y || Lower(x) == Lower(y) || (x == ' ' && y == '_') || (x == '_' && y == ' ');
        }
        if (same) return true;
    }
    if (!wildcard) return false;
    // The second name is the pattern, so swapping the arguments changes the result: "Spot_Red"
    // matches the pattern "spot*", not the reverse. Folding does not trim, so trailing blanks
    // count here.
    return StrMatch(Folded(b).c_str(), Folded(a).c_str());
}

namespace
{
// Ink lists grow by doubling whatever their length: inks added one at a time from a
// file (a profile's colorant table, a document's inks) cost linear time. Exact sizes,
// when asked for, stay.
void Geometric(KvArray<KvString>& inks)
{
    // A limit of 0 or less is the request for exact sizes and is left alone.
    if (inks.GetDoublingLimit() > 0 && inks.GetDoublingLimit() < (1 << 30))
        inks.SetGrowth(inks.GetMinGrowth(), 1 << 30);
}
} // namespace

InkColorSpace::InkColorSpace(const KvString& name)
{
    fInks.AddBack(name);
}

InkColorSpace::InkColorSpace(const KvString& a, const KvString& b, const KvString& c)
{
    fInks.AddBack(a);
    fInks.AddBack(b);
    fInks.AddBack(c);
}

InkColorSpace::InkColorSpace(const KvString& a, const KvString& b, const KvString& c,
                             const KvString& d)
    : InkColorSpace(a, b, c)
{
    fInks.AddBack(d);
}

InkColorSpace::InkColorSpace(const KvArray<KvString>& names) : fInks(names) {}

InkColorSpace InkColorSpace::CMYK()
{
    InkColorSpace s("Cyan", "Magenta", "Yellow", "Black");
    s.fType = KvSig("CMYK");
    return s;
}

InkColorSpace InkColorSpace::RGB()
{
    InkColorSpace s("RGB_R", "RGB_G", "RGB_B");
    s.fType = KvSig("RGB ");
    return s;
}

unsigned long InkColorSpace::GetType() const
{
    // The stored type wins without a look at the names. Otherwise names and order decide: "cyan",
    // "MAGENTA", "Yellow ", "black" gives CMYK, while the same four in another order give the
    // multi-colour type for 4 inks.
    if (fType != 0) return fType;
    if (Equal(CMYK())) return KvSig("CMYK");
    if (Equal(RGB())) return KvSig("RGB ");
    return KvColorType::Dim2MultiColorSpaceNOCMYK(GetDim());
}

bool InkColorSpace::Equal(const InkColorSpace& other) const
{
    if (GetDim() != other.GetDim()) return false;
    // A type of 0 conflicts with nothing, which lets GetType compare an untyped list with a typed
    // preset.
    if (fType != 0 && other.fType != 0 && fType != other.fType) return false;
    for (int i = 0; i < GetDim(); ++i)
        if (!KvSpotColorNamesMatch(fInks[i], other.fInks[i], false)) return false;
    return true;
}

KvString InkColorSpace::GetInkName(int index) const
{
    if (index < 0 || index >= GetDim())
        throw KvError(7, "ink index out of range", __FILE__, __LINE__);
    return fInks[index];
}

void InkColorSpace::AddInk(const KvString& name)
{
    Geometric(fInks);
    fInks.AddBack(name);
    fType = 0;
}

void InkColorSpace::RemoveInk(int index)
{
    // -1 is what FindInk returns for no match, so its result can be passed straight in; the stored
    // type then stays too.
    if (index == -1) return;
    if (index < 0 || index >= GetDim())
        throw KvError(7, "ink index out of range", __FILE__, __LINE__);
    fInks.Remove(index);
    fType = 0;
}

int InkColorSpace::FindInk(const KvString& name, bool fromEnd) const
{
    if (fromEnd)
    {
        for (int i = GetDim() - 1; i >= 0; --i)
            if (KvSpotColorNamesMatch(fInks[i], name, false)) return i;
    }
    else
    {
        for (int i = 0; i < GetDim(); ++i)
            if (KvSpotColorNamesMatch(fInks[i], name, false)) return i;
    }
    return -1;
}

void InkColorSpace::Merge(const InkColorSpace& other, bool appendAll, bool appendAll2)
{
    // other may be this list: walk a copy.
    const KvArray<KvString> names(other.fInks);
    Geometric(fInks);
    if (appendAll || appendAll2)
    {
        for (const KvString& ink : names)
            fInks.AddBack(ink);
    }
    else
    {
        // The set grows with each append, so repeats within the other list are added once: "Cyan"
        // merged with "cyan", "Spot_1", "spot 1" gives "Cyan", "Spot_1".
        std::set<std::string> present = KeysOf(fInks);
        for (const KvString& ink : names)
            if (present.insert(MatchKey(ink)).second) fInks.AddBack(ink);
    }
    fType = 0;
}

void InkColorSpace::Remove(const InkColorSpace& other)
{
    // The copy keeps the walk valid when a list is removed from itself. Each entry takes out one
    // match, so "Cyan", "Cyan" minus "Cyan" leaves one.
    const KvArray<KvString> names(other.fInks);
    for (const KvString& ink : names)
    {
        const int i = FindInk(ink, false);
        if (i != -1) fInks.Remove(i);
    }
    fType = 0;
}

void InkColorSpace::Intersect(const InkColorSpace& other)
{
    // Order, spelling and repeats of this list survive: one match in the other list keeps every
    // copy here, unlike Remove.
    const std::set<std::string> keep = KeysOf(other.fInks);
    KvArray<KvString> kept;
    kept.SetGrowth(0, 1 << 30);
    for (const KvString& ink : fInks)
        if (keep.count(MatchKey(ink)) != 0) kept.AddBack(ink);
    fInks = kept;
    fType = 0;
}

bool InkColorSpace::Contains(const InkColorSpace& other) const
{
    if (GetDim() < other.GetDim()) return false;
    const std::set<std::string> present = KeysOf(fInks);
    for (const KvString& ink : other.fInks)
        if (present.count(MatchKey(ink)) == 0) return false;
    return true;
}

void InkColorSpace::SetInkNames(const KvArray<KvString>& names)
{
    fInks = names;
    fType = 0;
}
