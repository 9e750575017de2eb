#pragma once

#include <vector>

#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"

class KvDataBase;
class KvFileSpec;

// One entry of a data base: a name, a text value and an optional child data base.
// Copies share the child and copy the strings.
class KvDBData
{
public:
    KvDBData();
    KvDBData(const KvString& name, const KvString& value);
    // With a child; without adopt the entry takes a reference of its own.
    KvDBData(const KvString& name, const KvString& value, KvDataBase* child, bool adopt);
    KvDBData(const KvDBData& other);
    KvDBData& operator=(const KvDBData& other);
    // Moves leave the source empty; arrays of entries move them as they grow.
    KvDBData(KvDBData&& other) noexcept;
    KvDBData& operator=(KvDBData&& other) noexcept;
    virtual ~KvDBData();

    // The entry's line of the text form, without indentation and line end. Name and
    // value are quoted when they need it (or always, with quoteAll).
    virtual KvString GetString(bool quoteAll = false) const;
    // Reads one entry ("name = value") of the text form from pos; pos moves past it.
    // A missing "=" is error 19.
    virtual void SetString(const KvString& text, long& pos);

    KvSmartPtr<KvDataBase> fChild;
    KvString fName;
    KvString fValue;
};

// The engine's hierarchical key/value store: an ordered list of entries reached by
// '/' paths. A leading '/' and one trailing '/' are ignored; inside a name "\/" and
// "\\" keep the character from acting as a separator (the backslash stays part of
// the stored name). Names need not be unique: lookups take the first entry of a name.
// Values are text; the typed accessors convert on the way in and out, always in the
// same form whatever the process locale ("%d" for integers, "%f" without trailing
// zeros for reals). Levels of many entries keep an index of their names, so that
// finding or appending a name costs log(entries) comparisons, whatever the names are.
class KvDataBase : public KvObject
{
    KV_DECLARE_CAST(KvDataBase, KvObject)

public:
    KvDataBase();
    // Deep copy of the entries; the info base and the line-end style are not copied.
    KvDataBase(const KvDataBase& other);
    // Clears the entries, then MergeDB(&other, true, true); the line-end style stays.
    KvDataBase& operator=(const KvDataBase& other);
    ~KvDataBase() override;

    // Removes all entries (the info base stays).
    void Clear();
    // Adds the entries of other: appended (append) or set by name as path; child data
    // bases are merged in turn; with copyInfo other's info base is copied too. other
    // may be this data base or one of its ancestors (merged as it was before the call).
    // An other deeper than kMaxDepth levels is error 3, nothing changes (also for the
    // copy constructor and assignment).
    void MergeDB(const KvDataBase* other, bool append, bool copyInfo);

    // Entries of this level by index; a bad index is error 7.
    int GetCount() const;
    KvString GetIndexedName(int index) const;
    KvString GetIndexedValue(int index) const;
    KvDataBase* GetIndexedDB(int index) const;
    void SetIndexedValue(int index, const KvString& value);
    void RemoveIndex(int index);

    // Plain names of this level (no path interpretation).
    int GetIndex(const KvString& name) const;
    void Remove(const KvString& name);

    // Path access. Readers give their default for a missing entry (and, with store,
    // create it holding the default); writers create the entry and missing levels.
    bool Exists(const KvString& path) const;
    KvString GetString(const KvString& path, const KvString& defaultValue) const;
    KvString GetString(const KvString& path, const KvString& defaultValue, bool store);
    void SetString(const KvString& path, const KvString& value);
    int GetInt(const KvString& path, int defaultValue) const;
    int GetInt(const KvString& path, int defaultValue, bool store);
    void SetInt(const KvString& path, int value);
    double GetDouble(const KvString& path, double defaultValue) const;
    double GetDouble(const KvString& path, double defaultValue, bool store);
    // Leaves a value that already reads as exactly this number untouched; otherwise
    // stores the number with format, or as "%f" without trailing zeros for null.
    void SetDouble(const KvString& path, double value, const char* format = nullptr);
    // True for "true" (ASCII case ignored) or exactly "1".
    bool GetBoolean(const KvString& path, bool defaultValue) const;
    bool GetBoolean(const KvString& path, bool defaultValue, bool store);
    void SetBoolean(const KvString& path, bool value);

    // The child data base of the entry at path, or null. With create, the entry and
    // missing levels are made and an entry without child gets an empty one.
    KvDataBase* GetDB(const KvString& path) const;
    KvDataBase* GetDB(const KvString& path, bool create);
    // The entry at path (created when needed) takes db as its child; with adopt the
    // caller's reference passes to the entry. A db that is or holds this data base
    // would make a cycle, and one that would reach deeper than kMaxDepth levels below
    // this one is refused: error 3, nothing changes.
    void SetDB(const KvString& path, KvDataBase* db, bool adopt);
    // Index of the first entry of this level whose child holds value at path (a
    // missing value counts as empty); -1 when none.
    int FindDB(const KvString& path, const KvString& value) const;

    // The optional information data base ("_DBInfo" in the text form).
    KvDataBase* GetInfoDB() const { return fInfo.Get(); }
    void SetInfoDB(KvDataBase* info, bool adopt) { fInfo.Set(info, adopt); }
    // The line-end style remembered from the last text read ("" when never read).
    KvString GetLineFeed() const { return fLineFeed; }
    void SetLineFeed(const KvString& lineFeed) { fLineFeed = lineFeed; }

    // The text form: one "name = value" line per entry, child data bases as indented
    // blocks in braces. Reading replaces the entries; malformed text is error 19.
    void ReadFromString(const KvString& text);
    // A data base deeper than kMaxDepth levels cannot be read back: error 3.
    KvString WriteToString() const;
    void ReadFromFile(const KvFileSpec& fileSpec);
    void WriteToFile(const KvFileSpec& fileSpec) const;

    // Deepest child block the text reader accepts; deeper nesting is error 19.
    static constexpr int kMaxTextDepth = 64;
    // Most levels a path may name, and the deepest a data base given to SetDB may
    // reach below its entry: as deep as the text form can be read back. Deeper is
    // error 3, nothing changes.
    static constexpr int kMaxDepth = kMaxTextDepth + 1;

private:
    // The level holding the entry at path and the entry's index (-1: not found).
    struct Entry
    {
        KvDataBase* level;
        int index;
    };
    Entry FindEntry(const KvString& path) const;
    Entry MakeEntry(const KvString& path);
    void MergeEntries(const KvDataBase* other, bool append, bool copyInfo);
    // Error 3 when tree reaches deeper than limit levels (walked without recursion).
    static void CheckDepth(const KvDataBase* tree, long limit, int line);
    KvDBData& EntryAt(const Entry& e) { return e.level->fEntries[e.index]; }

    // The text form, one level at a time.
    static void ReadLevel(KvDataBase* db, const KvString& text, long& pos, int depth);
    void WriteLevel(KvString& out, int depth, const KvString& lineEnd) const;

    // The name index of this level: a balanced search tree, in name order, of the first
    // entry of each name, kept flat in the vector (its layout is KvDataBase.cpp's); the
    // entries keep their own order. Kept only for levels of kIndexFrom entries and
    // more (empty otherwise), and kept in step with the entries by every change, so
    // that lookups only read it.
    static constexpr int kIndexFrom = 16;
    // First entry named by these bytes, -1 when none.
    int FindName(const char* name, long length) const;
    // After an entry was appended at the end: takes it into the index.
    void IndexAppended();
    // After entries were removed or replaced: builds the index anew.
    void Reindex();

    KvArray<KvDBData> fEntries;
    KvString fLineFeed;
    KvSmartPtr<KvDataBase> fInfo;
    std::vector<int> fIndex;
};
