// The result store of the profile tests: a data base with the top-level entries "Name"
// and "Description" and one child data base per result under "Tests". A result is
// found by its key (the child's entry name) or by its display name (the child's
// "Name"); the setters create a numbered child for a name that has no result yet.
#pragma once

#include "KvData/KvDataBase.h"

class KvTestResult : public KvDataBase
{
public:
    KvTestResult();
    KvTestResult(const KvTestResult& other);
    KvTestResult& operator=(const KvTestResult& other);
    ~KvTestResult() override;

    using KvDataBase::GetName;

    void SetName(const KvString& name) override;
    void SetDescription(const KvString& text);

    // Number of results under "Tests" (0 without any).
    int GetCount() const;
    // "Name" of result i ("" when it has none). "Tests" missing or its entry i without
    // a child data base: error 9; i outside the results: error 7.
    KvString GetName(int i) const;

    bool Exists(const KvString& name) const;
    // "Success" of the result, true when it has none; no such result: error 9.
    bool GetSuccess(const KvString& name) const;
    bool HasSuccess(const KvString& name) const;
    // "ResultText" of the result, "" when it has none; no such result: error 9.
    KvString GetResultText(const KvString& name) const;
    // "ErrorText" of the result (why a test could not run), "" when it has none; no such
    // result: error 9.
    KvString GetErrorText(const KvString& name) const;

    // Write into the result, creating it when no result of that key or name exists.
    void SetSuccess(const KvString& name, bool success);
    void SetResultText(const KvString& name, const KvString& text);
    void SetErrorText(const KvString& name, const KvString& text);

    // db becomes the result under key, replacing what was there; null does nothing.
    // adopt: the store takes over the caller's reference, else it takes its own.
    void SetResultDB(const KvString& key, KvDataBase* db, bool adopt);
    // The result of that key, else the first one of that display name, else null.
    KvDataBase* GetResultDB(const KvString& key) const;

private:
    KvDataBase* Find(const KvString& name) const;
    KvDataBase* FindOrCreate(const KvString& name);
    KvDataBase* FindExisting(const KvString& name, int line) const;
};
