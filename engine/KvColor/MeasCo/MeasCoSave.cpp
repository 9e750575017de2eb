/*
 * Saves a chart by writing it to a temporary folder first, reading the finished bytes back and
 * handing them to KvReplaceFile, so a writer that fails midway never touches the target.
 * MeasCoSave wraps this as a step: "Name" must set the target before ProcessChart runs, and one
 * successful save uses it up. PrivateFolder cleans up through its destructor, on success and on an
 * exception alike.
 */
#include "KvColor/MeasCo/MeasCoSave.h"
#include "KvColor/MeasCo/MeasCoSteps.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvReplaceFile.h"
#include "KvSystem/KvSystem.h"

namespace
{
[[noreturn]] void FailSave(unsigned long code, const KvString& message, int line)
{
    throw KvError(code, message.c_str(), __FILE__, line);
}

// A folder of our own below the temporary folder, removed with what it holds when the
// write is over.
class PrivateFolder
{
public:
    PrivateFolder()
    {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* tmp = getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvik-save-XXXXXX";
        // mkdtemp overwrites the six X in place, so it needs a writable buffer that ends in a null
        // character.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            FailSave(12, KvString("no temporary folder for the save"), __LINE__);
        fPath = buffer.data();
    }
    ~PrivateFolder()
    {
        // The file has to go first, because rmdir removes only an empty folder.
        if (!fFile.empty()) unlink(fFile.c_str());
        rmdir(fPath.c_str());
    }
    // Only the latest file is remembered for removal, so one folder serves one file.
    KvFileSpec File(const KvString& name)
    {
        fFile = fPath + "/" + name.c_str();
        return KvFileSpec(KvString(fFile.c_str()));
    }

private:
    std::string fPath;
    std::string fFile;
};
} // namespace

void MeasCoWriteChartFile(const KvColorChart& chart, const KvFileSpec& fileSpec)
{
    if (!fileSpec.IsFile()) FailSave(37, KvString("No file specified"), __LINE__);
    PrivateFolder folder;
    // The temporary file bears the target's own name, so a format chosen by the name is the same
    // for both.
    const KvFileSpec temporary = folder.File(fileSpec.GetName());
    chart.WriteToFile(temporary);
    std::vector<char> bytes;
    {
        KvFile file(temporary, kKvAccessRead);
        file.Open(kKvAccessRead);
        // A length of zero or less leaves the buffer empty and skips the read.
        const long long length = file.Length();
        bytes.resize(static_cast<size_t>(length > 0 ? length : 0));
        if (!bytes.empty()) file.Read(bytes.data(), static_cast<unsigned long>(bytes.size()));
        file.Close();
    }
    KvReplaceFile(fileSpec, bytes.data(), static_cast<long>(bytes.size()));
}

MeasCoSave::MeasCoSave() = default;
MeasCoSave::~MeasCoSave() = default;

void MeasCoSave::SetParam(const KvMessage&)
{
    FailSave(3, KvString("the save step takes no message"), __LINE__);
}

void MeasCoSave::SetParam(const KvString& key, const KvString& value)
{
    if (key == "Name")
    {
        // An empty name keeps a target set earlier; without one it only records an error text and
        // does not throw.
        if (!value.isEmpty())
            fFile.SetFullName(value.UnQuoteString());
        else if (!fFile.IsFile())
            fError = "No file specified";
    }
    else if (key == "Copyright")
        fCopyright = value;
    else if (key == "ICCCreator")
        fICCCreator = value;
    else if (key == "CxFCreator")
        fCxFCreator = value;
    else
        FailSave(3, KvString("the save step has no setting ") + key.QuoteString(), __LINE__);
}

bool MeasCoSave::CanProcess(const MeasCoData& list)
{
    const long marked = list.GetMarkedCount();
    if (marked == 1) return true;
    return marked == 0 && list.GetCount() == 1;
}

KvColorChart MeasCoSave::ProcessChart(const KvColorChart& chart, KvDataBase*, KvProgress*)
{
    KvColorChart copy(chart);
    MeasCoWriteChartFile(copy, fFile);
    copy.SetFileSpec(fFile);
    // Reached only after a successful write: if the write throws, the step keeps its target and
    // can be run again.
    fFile.SetName(KvString());
    return copy;
}

MeasCoTool* MeasCoNewSave()
{
    return new MeasCoSave;
}
