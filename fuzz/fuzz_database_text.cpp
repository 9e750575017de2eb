// Reads arbitrary bytes as data base text. Malformed text may fail with a KvError;
// anything else (a crash, a hang, a leak, another exception) is a fault. Whatever was
// read must write and read back to the same text.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

namespace
{

// Whether the text form can carry this data base unchanged: names that begin with
// '{', '}', '<' or '#' are written unquoted and read back as structure or comment,
// a byte-order mark at the start of the text is skipped, zero bytes end tokens, and
// "_DBInfo" is reserved for the info block: in a level
// without info base, the first entry of that name is read back as the info base.
bool Representable(const KvDataBase* db)
{
    if (db == nullptr)
        return true;
    if (db->GetInfoDB() == nullptr && db->GetIndex("_DBInfo") >= 0)
        return false;
    for (int i = 0; i < db->GetCount(); ++i)
    {
        const KvString name = db->GetIndexedName(i);
        const KvString value = db->GetIndexedValue(i);
        const char first = name.isEmpty() ? 'x' : name.c_str()[0];
        if (first == '{' || first == '}' || first == '<' || first == '#')
            return false;
        if (name.length() >= 3 && std::memcmp(name.c_str(), "\xEF\xBB\xBF", 3) == 0)
            return false;
        if (std::memchr(name.c_str(), 0, static_cast<size_t>(name.length())) != nullptr ||
            std::memchr(value.c_str(), 0, static_cast<size_t>(value.length())) != nullptr)
            return false;
        if (!Representable(db->GetIndexedDB(i)))
            return false;
    }
    return Representable(db->GetInfoDB());
}

// Every name of every level is found at the first entry that holds it, as a search
// through the level finds it (levels of many entries answer from their name index).
void CheckNameLookup(const KvDataBase* db)
{
    if (db == nullptr) return;
    const int count = db->GetCount();
    for (int i = 0; i < count; ++i)
    {
        const KvString name = db->GetIndexedName(i);
        int first = 0;
        while (db->GetIndexedName(first) != name)
            ++first;
        if (db->GetIndex(name) != first)
        {
            std::fprintf(stderr, "entry %d is not found by its name\n", i);
            std::abort();
        }
        CheckNameLookup(db->GetIndexedDB(i));
    }
    CheckNameLookup(db->GetInfoDB());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    KvDataBase db;
    try
    {
        db.ReadFromString(text);
    }
    catch (const KvError&)
    {
        CheckNameLookup(&db);
        return 0;
    }
    CheckNameLookup(&db);

    if (!Representable(&db))
        return 0;
    // What was read writes and reads back to the same text.
    const KvString written = db.WriteToString();
    KvDataBase back;
    try
    {
        back.ReadFromString(written);
    }
    catch (const KvError& e)
    {
        std::fprintf(stderr, "written text does not read back: %s\n", e.what());
        std::abort();
    }
    back.SetLineFeed(db.GetLineFeed());
    if (back.WriteToString() != written)
    {
        std::fprintf(stderr, "written text changes when read and written again\n");
        std::abort();
    }
    return 0;
}
