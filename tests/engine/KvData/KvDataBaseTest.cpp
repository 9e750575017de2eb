#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KvCore/KvError.h"
#include "KvData/KvData.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvDataBaseCost.h"
#include "TestSupport.h"

namespace file_KvDataBaseTest
{

namespace
{

std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

} // namespace

TEST(KvDataBase, PathsCreateAndFindLevels)
{
    KvDataBase db;
    db.SetString("a/b/c", "v");
    ASSERT_EQ(db.GetCount(), 1);
    EXPECT_EQ(Str(db.GetString("/a/b/c/", "none")), "v");
    EXPECT_EQ(Str(db.GetString("a/b/c", "none")), "v");
    KvDataBase* b = db.GetDB("a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetCount(), 1);
    EXPECT_EQ(Str(b->GetIndexedName(0)), "c");
    EXPECT_TRUE(db.Exists("a/b"));

    // Readers do not create: a missing path (also below an entry without child)
    // gives the default and leaves the data base as it was.
    const KvDataBase& cdb = db;
    EXPECT_EQ(Str(cdb.GetString("a/x/y", "d")), "d");
    EXPECT_EQ(Str(db.GetString("a/b/c/d", "d", false)), "d");
    EXPECT_FALSE(db.Exists("a/b/c/d"));
    EXPECT_EQ(db.GetDB("a/b/c"), nullptr);
    EXPECT_EQ(db.GetDB("a")->GetCount(), 1);

    // A second write to the same path changes the entry, it adds none.
    db.SetString("/a/b/c/", "w");
    EXPECT_EQ(b->GetCount(), 1);
    EXPECT_EQ(Str(b->GetIndexedValue(0)), "w");
}

TEST(KvDataBase, EscapedSlashesStayInTheName)
{
    KvDataBase db;
    db.SetString("x\\/y", "1");
    ASSERT_EQ(db.GetCount(), 1);
    EXPECT_EQ(Str(db.GetIndexedName(0)), "x\\/y");
    EXPECT_EQ(db.GetIndexedDB(0), nullptr);
    EXPECT_EQ(db.GetIndex("x/y"), -1);
    EXPECT_EQ(db.GetIndex("x\\/y"), 0);
    EXPECT_EQ(Str(db.GetString("x\\/y", "")), "1");

    // An escaped backslash escapes nothing further: the '/' after it separates.
    db.SetString("p\\\\/q", "2");
    ASSERT_EQ(db.GetCount(), 2);
    EXPECT_EQ(Str(db.GetIndexedName(1)), "p\\\\");
    ASSERT_NE(db.GetIndexedDB(1), nullptr);
    EXPECT_EQ(Str(db.GetIndexedDB(1)->GetIndexedName(0)), "q");

    // GetIndex and Remove take plain names, never paths.
    db.SetString("r/s", "3");
    EXPECT_EQ(db.GetIndex("r/s"), -1);
    db.Remove("r/s");
    EXPECT_EQ(db.GetCount(), 3);
    db.Remove("r");
    EXPECT_EQ(db.GetCount(), 2);
}

TEST(KvDataBase, NumbersAreStoredAsLocaleFreeText)
{
    // A locale with a decimal comma must not change the stored text.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2.0, "2"},         {0.5, "0.5"},           {0.1, "0.1"},
        {-1.25, "-1.25"},   {1.0 / 3.0, "0.333333"}, {0.0000004, "0"},
        {1e20, "100000000000000000000"}, {0.0000006, "0.000001"},
    };
    KvDataBase db;
    for (const Case& c : cases)
    {
        db.SetDouble("d", c.value);
        EXPECT_EQ(Str(db.GetString("d", "")), c.text) << c.value;
        db.Remove("d");
    }
    db.SetInt("i", -42);
    EXPECT_EQ(Str(db.GetString("i", "")), "-42");
    EXPECT_EQ(db.GetInt("i", 0), -42);
    db.SetDouble("f", 0.1, "%.3f");
    EXPECT_EQ(Str(db.GetString("f", "")), "0.100");

    // A value that already reads as the number keeps its text, whatever its format.
    db.SetString("k", "0.10");
    db.SetDouble("k", 0.1);
    EXPECT_EQ(Str(db.GetString("k", "")), "0.10");
    db.SetDouble("k", 0.2);
    EXPECT_EQ(Str(db.GetString("k", "")), "0.2");

    // Reading accepts a decimal comma.
    db.SetString("c", "3,25");
    EXPECT_DOUBLE_EQ(db.GetDouble("c", 0.0), 3.25);

    if (german)
        std::setlocale(LC_ALL, oldLocale.c_str());
}

TEST(KvDataBase, BooleansAndStoredDefaults)
{
    KvDataBase db;
    struct Case
    {
        const char* text;
        bool value;
    };
    const Case cases[] = {{"true", true}, {"TRUE", true}, {"1", true},   {"yes", false},
                          {"01", false},  {"0", false},   {"", false},   {"true ", false}};
    for (const Case& c : cases)
    {
        db.SetString("b", c.text);
        EXPECT_EQ(db.GetBoolean("b", !c.value), c.value) << c.text;
    }
    db.SetBoolean("t", true);
    EXPECT_EQ(Str(db.GetString("t", "")), "true");

    // Readers with store create the missing entry (and its levels) with the default;
    // without store the entry stays missing.
    KvDataBase s;
    EXPECT_EQ(s.GetInt("n/i", 7, false), 7);
    EXPECT_FALSE(s.Exists("n/i"));
    EXPECT_EQ(s.GetInt("n/i", 7, true), 7);
    EXPECT_EQ(s.GetDouble("n/d", 2.5, true), 2.5);
    EXPECT_EQ(s.GetBoolean("n/b", false, true), false);
    EXPECT_EQ(Str(s.GetString("n/s", "text", true)), "text");
    EXPECT_EQ(Str(s.GetString("n/i", "")), "7");
    EXPECT_EQ(Str(s.GetString("n/d", "")), "2.5");
    EXPECT_EQ(Str(s.GetString("n/b", "")), "false");
    // A present entry wins over the default and is not rewritten.
    EXPECT_EQ(s.GetInt("n/i", 9, true), 7);
    EXPECT_EQ(s.GetDB("n")->GetCount(), 4);
}

TEST(KvDataBase, IndexAccessAndDuplicateNames)
{
    KvDataBase a;
    KvDataBase b;
    a.SetString("n", "1");
    b.SetString("n", "2");
    a.MergeDB(&b, true, false);
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(Str(a.GetString("n", "")), "1");
    EXPECT_EQ(a.GetIndex("n"), 0);
    a.SetIndexedValue(1, "3");
    EXPECT_EQ(Str(a.GetIndexedValue(1)), "3");
    a.RemoveIndex(0);
    EXPECT_EQ(Str(a.GetString("n", "")), "3");

    EXPECT_EQ(ErrorOf([&] { a.GetIndexedName(1); }), 7u);
    EXPECT_EQ(ErrorOf([&] { a.GetIndexedValue(-1); }), 7u);
    EXPECT_EQ(ErrorOf([&] { a.GetIndexedDB(5); }), 7u);
    EXPECT_EQ(ErrorOf([&] { a.SetIndexedValue(1, "x"); }), 7u);
    EXPECT_EQ(ErrorOf([&] { a.RemoveIndex(1); }), 7u);
    a.Clear();
    EXPECT_EQ(a.GetCount(), 0);
}

// Two entries with the same name, each with its own child.
static void AddItem(KvDataBase& db, const char* value)
{
    KvDataBase one;
    one.GetDB("item", true)->SetString("x", value);
    db.MergeDB(&one, true, false);
}

TEST(KvDataBase, CopiesKeepTheChildrenOfRepeatedNames)
{
    KvDataBase src;
    AddItem(src, "1");
    AddItem(src, "2");
    ASSERT_EQ(src.GetCount(), 2);

    const KvDataBase copy(src);
    ASSERT_EQ(copy.GetCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        KvDataBase* child = copy.GetIndexedDB(i);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(child, src.GetIndexedDB(i)); // a deep copy
        ASSERT_EQ(child->GetCount(), 1);
        EXPECT_EQ(Str(child->GetString("x", "")), i == 0 ? "1" : "2");
    }

    // An entry whose name holds a '/' is copied as one entry, not as a path.
    KvDataBase slash;
    slash.ReadFromString("\"a/b\" = 1\n{\n\tc = 2\n}\n");
    KvDataBase assigned;
    assigned = slash;
    ASSERT_EQ(assigned.GetCount(), 1);
    EXPECT_EQ(Str(assigned.GetIndexedName(0)), "a/b");
    ASSERT_NE(assigned.GetIndexedDB(0), nullptr);
    EXPECT_EQ(Str(assigned.GetIndexedDB(0)->GetString("c", "")), "2");
}

TEST(KvDataBase, CopyAssignAndMergeRules)
{
    KvDataBase src;
    src.SetString("e", "1");
    src.SetInfoDB(new KvDataBase, true);
    src.GetInfoDB()->SetString("Version", "2");
    src.SetLineFeed("\n");

    // The copy constructor leaves out the info base and the line-end style.
    const KvDataBase copy(src);
    EXPECT_EQ(copy.GetInfoDB(), nullptr);
    EXPECT_TRUE(copy.GetLineFeed().isEmpty());

    // Assignment replaces the entries and copies the info base (deep).
    KvDataBase assigned;
    assigned.SetString("old", "x");
    assigned = src;
    EXPECT_EQ(assigned.GetCount(), 1);
    EXPECT_FALSE(assigned.Exists("old"));
    ASSERT_NE(assigned.GetInfoDB(), nullptr);
    EXPECT_NE(assigned.GetInfoDB(), src.GetInfoDB());
    EXPECT_EQ(Str(assigned.GetInfoDB()->GetString("Version", "")), "2");
    EXPECT_TRUE(assigned.GetLineFeed().isEmpty());
    const KvDataBase& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.GetCount(), 1);

    // Assigning one of its own levels: the level must outlive the clearing.
    KvDataBase nested;
    nested.SetString("a/b/x", "1");
    nested.SetString("a/y", "2");
    nested = *nested.GetDB("a");
    ASSERT_EQ(nested.GetCount(), 2);
    EXPECT_EQ(Str(nested.GetString("b/x", "")), "1");
    EXPECT_EQ(Str(nested.GetString("y", "")), "2");

    // A source without entries passes no info base.
    KvDataBase emptyWithInfo;
    emptyWithInfo.SetInfoDB(new KvDataBase, true);
    KvDataBase target;
    target = emptyWithInfo;
    EXPECT_EQ(target.GetInfoDB(), nullptr);

    // Without append, names are paths and children merge into the existing ones.
    KvDataBase dst;
    dst.SetString("a/x", "1");
    KvDataBase add;
    add.SetString("a/y", "2");
    add.SetString("a/x", "3");
    dst.MergeDB(&add, false, false);
    EXPECT_EQ(dst.GetCount(), 1);
    EXPECT_EQ(dst.GetDB("a")->GetCount(), 2);
    EXPECT_EQ(Str(dst.GetString("a/x", "")), "3");
    dst.MergeDB(nullptr, true, true);
    EXPECT_EQ(dst.GetCount(), 1);

    // Merging a data base into itself appends each entry once.
    dst.MergeDB(&dst, true, false);
    EXPECT_EQ(dst.GetCount(), 2);
    EXPECT_NE(dst.GetIndexedDB(0), dst.GetIndexedDB(1));

    // Merging or assigning an ancestor takes the ancestor as it was before the call
    // (it would otherwise copy the level into itself without end).
    for (const bool append : {true, false})
    {
        KvDataBase root;
        root.SetString("v", "1");
        KvDataBase* child = root.GetDB("c/d", true);
        child->SetString("w", "2");
        child->MergeDB(&root, append, false);
        EXPECT_EQ(Str(root.GetString("c/d/v", "")), "1") << append;
        EXPECT_EQ(Str(root.GetString("c/d/c/d/w", "")), "2") << append;
        EXPECT_FALSE(root.Exists("c/d/c/d/c")) << append;
    }
    KvDataBase root;
    root.SetString("v", "1");
    KvDataBase* child = root.GetDB("c", true);
    *child = root;
    EXPECT_EQ(Str(root.GetString("c/v", "")), "1");
    EXPECT_EQ(root.GetDB("c/c")->GetCount(), 0);
}

TEST(KvDataBase, ChildDataBasesAndReferences)
{
    KvDataBase db;
    KvDataBase* child = new KvDataBase;
    db.SetDB("p/q", child, true);
    EXPECT_EQ(child->RefCount(), 1);
    EXPECT_EQ(db.GetDB("p/q"), child);
    db.SetDB("r", child, false);
    EXPECT_EQ(child->RefCount(), 2);
    db.SetDB("r", nullptr, false);
    EXPECT_EQ(child->RefCount(), 1);

    // No cycles: a data base cannot become its own descendant.
    EXPECT_EQ(ErrorOf([&] { db.SetDB("self", &db, false); }), 3u);
    EXPECT_EQ(ErrorOf([&] { child->SetDB("up", &db, false); }), 3u);
    EXPECT_FALSE(db.Exists("self"));
    EXPECT_EQ(child->GetCount(), 0);
    EXPECT_EQ(child->RefCount(), 1);

    // GetDB with create gives an entry without child a new, empty one.
    db.SetString("leaf", "v");
    KvDataBase* made = db.GetDB("leaf", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCount(), 0);
    EXPECT_EQ(Str(db.GetString("leaf", "")), "v");
    EXPECT_EQ(db.GetDB("new/level", false), nullptr);
    EXPECT_NE(db.GetDB("new/level", true), nullptr);

    // A child held elsewhere outlives its parent.
    KvDataBase* parent = new KvDataBase;
    KvDataBase* kept = parent->GetDB("k", true);
    kept->NewRef();
    kept->SetString("z", "1");
    parent->Delete();
    EXPECT_EQ(Str(kept->GetString("z", "")), "1");
    kept->Delete();

    KvDataBase list;
    list.GetDB("p1", true)->SetString("name", "A");
    list.SetString("plain", "x");
    list.GetDB("p2", true)->SetString("name", "B");
    EXPECT_EQ(list.FindDB("name", "B"), 2);
    EXPECT_EQ(list.FindDB("name", "C"), -1);
    EXPECT_EQ(list.FindDB("missing", ""), 0);

    EXPECT_EQ(list.Cast("KvDataBase"), static_cast<void*>(&list));
    EXPECT_EQ(list.Cast("KvObject"), static_cast<void*>(static_cast<KvObject*>(&list)));
    EXPECT_EQ(list.Cast("KvFile"), nullptr);
    EXPECT_STREQ(list.GetTypeName(), "KvDataBase");
}

TEST(KvData, TypedValuesMatchAndLineForm)
{
    KvData d("gamma", "1,5");
    EXPECT_DOUBLE_EQ(d.GetDouble(), 1.0); // no decimal comma here
    d.SetDouble(2.5);
    EXPECT_EQ(Str(d.GetValue()), "2.5");
    d.Set("n", "42abc");
    EXPECT_EQ(d.GetLong(), 42);
    d.SetLong(-7);
    EXPECT_EQ(Str(d.GetValue()), "-7");

    d.Set(KvString("Paper White"), KvString("say \"hi\""));
    EXPECT_EQ(Str(d.GetString()), "\"Paper White\" = \"say \\\"hi\\\"\"");
    KvData back;
    long pos = 0;
    back.SetString(d.GetString(), pos);
    EXPECT_EQ(Str(back.GetDataName()), "Paper White");
    EXPECT_EQ(Str(back.GetValue()), "say \"hi\"");

    pos = 0;
    EXPECT_EQ(ErrorOf([&] { back.SetString("a b c", pos); }), 19u);

    struct Case
    {
        const char* text;
        unsigned long flags;
        bool match;
    };
    const Case cases[] = {
        {"Paper White", 0x01, true}, {"Paper White", 0x04, true}, {"Paper White", 0x02, false},
        {"say \"hi\"", 0x08, true},  {"Paper*", 0x10, true},      {"Paper*", 0x01, false},
        {"say*", 0x20, true},        {"say*", 0x10, false},       {"x", 0x3f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.Match(c.text, c.flags), c.match) << c.text << " " << c.flags;
}

// A path of n names "a/a/.../x".
std::string DeepPath(int n)
{
    std::string path;
    for (int i = 1; i < n; ++i)
        path += "a/";
    return path + "x";
}

TEST(KvDataBase, NestingIsBoundedAndNeverExhaustsTheStack)
{
    // As deep as the text form reads back: made, copied, merged, written and read.
    KvDataBase db;
    db.SetString(DeepPath(KvDataBase::kMaxDepth).c_str(), "deep");
    KvDataBase copy(db);
    KvDataBase merged;
    merged.MergeDB(&db, false, true);
    KvDataBase back;
    back.ReadFromString(copy.WriteToString());
    for (const KvDataBase* d : {&copy, &merged, &back})
        EXPECT_EQ(Str(d->GetString(DeepPath(KvDataBase::kMaxDepth).c_str(), "")), "deep");

    // One level more, or a hostile 50,000 levels: error 3 and nothing is made.
    for (int n : {KvDataBase::kMaxDepth + 1, 50000})
    {
        KvDataBase refused;
        EXPECT_EQ(ErrorOf([&] { refused.SetString(DeepPath(n).c_str(), "v"); }), 3u) << n;
        EXPECT_EQ(ErrorOf([&] { refused.GetDB(DeepPath(n).c_str(), true); }), 3u) << n;
        EXPECT_EQ(refused.GetCount(), 0) << n;
    }
    // SetDB counts the levels of the data base it is given.
    KvDataBase* chain = new KvDataBase;
    chain->SetString(DeepPath(KvDataBase::kMaxDepth - 1).c_str(), "v");
    KvDataBase holder;
    holder.SetDB("one", chain, false);
    EXPECT_EQ(ErrorOf([&] { holder.SetDB("one/two", chain, false); }), 3u);
    EXPECT_FALSE(holder.Exists("one/two"));
    chain->Delete();

    // Levels linked one by one through SetDB each stay within the bound, yet reach
    // any depth: destroying such a chain must not recurse, and copying, merging or
    // writing it is refused with error 3.
    KvDataBase* top = new KvDataBase;
    KvDataBase* level = top;
    for (int i = 0; i < 50000; ++i)
    {
        KvDataBase* next = new KvDataBase;
        level->SetDB("a", next, true);
        level = next;
    }
    EXPECT_EQ(ErrorOf([&] { KvDataBase copied(*top); }), 3u);
    KvDataBase target;
    target.SetString("kept", "1");
    EXPECT_EQ(ErrorOf([&] { target.MergeDB(top, true, true); }), 3u);
    EXPECT_EQ(ErrorOf([&] { target = *top; }), 3u);
    EXPECT_EQ(Str(target.WriteToString()), "kept = 1\r");
    EXPECT_EQ(ErrorOf([&] { top->WriteToString(); }), 3u);
    top->Delete();
}

TEST(KvDataBase, ReadsManyEntriesAtOneLevel)
{
    // The reader gathers a level's entries and moves them into the array at once:
    // all of them arrive, in order.
    const int kN = 100000;
    std::string text;
    for (int i = 0; i < kN; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    KvDataBase db;
    db.ReadFromString(KvString(text.c_str()));
    ASSERT_EQ(db.GetCount(), kN);
    EXPECT_EQ(Str(db.GetIndexedName(0)), "k0");
    EXPECT_EQ(Str(db.GetIndexedValue(kN / 2)), "50000");
    EXPECT_EQ(Str(db.GetIndexedValue(kN - 1)), "99999");
}

TEST(KvDataBase, NameLookupFollowsEveryChangeOfALargeLevel)
{
    // A level grows past the size at which its names are indexed, shrinks below it and
    // is read anew, with repeated names throughout: after every change each name is
    // found at the first entry holding it, as a search through the entries finds it.
    std::vector<std::string> model;
    KvDataBase db;
    unsigned state = 12345;
    auto next = [&state](unsigned range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    auto check = [&](int step)
    {
        ASSERT_EQ(db.GetCount(), static_cast<int>(model.size())) << "step " << step;
        for (unsigned n = 0; n < 90; ++n)
        {
            const std::string name = "n" + std::to_string(n);
            int first = -1;
            for (size_t i = 0; i < model.size() && first < 0; ++i)
                if (model[i] == name) first = static_cast<int>(i);
            ASSERT_EQ(db.GetIndex(KvString(name.c_str())), first) << "step " << step << " " << name;
            ASSERT_EQ(db.Exists(KvString(name.c_str())), first >= 0);
        }
    };
    for (int step = 0; step < 600; ++step)
    {
        const std::string name = "n" + std::to_string(next(90));
        const unsigned op = next(10);
        if (op < 5)
        {
            // A write by path appends only a new name.
            db.SetString(KvString(name.c_str()), KvString("v"));
            bool known = false;
            for (const std::string& m : model)
                known = known || m == name;
            if (!known) model.push_back(name);
        }
        else if (op < 7)
        {
            // An appending merge repeats a name.
            KvDataBase one;
            one.SetString(KvString(name.c_str()), KvString("w"));
            db.MergeDB(&one, true, false);
            model.push_back(name);
        }
        else if (op < 8 && !model.empty())
        {
            const int index = static_cast<int>(next(static_cast<unsigned>(model.size())));
            db.RemoveIndex(index);
            model.erase(model.begin() + index);
        }
        else if (op < 9)
        {
            db.Remove(KvString(name.c_str()));
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i] == name)
                {
                    model.erase(model.begin() + static_cast<long>(i));
                    break;
                }
        }
        else
        {
            // Read back from the text form: same entries in the same order.
            db.ReadFromString(db.WriteToString());
        }
        check(step);
        if (step == 300)
        {
            db.Clear();
            model.clear();
            check(step);
        }
    }
}

TEST(KvDataBase, NameLookupCostDoesNotDependOnTheNames)
{
    // Names a file could choose to share one start slot of a fixed FNV-1a table as large
    // as the level needs (four slots an entry, so 2048 for 512 names): open addressing
    // would probe the whole run on every insertion and lookup, quadratic in the count.
    // The index compares names about log2(n) times per operation, whatever they are,
    // and the entries keep the order they came in.
    constexpr int kN = 512;
    constexpr uint64_t kSlotMask = 2047;
    std::vector<std::string> names;
    char name[12] = "c";
    for (uint32_t counter = 0; names.size() < static_cast<size_t>(kN); ++counter)
    {
        uint64_t h = 14695981039346656037ULL;
        for (int i = 0; i < 8; ++i)
        {
            name[1 + i] = static_cast<char>('a' + ((counter >> (4 * i)) & 15));
            h ^= static_cast<unsigned char>(name[1 + i]);
            h *= 1099511628211ULL;
        }
        h = 14695981039346656037ULL;
        for (int i = 0; i < 9; ++i)
        {
            h ^= static_cast<unsigned char>(name[i]);
            h *= 1099511628211ULL;
        }
        if (((h ^ (h >> 32)) & kSlotMask) == 0) names.emplace_back(name, 9);
    }

    KvDataBase db;
    const long long before = KvDataBaseNameComparisons();
    for (int i = 0; i < kN; ++i)
        db.SetString(KvString(names[static_cast<size_t>(i)].c_str()), KvString("v"));
    for (int i = 0; i < kN; ++i)
        ASSERT_EQ(db.GetIndex(KvString(names[static_cast<size_t>(i)].c_str())), i);
    const long long comparisons = KvDataBaseNameComparisons() - before;
    RecordProperty("name_comparisons", std::to_string(comparisons));
    // Per name a look-up and an insertion, then a look-up, each of at most a balanced
    // tree's height (under 1.45 log2 n + 1): at most 5 n log2 n, where one probe run of
    // the table costs n^2 / 2 for the insertions alone.
    const long long log2n = 9;
    EXPECT_LE(comparisons, 5LL * kN * log2n) << comparisons;
    for (int i = 0; i < kN; ++i)
        ASSERT_EQ(Str(db.GetIndexedName(i)), names[static_cast<size_t>(i)]);
}

} // namespace file_KvDataBaseTest
