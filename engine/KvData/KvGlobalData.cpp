/*
 * Keeps the engine's process-wide settings in one data base made on first access, beside a second
 * one that records the starting values of the tuning variables. Each typed accessor takes the
 * shared lock, gets the store through Current(), which runs Init() when there is none, and
 * forwards to the data base. The one-argument readers first find their row in a constant table,
 * which gives type, default and store rule, and then call the three-argument ones. Init, SaveVars
 * and Current can call one another while the lock is held, so it has to be recursive.
 */
#include "KvData/KvGlobalData.h"

#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvData/KvDataBase.h"
#include "KvSystem/KvForkLocks.h"

#include <mutex>

double gBrightenerSrc2DstFactor = 0.15;
std::atomic<long> gDensityMode{1};
double gSeparationDefaultFactor = 0.9;
long gInvColorFlags = 1;
double gInvColorDefaultRho = 0.7;
double gInvColorDefaultErrLimit = 0.1;

// Null until the first Init; Current() tests this pointer to make the store on demand.
KvDataBase* KvGlobalData::mgDataBase = nullptr;
KvDataBase* KvGlobalData::mgDefaultDataBase = nullptr;

namespace
{

using Key = KvGlobalDataKey;

// Defaults are kept as text and parsed on each one-argument read by the row's type: "95" in a
// kDouble row becomes 95.0.
const KvGlobalDataKey kKeys[] = {
    {"SpotColorOptimizerSaveInfo", Key::kBool, "false", false},
    {"SpotColorOptimizerClipLo", Key::kDouble, "5", false},
    {"SpotColorOptimizerClipHi", Key::kDouble, "95", false},
    {"SpotColorOptimizerBlackChannelClipLo", Key::kDouble, "10", false},
    {"SpotColorOptimizerSingleChannelClipLo", Key::kDouble, "50", false},
    {"SpotColorOptimizerSingleChannelClipHi", Key::kDouble, "95", false},
    {"SpotColorOptimizerColorDifference", Key::kInt, "8", false},
    {"SpotColorOptimizerColorDifferenceSingleChannel", Key::kInt, "8", false},
    {"SpotColorOptimizerDeltaFactor", Key::kDouble, "0.1", false},
    // 2 when the spot colour's option value is 2 to 5.
    {"SpotColorOptimizerDeltaTolerance", Key::kDouble, "1.3", false},
    {"SpotColorWorkflowOption", Key::kInt, "1", true},
    {"ICCProfileTestSaveInkIterate", Key::kBool, "false", true},
    // Only modes 0 and 1 are valid.
    {"CustomIntent0/mode", Key::kInt, "0", true},
    // 0.5 in mode 0, 1 in mode 1.
    {"CustomIntent0/factor", Key::kDouble, "0.5", true},
    {"OOGLimit", Key::kDouble, "5", true},
    {"OOGMethod", Key::kString, "dE76", true},
    {"OOGColor", Key::kString, "255 0 255", true},
    {"UseOldBPC", Key::kBool, "false", true},
    {"ProfileCopyright", Key::kString, "Copyright (c) Orvik. All rights reserved.", true},
    {"ProfileCreator", Key::kString, "Kvra", true},
    {"ApplicationName", Key::kString, "Unknown", true},
    {"CxFCreator", Key::kString, "Orvik", true},
    {"MonitorSimulation", Key::kBool, "false", true},
    {"LinkDefaultOptions", Key::kInt, "0", true},
};

constexpr int kKeyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

// Guards the settings: readers with store write the default into the data base, and
// parallel loops may read settings from their worker threads.
std::recursive_mutex& Guard()
{
    static KvNeverDestroyed<std::recursive_mutex> mutex;
    // The initializer of a function static runs once, so the mutex is registered a single time
    // however often Guard() is called; the comma expression gives the bool its value.
    static const bool known = (KvRegisterForkMutex(*mutex, kKvForkRankGlobalData), true);
    (void)known;
    return *mutex;
}
const bool kGuardBeforeFork = KvRegisterForkStatic([] { (void)Guard(); });

// Callers hold the guard for as long as they use the reference, since an Init on another thread
// would release the data base behind it.
KvDataBase& Current()
{
    if (KvGlobalData::mgDataBase == nullptr)
        KvGlobalData::Init();
    return *KvGlobalData::mgDataBase;
}

const KvGlobalDataKey& TableKey(const KvString& key, KvGlobalDataKey::Type type)
{
    const KvGlobalDataKey* row = KvGlobalData::FindKey(key);
    // Types must match exactly, without conversion: "OOGLimit" has the default "5" but is a
    // kDouble row, so the integer reader refuses it with error 3.
    if (row == nullptr || row->type != type)
    {
        KvString message("Unknown engine setting \"");
        message += key;
        message += "\"";
        throw KvError(3, message.c_str(), __FILE__, __LINE__);
    }
    return *row;
}

} // namespace

void KvGlobalData::Init()
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    if (mgDataBase != nullptr)
    {
        KvDataBase* old = mgDataBase;
        // Cleared before the release, so that the member does not point at a data base being
        // deleted.
        mgDataBase = nullptr;
        old->Delete();
    }
    mgDataBase = new KvDataBase;
    // The new store must already be in mgDataBase here: SaveVars writes through Current(), which
    // would otherwise call Init again. The filled store then becomes the default one, and an empty
    // store takes its place.
    if (mgDefaultDataBase == nullptr)
    {
        // Once per process: the starting values of the tuning variables.
        SaveVars();
        mgDefaultDataBase = mgDataBase;
        mgDataBase = new KvDataBase;
    }
}

// When this is the first call of all, Current() runs Init, whose nested SaveVars fills the default
// store; the outer call then writes the same values into the new current store.
void KvGlobalData::SaveVars()
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    KvDataBase& db = Current();
    db.SetDouble("gBrightenerSrc2DstFactor", gBrightenerSrc2DstFactor);
    db.SetInt("gDensityMode", static_cast<int>(gDensityMode));
    db.SetDouble("gSeparationDefaultFactor", gSeparationDefaultFactor);
    db.SetInt("gInvColorFlags", static_cast<int>(gInvColorFlags));
    db.SetDouble("gInvColorDefaultRho", gInvColorDefaultRho);
    db.SetDouble("gInvColorDefaultErrLimit", gInvColorDefaultErrLimit);
}

int KvGlobalData::GetInt(const KvString& key, int defaultValue, bool store)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    return Current().GetInt(key, defaultValue, store);
}

double KvGlobalData::GetDouble(const KvString& key, double defaultValue, bool store)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    return Current().GetDouble(key, defaultValue, store);
}

bool KvGlobalData::GetBool(const KvString& key, bool defaultValue, bool store)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    return Current().GetBoolean(key, defaultValue, store);
}

// The returned string is constructed before the lock is released.
KvString KvGlobalData::GetString(const KvString& key, KvString defaultValue, bool store)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    return Current().GetString(key, defaultValue, store);
}

void KvGlobalData::SetInt(const KvString& key, int value)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    Current().SetInt(key, value);
}

void KvGlobalData::SetDouble(const KvString& key, double value)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    Current().SetDouble(key, value, nullptr);
}

void KvGlobalData::SetString(const KvString& key, const KvString& value)
{
    const KvForkLockGuard<std::recursive_mutex> lock(Guard());
    Current().SetString(key, value);
}

const KvGlobalDataKey* KvGlobalData::GetKeyTable(int* count)
{
    if (count != nullptr)
        *count = kKeyCount;
    return kKeys;
}

// Compares whole keys row by row, with no pattern for numbered keys: "CustomIntent0/mode" has a
// row, "CustomIntent1/mode" gives null.
const KvGlobalDataKey* KvGlobalData::FindKey(const KvString& key)
{
    for (const KvGlobalDataKey& row : kKeys)
        if (key == row.key)
            return &row;
    return nullptr;
}

int KvGlobalData::GetInt(const KvString& key)
{
    const KvGlobalDataKey& row = TableKey(key, KvGlobalDataKey::kInt);
    // The table is constant and is read without the lock; the three-argument overload takes it for
    // the store.
    return GetInt(key, static_cast<int>(KvString(row.defaultValue).atol()), row.store);
}

double KvGlobalData::GetDouble(const KvString& key)
{
    const KvGlobalDataKey& row = TableKey(key, KvGlobalDataKey::kDouble);
    return GetDouble(key, KvString(row.defaultValue).atof(), row.store);
}

bool KvGlobalData::GetBool(const KvString& key)
{
    const KvGlobalDataKey& row = TableKey(key, KvGlobalDataKey::kBool);
    // Only the exact text "true" counts as true; any other default text reads as false.
    return GetBool(key, KvString(row.defaultValue) == "true", row.store);
}

KvString KvGlobalData::GetString(const KvString& key)
{
    const KvGlobalDataKey& row = TableKey(key, KvGlobalDataKey::kString);
    return GetString(key, KvString(row.defaultValue), row.store);
}
