#include "Kaleidon/QuillProfiler.h"

#include "KvData/KvDataBase.h"

QuillProfiler::QuillProfiler() : fOptions(new KvDataBase(), true) {}

QuillProfiler::~QuillProfiler() = default;

void QuillProfiler::SetOption(const KvString& key, const KvString& value)
{
    fOptions->SetString(key, value);
}

KvString QuillProfiler::GetOption(const KvString& key, const KvString& defaultValue,
                                  bool storeDefault)
{
    if (storeDefault) return fOptions->GetString(key, defaultValue, true);
    return static_cast<const KvDataBase&>(*fOptions).GetString(key, defaultValue);
}

bool QuillProfiler::HasOption(const KvString& key) const
{
    return fOptions->Exists(key);
}
