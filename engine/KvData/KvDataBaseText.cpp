// The text form of a data base: one "name = value" line per entry, a child data base
// as an indented block in braces below its entry, the information data base as a
// block after the line "_DBInfo =", and '#' comments. Read and written for option
// files, reports and the information stored in profiles.

#include <climits>
#include <cstdio>
#include <deque>
#include <utility>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"
#include "KvMath/KvEncryption.h"
#include "KvTools/KvDebug.h"

namespace
{

// Whitespace between entries and blocks.
bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0;
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Separators of the tokens of an entry line.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Consumes the line end at p; CR LF and LF CR each count as one.
long SkipLineEnd(const char* s, long n, long p)
{
    if (p >= n)
        return p;
    const char c = s[p++];
    if (p < n && ((c == '\r' && s[p] == '\n') || (c == '\n' && s[p] == '\r')))
        ++p;
    return p;
}

// Consumes the rest of the line from p, line end included.
long SkipLine(const char* s, long n, long p)
{
    while (p < n && !IsLineEnd(s[p]))
        ++p;
    return SkipLineEnd(s, n, p);
}

// Moves pos to the next significant byte and returns it (-1 at the end of the text),
// skipping whitespace, '#' line comments and "#{" ... "#}" block comments. Inside a
// block comment every line is skipped on its own until one that starts with "#}";
// reading goes on directly behind the "#}".
int NextSignificant(const char* s, long n, long& pos)
{
    bool comment = false;
    while (pos < n)
    {
        const unsigned char c = static_cast<unsigned char>(s[pos]);
        if (!comment && IsWhite(c))
        {
            ++pos;
            continue;
        }
        if (c == '#')
        {
            if (pos + 1 >= n)
            {
                pos = n;
                return -1;
            }
            const char next = s[pos + 1];
            if (comment && next == '}')
            {
                comment = false;
                pos += 2;
            }
            else if (!comment && next == '{')
            {
                comment = true;
                pos = SkipLine(s, n, pos + 2);
            }
            else if (IsLineEnd(next))
            {
                pos = SkipLineEnd(s, n, pos + 1);
            }
            else
            {
                pos = SkipLine(s, n, pos + 1);
            }
            continue;
        }
        if (comment)
        {
            // A line-end byte ends its own, empty, line.
            pos = IsLineEnd(static_cast<char>(c)) ? SkipLineEnd(s, n, pos) : SkipLine(s, n, pos);
            continue;
        }
        return c;
    }
    return -1;
}

// Whether a name or value must be quoted to survive the text form.
bool NeedsQuotes(const KvString& text)
{
    const char* s = text.c_str();
    const long n = text.length();
    for (long i = 0; i < n; ++i)
    {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"')
            return true;
    }
    return false;
}

// Whether a name must be quoted: besides what a value needs, an empty name and one the
// reader would take for something else at the start of a line (a block's brace, a
// comment, the '<' of a bracketed entry).
bool NameNeedsQuotes(const KvString& text)
{
    if (text.isEmpty() || NeedsQuotes(text)) return true;
    const char first = text[0L];
    return first == '{' || first == '}' || first == '#' || first == '<';
}

// Whether a quoted token read with quotes on ends with its closing quote: at least
// two bytes, the last a quote that no backslash escapes.
bool IsClosedQuote(const KvString& token)
{
    const char* s = token.c_str();
    const long n = token.length();
    if (n < 2 || s[n - 1] != '"') return false;
    long backslashes = 0;
    for (long i = n - 2; i >= 1 && s[i] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 0;
}

} // namespace

// ---------------------------------------------------------------------------------
// One entry

KvString KvDBData::GetString(bool quoteAll) const
{
    KvString line;
    if (quoteAll || NameNeedsQuotes(fName))
        line = fName.QuoteString();
    else
        line = fName;
    line += " = ";
    if (quoteAll || NeedsQuotes(fValue))
        line += fValue.QuoteString();
    else
        line += fValue;
    return line;
}

void KvDBData::SetString(const KvString& text, long& pos)
{
    // The empty separator set is blank, tab, LF and CR.
    const KvString separators;
    KvString name = text.ReadString(pos, true, separators);
    if (!name.isEmpty() && name[0L] == '"')
        name = name.UnQuoteString();

    const char* s = text.c_str();
    const long n = text.length();
    // The next token must be a lone "=" (read in place: a data base text has one per
    // entry); the separator or zero byte that ends it is consumed with it.
    long p = pos;
    while (p < n && IsSeparator(s[p]))
        ++p;
    if (p >= n || s[p] != '=' || (p + 1 < n && s[p + 1] != 0 && !IsSeparator(s[p + 1])))
    {
        KvString message("Missing \"=\" after \"");
        message += name;
        message += "\"";
        throw KvError(19, message.c_str(), __FILE__, __LINE__);
    }
    pos = p + 1 < n ? p + 2 : p + 1;

    // Step back onto the separator that ended the "=", so that a line end right after
    // it gives an empty value; then skip blanks and tabs.
    if (pos > 0 && pos <= n && IsSeparator(s[pos - 1]))
        --pos;
    while (pos < n && (s[pos] == ' ' || s[pos] == '\t'))
        ++pos;

    KvString value;
    if (pos >= n || IsLineEnd(s[pos]))
    {
        // Empty value; the line end is left for the next entry.
    }
    else if (s[pos] == '"')
    {
        // A quoted value ends at its closing quote and may span lines. One whose quote
        // is never closed would take every following line as its text: the line is
        // refused instead.
        value = text.ReadString(pos, true, separators);
        if (!IsClosedQuote(value))
        {
            KvString message("Unterminated quote in the value of \"");
            message += name;
            message += "\"";
            throw KvError(19, message.c_str(), __FILE__, __LINE__);
        }
    }
    else
    {
        // The rest of the line, inner and trailing blanks kept, up to a line end or
        // zero byte, which is consumed with it.
        const long start = pos;
        while (pos < n && s[pos] != 0 && !IsLineEnd(s[pos]))
            ++pos;
        long end = pos;
        if (pos < n) ++pos;
        // A block opens on the line after its entry. A brace followed by more text on
        // the entry's own line ("0 = { Act = true }") is no value the writer makes (it
        // quotes any value with a blank or quote), and reading it as one would lose every
        // entry of the block without a word.
        if (s[start] == '{')
        {
            long last = end;
            while (last > start && (s[last - 1] == ' ' || s[last - 1] == '\t'))
                --last;
            for (long i = start + 1; i < last; ++i)
                if (s[i] == ' ' || s[i] == '\t' || s[i] == '"')
                {
                    KvString message("A block on the line of \"");
                    message += name;
                    message += "\": a block begins on a line of its own";
                    throw KvError(19, message.c_str(), __FILE__, __LINE__);
                }
        }
        if (s[start] != 0) value = KvString(s + start, end - start);
    }
    if (!value.isEmpty() && value[0L] == '"')
        value = value.UnQuoteString();

    fName = std::move(name);
    fValue = std::move(value);
}

// ---------------------------------------------------------------------------------
// Reading

void KvDataBase::ReadLevel(KvDataBase* db, const KvString& text, long& pos, int depth)
{
    const char* s = text.c_str();
    const long n = text.length();
    // The entries of the level gather in a list of blocks and move into the data
    // base's array at the end, in one allocation of their exact count: growing the
    // array entry by entry would copy them again at every growth. Entries read
    // before an error are kept, as they would be without the list.
    std::deque<KvDBData> entries;
    auto keep = [db, &entries]
    {
        const int old = db->fEntries.GetCount();
        const int count = old + static_cast<int>(entries.size());
        db->fEntries.ReSize(count, count);
        for (int i = old; i < count; ++i)
            db->fEntries[i] = std::move(entries[static_cast<size_t>(i - old)]);
        entries.clear();
        db->Reindex();
    };
    try
    {
        for (;;)
        {
            const int c = NextSignificant(s, n, pos);
            if (c < 0) break;
            if (c == '}')
            {
                ++pos;
                break;
            }
            if (c == '{')
            {
                ++pos;
                if (entries.empty() && db->fEntries.GetCount() == 0)
                    throw KvError(7, "Data base block without entry", __FILE__, __LINE__);
                // The reader recurses once per level: bound it, so that hostile text
                // cannot exhaust the stack.
                if (depth >= kMaxTextDepth)
                    throw KvError(19, "Data base blocks nested too deeply", __FILE__, __LINE__);
                KvDataBase* child = new KvDataBase;
                (entries.empty() ? db->fEntries.Back() : entries.back()).fChild.Set(child, true);
                ReadLevel(child, text, pos, depth + 1);
                continue;
            }
            if (entries.size() >= static_cast<size_t>(INT_MAX - db->fEntries.GetCount()))
                throw KvError(3, "Data base level with too many entries", __FILE__, __LINE__);
            KvDBData entry;
            if (c == '<')
            {
                ++pos;
                entry.SetString(text, pos);
                entries.push_back(std::move(entry));
                if (NextSignificant(s, n, pos) != '>')
                    throw KvError(19, nullptr, __FILE__, __LINE__);
                ++pos;
            }
            else
            {
                entry.SetString(text, pos);
                entries.push_back(std::move(entry));
            }
        }
    }
    catch (...)
    {
        keep();
        throw;
    }
    keep();

    // The first "_DBInfo" entry carries the level's information data base.
    const int info = db->GetIndex("_DBInfo");
    if (info >= 0)
    {
        db->fInfo = db->fEntries[info].fChild;
        db->fEntries.Remove(info);
        db->Reindex();
    }
}

void KvDataBase::ReadFromString(const KvString& text)
{
    Clear();
    fLineFeed = text.getLineFeed();
    const char* s = text.c_str();
    const long n = text.length();
    long start = 0;
    if (n > 2 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
        static_cast<unsigned char>(s[2]) == 0xBF)
        start = 3;
    // An optional '{' encloses the whole top level.
    long pos = start;
    if (NextSignificant(s, n, pos) == '{')
        ++pos;
    else
        pos = start;
    ReadLevel(this, text, pos, 0);
}

void KvDataBase::ReadFromFile(const KvFileSpec& fileSpec)
{
    KvFile file(fileSpec, kKvAccessRead);
    const KvString text = file.ReadKvString(0);
    file.Close();
    ReadFromString(text);
    if (KvGetDebugActiveImpl(kKvDebugDataBase))
        KvDebugPrintfImpl(kKvDebugDataBase, "READ: %08lx %s\n",
                          static_cast<unsigned long>(KvEncryption::CalcHashCode(text)),
                          fileSpec.GetName().c_str());
}

// ---------------------------------------------------------------------------------
// Writing

void KvDataBase::WriteLevel(KvString& out, int depth, const KvString& lineEnd) const
{
    KvString tabs;
    for (int i = 0; i < depth; ++i)
        tabs += '\t';

    if (fInfo)
    {
        out += tabs;
        out += "_DBInfo =";
        out += tabs;
        out += lineEnd;
        out += tabs;
        out += "{";
        out += lineEnd;
        fInfo->WriteLevel(out, depth + 1, lineEnd);
        out += tabs;
        out += "}";
        out += lineEnd;
    }

    const int count = fEntries.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const KvDBData& entry = fEntries[i];
        out += tabs;
        out += entry.GetString(false);
        out += lineEnd;
        if (entry.fChild)
        {
            out += tabs;
            out += "{";
            out += lineEnd;
            entry.fChild->WriteLevel(out, depth + 1, lineEnd);
            out += tabs;
            out += "}";
            out += lineEnd;
        }
    }
}

KvString KvDataBase::WriteToString() const
{
    // A data base that was never read writes CR line ends.
    const KvString lineEnd = fLineFeed.isEmpty() ? KvString("\r") : fLineFeed;
    CheckDepth(this, kMaxDepth, __LINE__);
    KvString out;
    WriteLevel(out, 0, lineEnd);
    return out;
}


void KvDataBase::WriteToFile(const KvFileSpec& fileSpec) const
{
    const KvString text = WriteToString();
    KvReplaceFile(fileSpec, text);
    if (KvGetDebugActiveImpl(kKvDebugDataBase))
        KvDebugPrintfImpl(kKvDebugDataBase, "WRITE:  %08lx %s\n",
                          static_cast<unsigned long>(KvEncryption::CalcHashCode(text)),
                          fileSpec.GetName().c_str());
}
