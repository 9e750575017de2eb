// The combine step: several charts of the list become one. Mode 0 links the charts
// (their patches appended), mode 1 joins a chart of device values alone with a chart of
// measurements alone, mode 2 links after uniting the device channels by name.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"

class MeasCoCombine : public MeasCoTool
{
public:
    MeasCoCombine();
    ~MeasCoCombine() override;

    // By mode: 0 "Link", 1 "MergeCieDcs", 2 "ChannelNameMerge", any other "Unknown Link
    // Command" (which links like mode 0).
    KvString GetName() const override;
    // Does nothing.
    void SetParam(const KvMessage& message) override;
    // "Mode" (an integer); any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    // CanMerge, CanLink or CanMergeChannels, whatever the mode.
    bool CanProcess(const MeasCoData& list) override;
    // Two charts in scope, one holding only device values and one only measurements of
    // the same number of patches.
    virtual bool CanMerge(const MeasCoData& list);
    // Two or more charts in scope with consistent measurements, all with device data of
    // one type or none with device data.
    virtual bool CanLink(const MeasCoData& list);
    // Two or more charts in scope with consistent measurements, no RGB data in the list.
    virtual bool CanMergeChannels(const MeasCoData& list);
    // The charts not in scope (unmarked) and the combined chart (marked), named
    // GetName() + ".txt": first after a join, last after a link.
    MeasCoData DoProcess(const MeasCoData& list, KvProgress* progress) override;

    int GetMode() const { return fMode; }

    KV_DECLARE_CAST(MeasCoCombine, MeasCoTool)

private:
    int fMode = 0;
};
