// The profile calculator's option store: string options by key, as the calculator and
// the tools it drives read them. Only the store is here; the calculation itself is
// built on it elsewhere.
#pragma once

#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"

class KvDataBase;

class QuillProfiler : public KvObject
{
public:
    QuillProfiler();
    ~QuillProfiler() override;

    // Sets (or replaces) one option.
    virtual void SetOption(const KvString& key, const KvString& value);
    // The option's value, or defaultValue when it is not set; with storeDefault the
    // default is then stored, so that later readers and the saved settings see it.
    virtual KvString GetOption(const KvString& key, const KvString& defaultValue,
                               bool storeDefault);
    virtual bool HasOption(const KvString& key) const;

    // The store itself (never null).
    KvDataBase* GetOptions() const { return fOptions.Get(); }

private:
    KvSmartPtr<KvDataBase> fOptions;
};
