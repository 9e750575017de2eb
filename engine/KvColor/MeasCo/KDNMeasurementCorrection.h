// The correction session: a list of charts and a data base of settings driven by key
// and value commands. A command stores a setting, or stores it and runs one processing
// step over the chart list, whose result then replaces the list. A failed command
// leaves the list as it was.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"
#include "KvData/KvDataBase.h"
#include "KvTools/KvProgress.h"

class KDNMeasurementCorrection : public KvObject
{
public:
    KDNMeasurementCorrection();
    ~KDNMeasurementCorrection() override;

    // Runs one command; every failure is a thrown KvError (3 for a key that is not
    // accepted, with nothing changed). The callback may be null.
    virtual void DoCommand(const KvString& key, const KvString& value, KvProgressCallBack progress,
                           void* user);
    // Appends one chart through the load step; settings and marks stay. Every chart that
    // enters the session (AddData, AddFile, AddDataSet) holds the colours of a print:
    // emission spectra are refused with error 10 naming the entry, and nothing is added.
    void AddDataSet(const KvColorChart& chart);

    const MeasCoData& GetData() const { return fData; }
    const KvDataBase& GetSettings() const { return fSettings; }

    // The accepted keys, in table order (kMeasCoKeyCount of them).
    static const char* const* GetKeys(int* count);

    // The creator text written for CxF3 files when no "Creator" is stored.
    static const char* DefaultCreator();

    KV_DECLARE_CAST(KDNMeasurementCorrection, KvObject)

private:
    void ConvertColorSpace();
    // Checks the charts of loaded from index first on as colours of a print; origin names
    // the entry that brought them.
    static void CheckPrints(const MeasCoData& loaded, int first, const KvString& origin);

    MeasCoData fData;
    KvDataBase fSettings;
};
