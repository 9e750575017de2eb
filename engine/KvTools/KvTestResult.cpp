/*
 * Records test outcomes as entries of nested data bases and reads them back by name. Lookups by
 * name share Find. The text and success getters reach it through FindExisting, which turns a miss
 * into an error, while the matching setters reach it through FindOrCreate, which adds the result
 * instead. The class has no fields of its own, so its whole state is in the inherited data base,
 * and a result's values may be set in any order.
 */
#include "KvTools/KvTestResult.h"

#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"

namespace
{
const char* const kTests = "Tests";
}

KvTestResult::KvTestResult() = default;
KvTestResult::KvTestResult(const KvTestResult& other) = default;
KvTestResult& KvTestResult::operator=(const KvTestResult& other) = default;
KvTestResult::~KvTestResult() = default;

void KvTestResult::SetName(const KvString& name)
{
    SetString("Name", name);
}

void KvTestResult::SetDescription(const KvString& text)
{
    SetString("Description", text);
}

int KvTestResult::GetCount() const
{
    const KvDataBase* tests = GetDB(kTests);
    return tests != nullptr ? tests->GetCount() : 0;
}

KvString KvTestResult::GetName(int i) const
{
    const KvDataBase* tests = GetDB(kTests);
    if (tests == nullptr) throw KvError(9, "no test results", __FILE__, __LINE__);
    const KvDataBase* entry = tests->GetIndexedDB(i);
    if (entry == nullptr) throw KvError(9, "test result without data", __FILE__, __LINE__);
    return entry->GetString("Name", KvString());
}

// By key (the name as a path below "Tests"), then by the first matching display name.
KvDataBase* KvTestResult::Find(const KvString& name) const
{
    KvDataBase* tests = GetDB(kTests);
    if (tests == nullptr) return nullptr;
    if (KvDataBase* byKey = tests->GetDB(name)) return byKey;
    for (int i = 0; i < tests->GetCount(); ++i)
    {
        KvDataBase* entry = tests->GetIndexedDB(i);
        // An entry that is no child data base comes back null and is skipped, so it doesn't end
        // the search.
        if (entry != nullptr && entry->GetString("Name", KvString()) == name) return entry;
    }
    return nullptr;
}

// The caller passes its own line, so the error points at the getter that missed, not at this
// helper.
KvDataBase* KvTestResult::FindExisting(const KvString& name, int line) const
{
    KvDataBase* entry = Find(name);
    if (entry == nullptr) throw KvError(9, "no such test result", __FILE__, line);
    return entry;
}

// A name without a result gets a new one, named by the number of results before it.
KvDataBase* KvTestResult::FindOrCreate(const KvString& name)
{
    KvDataBase* tests = GetDB(kTests, true);
    if (KvDataBase* entry = Find(name)) return entry;
    KvString number;
    // With two results present the new key is "2", as numbering starts at 0.
    number.ltoa(tests->GetCount());
    KvSmartPtr<KvDataBase> entry(new KvDataBase(), true);
    entry->SetString("Name", name);
    // Without adopting, the store takes its own reference; that keeps the returned pointer valid
    // once the local smart pointer lets go.
    tests->SetDB(number, entry.Get(), false);
    return entry.Get();
}

bool KvTestResult::Exists(const KvString& name) const
{
    return Find(name) != nullptr;
}

bool KvTestResult::GetSuccess(const KvString& name) const
{
    return FindExisting(name, __LINE__)->GetBoolean("Success", true);
}

// Tells a recorded success from the default, since GetSuccess answers true for both.
bool KvTestResult::HasSuccess(const KvString& name) const
{
    const KvDataBase* entry = Find(name);
    return entry != nullptr && entry->Exists("Success");
}

KvString KvTestResult::GetResultText(const KvString& name) const
{
    return FindExisting(name, __LINE__)->GetString("ResultText", KvString());
}

KvString KvTestResult::GetErrorText(const KvString& name) const
{
    return FindExisting(name, __LINE__)->GetString("ErrorText", KvString());
}

void KvTestResult::SetSuccess(const KvString& name, bool success)
{
    FindOrCreate(name)->SetString("Success", success ? "true" : "false");
}

void KvTestResult::SetResultText(const KvString& name, const KvString& text)
{
    FindOrCreate(name)->SetString("ResultText", text);
}

void KvTestResult::SetErrorText(const KvString& name, const KvString& text)
{
    FindOrCreate(name)->SetString("ErrorText", text);
}

// Writes no "Name" into db: unless db brings one, the result is found by key only.
void KvTestResult::SetResultDB(const KvString& key, KvDataBase* db, bool adopt)
{
    if (db == nullptr) return;
    GetDB(kTests, true)->SetDB(key, db, adopt);
}

KvDataBase* KvTestResult::GetResultDB(const KvString& key) const
{
    return Find(key);
}
