#pragma once

#include <atomic>

#include "KvCore/KvString.h"

class KvDataBase;

// Process-wide tuning variables with fixed starting values. Set them before the work
// that reads them starts; the density mode, which a global option of the C interface
// sets, may change at any time (atomic: a computation running meanwhile reads the old or
// the new mode for each conversion).
extern double gBrightenerSrc2DstFactor;  // 0.15
extern std::atomic<long> gDensityMode;   // 1, density mode of spectral conversions
extern double gSeparationDefaultFactor;  // 0.9, every separation object at construction
extern long gInvColorFlags;              // 1, inverse colour transforms
extern double gInvColorDefaultRho;       // 0.7, inverse colour transforms
extern double gInvColorDefaultErrLimit;  // 0.1, inverse colour transforms

// One engine setting: its key, the type of its value, its default as text and whether
// its reader stores the default when the key is missing.
struct KvGlobalDataKey
{
    enum Type
    {
        kBool,
        kInt,
        kDouble,
        kString,
    };
    const char* key;
    Type type;
    const char* defaultValue;
    bool store;
};

// The process-wide settings store of the engine: one data base behind static typed
// accessors, keyed by '/' paths. Made on first use; the accessors hold a process-wide
// lock, so that worker threads of the parallel loops may read settings (the data bases
// themselves, reached through the pointers below, are not guarded).
class KvGlobalData
{
public:
    // Discards the current settings and starts empty. The very first call also makes
    // the default data base holding the starting values of the tuning variables.
    static void Init();
    // Stores the current tuning variables under their own names.
    static void SaveVars();

    // The value at key, or the default (stored with store) when the key is missing.
    static int GetInt(const KvString& key, int defaultValue, bool store);
    static double GetDouble(const KvString& key, double defaultValue, bool store);
    static bool GetBool(const KvString& key, bool defaultValue, bool store);
    static KvString GetString(const KvString& key, KvString defaultValue, bool store);

    static void SetInt(const KvString& key, int value);
    static void SetDouble(const KvString& key, double value);
    static void SetString(const KvString& key, const KvString& value);

    // The keys in use with their defaults. Keys whose default depends on the caller
    // ("SpotColorOptimizerDeltaTolerance", "CustomIntent%d/factor") carry the common
    // case; "CustomIntent%d/..." are listed with the number 0.
    static const KvGlobalDataKey* GetKeyTable(int* count);
    // The row of a key, or null.
    static const KvGlobalDataKey* FindKey(const KvString& key);

    // Readers of a key of the table with its own default and store rule; a key not in
    // the table (or of another type) is error 3.
    static int GetInt(const KvString& key);
    static double GetDouble(const KvString& key);
    static bool GetBool(const KvString& key);
    static KvString GetString(const KvString& key);

    static KvDataBase* mgDataBase;
    static KvDataBase* mgDefaultDataBase;
};
