// The save step: writes the chart in scope to the file its caller names, in the format
// the file's kind selects (CGATS text, CxF3, ...). The file is replaced as a whole: a
// save that fails keeps the earlier file.
#pragma once

#include "KvColor/MeasCo/MeasCoTool.h"
#include "KvIO/KvFileSpec.h"

class MeasCoSave : public MeasCoTool
{
public:
    MeasCoSave();
    ~MeasCoSave() override;

    KvString GetName() const override { return KvString("Save Data"); }
    void SetParam(const KvMessage& message) override;
    // "Name" (the target path, quotes removed), "Copyright", "ICCCreator",
    // "CxFCreator"; any other key is error 3.
    void SetParam(const KvString& key, const KvString& value) override;
    bool IsValid() const override { return fFile.IsFile(); }
    KvString GetError() const override { return fError; }
    // Exactly one chart marked, or else exactly one chart in the list.
    bool CanProcess(const MeasCoData& list) override;
    // Writes a copy of chart to the step's file; the copy then names that file. The
    // step's file loses its name, so a second chart of the same run finds none.
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase* info,
                              KvProgress* progress) override;
    // The chart is written in the colour type it holds.
    bool ComputesOnColours() const override { return false; }

    const KvFileSpec& GetFile() const { return fFile; }

    KV_DECLARE_CAST(MeasCoSave, MeasCoTool)

private:
    KvFileSpec fFile;
    KvString fCopyright;
    KvString fICCCreator;
    KvString fCxFCreator;
};

// Writes chart to fileSpec by the file's kind so that the file is replaced only when
// the whole text or document was made: the writer's output goes to a private
// temporary folder first and reaches the target through KvReplaceFile.
void MeasCoWriteChartFile(const KvColorChart& chart, const KvFileSpec& fileSpec);
