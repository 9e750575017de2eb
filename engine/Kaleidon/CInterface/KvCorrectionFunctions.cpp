// Measurement-correction handles of the C interface: a correction session (a chart
// list and its settings) driven by key/value commands, fed from files or data sets,
// and read back as text, sizes and single patches.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvDataSets.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/MeasCo/KDNMeasurementCorrection.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvMatrix.h"

namespace
{

KDNMeasurementCorrection* Correction(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kCorrection, who);
    return static_cast<KDNMeasurementCorrection*>(handle);
}

// The session of a call that changes it (a command, new data): claimed for the call.
KDNMeasurementCorrection* ChangedCorrection(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kCorrection, who);
    KvChangeHandle(handle, KvHandleKind::kCorrection, who);
    return static_cast<KDNMeasurementCorrection*>(handle);
}

// The chart the reading functions see: entry 0 of the list (an empty chart while the
// list is empty).
const KvColorChart& CurrentChart(void* handle, const char* who)
{
    return Correction(handle, who)->GetData().GetData(0);
}

// Copies one column of m into out (room for length values); a column index outside
// the matrix is error 7, a column longer than length error 23.
// The values of patch index, refused (23) when they do not fit a buffer of length values.
KvVector ColumnFor(const KvMatrix& m, long index, long length, const char* buffer)
{
    // Indices beyond the range of int would wrap around to another patch.
    if (index < INT_MIN || index > INT_MAX)
        throw KvError(
            7,
            KvString::printf("KvCorrectionGetDataSample: patch %ld is out of range", index).c_str(),
            __FILE__, __LINE__);
    KvVector column = m.GetColVector(static_cast<int>(index));
    if (column.GetDim() > length)
        throw KvError(23,
                      KvString::printf("KvCorrectionGetDataSample: the buffer %s of %ld values "
                                       "is shorter than the %d channels of the chart's '%s' "
                                       "values",
                                       buffer, length, column.GetDim(),
                                       KvColorType::GetName(column.GetType()).c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    return column;
}

void WriteColumn(const KvVector& column, double* out)
{
    for (int c = 0; c < column.GetDim(); ++c)
        out[c] = column[c];
}

} // namespace

extern "C" void* KvNewKvCorrectionRef(void)
{
    return KvQuietFrame<void*>(nullptr,
                               []
                               {
                                   KvSmartPtr<KDNMeasurementCorrection> c(
                                       new KDNMeasurementCorrection(), true);
                                   KvAddHandle(c.Get(), KvHandleKind::kCorrection,
                                               sizeof(KDNMeasurementCorrection));
                                   c->NewRef(); // the caller's reference
                                   return static_cast<void*>(c.Get());
                               });
}

extern "C" void KvFreeKvCorrectionRef(void* ref)
{
    if (ref == nullptr) return;
    KvQuietFrame(0,
                 [&]
                 {
                     // A handle of another kind, one freed before or an address the
                     // interface never handed out is left alone.
                     KvReleaseHandle(ref, KvHandleKind::kCorrection,
                                     [](void* h)
                                     { static_cast<KDNMeasurementCorrection*>(h)->Delete(); });
                     return 0;
                 });
}

extern "C" long KvDoCorrection(void* ref, const char* key, const char* value,
                               KvProgressCallBack progress, void* user)
{
    if (ref == nullptr) return KvArgError("KvDoCorrection: no correction");
    if (key == nullptr) return KvArgError("KvDoCorrection: no key");
    return KvCallFrame(
        [&]() -> long
        {
            ChangedCorrection(ref, "KvDoCorrection")
                ->DoCommand(KvString(key), KvString(value != nullptr ? value : ""), progress, user);
            return 0;
        });
}

extern "C" long KvCorrectionSetData(void* ref, int count, KvVectorDataSet* dcs,
                                    KvVectorDataSet* pcs)
{
    if (ref == nullptr) return KvArgError("KvCorrectionSetData: no correction");
    return KvCallFrame(
        [&]() -> long
        {
            KDNMeasurementCorrection* session = ChangedCorrection(ref, "KvCorrectionSetData");
            // Fewer than 0 patches are no count.
            if (count < 0)
                throw KvError(3,
                              KvString::printf("KvCorrectionSetData: a patch count of %d is "
                                               "below 0",
                                               count)
                                  .c_str(),
                              __FILE__, __LINE__);
            // A chart of no values (0 patches, or neither set) is none to add: refused
            // with the code of a chart without data, in words that name the empty sets
            // rather than a file the caller never gave.
            if (count == 0 || (dcs == nullptr && pcs == nullptr))
                throw KvError(19,
                              (count == 0 ? KvString("KvCorrectionSetData: a patch count of 0: "
                                                     "the device and measured sets add no "
                                                     "values, so there is no chart to add")
                                          : KvString("KvCorrectionSetData: neither a device "
                                                     "set nor a measured set: there is no "
                                                     "chart to add"))
                                  .c_str(),
                              __FILE__, __LINE__);
            const KvMatrix device = KvDataProc2Matrix(count, dcs, KvDataRole::Device,
                                                      "KvCorrectionSetData: device set");
            const KvMatrix measured = KvDataProc2Matrix(
                count, pcs, KvDataRole::Measured, "KvCorrectionSetData: measured set", &device);
            KvCheckPrintMeasurements(measured, "KvCorrectionSetData: measured set");
            // The session corrects colours: densities would be dropped from its data.
            const unsigned long mtype = measured.GetType();
            if (mtype == 'DENS' || mtype == 'dens')
                throw KvError(10,
                              ("KvCorrectionSetData: measured set: typed '" +
                               KvColorType::GetName(mtype) +
                               "', densities, which the correction session cannot use: it "
                               "needs Lab, XYZ or spectral measurements")
                                  .c_str(),
                              __FILE__, __LINE__);
            session->AddDataSet(KvColorChart(device, measured, nullptr));
            return 0;
        });
}

namespace
{
// The session's command on the file: the file handle, then the session, each refused by
// name; the command runs as KvDoCorrection runs it.
long FileCommand(void* ref, KvFileSpec* file, const char* command, const char* who)
{
    return KvCallFrame(
        [&]() -> long
        {
            const KvString name = KvFileOf(file, who).GetFullName();
            ChangedCorrection(ref, who)->DoCommand(KvString(command), name, nullptr, nullptr);
            return 0;
        });
}
} // namespace

extern "C" long KvCorrectionReadData(void* ref, KvFileSpec* file)
{
    return FileCommand(ref, file, "AddFile", "KvCorrectionReadData");
}

extern "C" long KvCorrectionWriteData(void* ref, KvFileSpec* file)
{
    return FileCommand(ref, file, "SaveFile", "KvCorrectionWriteData");
}

extern "C" void* KvCorrectionWriteToMemory(void* ref, long* length)
{
    // A null session gives null with its message, the length untouched.
    if (ref == nullptr)
    {
        KvArgError("KvCorrectionWriteToMemory: no correction");
        return nullptr;
    }
    return KvQuietFrame<void*>(nullptr,
                               [&]() -> void*
                               {
                                   // The handle before anything is written: a freed or
                                   // foreign handle leaves the length as it was, as null
                                   // does; a live session's failure below leaves it 0.
                                   KDNMeasurementCorrection* session =
                                       Correction(ref, "KvCorrectionWriteToMemory");
                                   if (KvRefuseHandleOutput(length, "KvCorrectionWriteToMemory",
                                                            "length", sizeof(long)) != 0)
                                       return nullptr;
                                   if (length != nullptr) *length = 0;
                                   const KvString format = session->GetSettings().GetString(
                                       KvString("Format"), KvString("CGATS"));
                                   const KvColorChart& chart =
                                       CurrentChart(ref, "KvCorrectionWriteToMemory");
                                   KvString text;
                                   if (format.cmpIgnoreCase("CGATS") == 0)
                                       text = chart.WriteToString();
                                   else if (format.cmpIgnoreCase("CxF") == 0)
                                   {
                                       KvTinyXMLWriter document;
                                       chart.WriteToCxF(document);
                                       text = document.SaveString();
                                   }
                                   else
                                       throw KvError(3,
                                                     KvString::printf("KvCorrectionWriteToMemory: "
                                                                      "\"Format\" \"%s\" is none "
                                                                      "of CGATS, CxF",
                                                                      format.c_str())
                                                         .c_str(),
                                                     __FILE__, __LINE__);
                                   const long size = text.length();
                                   // Null says why, not with the reason of an earlier call.
                                   if (size <= 0)
                                       throw KvError(3,
                                                     "KvCorrectionWriteToMemory: the session "
                                                     "holds no data to write",
                                                     __FILE__, __LINE__);
                                   void* block = KvNewMemory(size);
                                   if (block == nullptr) return nullptr;
                                   std::memcpy(block, text.c_str(), static_cast<size_t>(size));
                                   if (length != nullptr) *length = size;
                                   return block;
                               });
}

extern "C" long KvCorrectionGetDataInfo(void* ref, long* sampleCount, long* dcsChannels,
                                        long* pcsChannels, long* dcsType, long* pcsType)
{
    if (ref == nullptr) return KvArgError("KvCorrectionGetDataInfo: no correction");
    return KvCallFrame(
        [&]() -> long
        {
            Correction(ref, "KvCorrectionGetDataInfo");
            const std::pair<const void*, const char*> outputs[] = {{sampleCount, "sampleCount"},
                                                                   {dcsChannels, "dcsChannels"},
                                                                   {pcsChannels, "pcsChannels"},
                                                                   {dcsType, "dcsType"},
                                                                   {pcsType, "pcsType"}};
            for (const auto& [output, name] : outputs)
                if (const long r =
                        KvRefuseHandleOutput(output, "KvCorrectionGetDataInfo", name, sizeof(long)))
                    return r;
            const KvColorChart& chart = CurrentChart(ref, "KvCorrectionGetDataInfo");
            const KvMatrix device = chart.GetMatrix('DCS ');
            const KvMatrix measured = chart.GetMatrix('CIE ');
            if (sampleCount != nullptr)
                *sampleCount =
                    device.Width() > measured.Width() ? device.Width() : measured.Width();
            if (dcsChannels != nullptr) *dcsChannels = device.Height();
            if (pcsChannels != nullptr) *pcsChannels = measured.Height();
            if (dcsType != nullptr) *dcsType = static_cast<long>(device.GetType());
            if (pcsType != nullptr) *pcsType = static_cast<long>(measured.GetType());
            return 0;
        });
}

extern "C" long KvCorrectionGetDataSample(void* ref, long index, long dcsLength, long pcsLength,
                                          double* dcsOut, double* pcsOut)
{
    if (ref == nullptr) return KvArgError("KvCorrectionGetDataSample: no correction");
    return KvCallFrame(
        [&]() -> long
        {
            Correction(ref, "KvCorrectionGetDataSample");
            if (const long r = KvRefuseHandleOutput(
                    dcsOut, "KvCorrectionGetDataSample", "dcsOut",
                    dcsLength > 0 ? static_cast<size_t>(dcsLength) * sizeof(double) : 1))
                return r;
            if (const long r = KvRefuseHandleOutput(
                    pcsOut, "KvCorrectionGetDataSample", "pcsOut",
                    pcsLength > 0 ? static_cast<size_t>(pcsLength) * sizeof(double) : 1))
                return r;
            const KvColorChart& chart = CurrentChart(ref, "KvCorrectionGetDataSample");
            // Nothing asked, nothing read: any index is fine.
            const bool dcsAsked = dcsLength > 0 && dcsOut != nullptr;
            const bool pcsAsked = pcsLength > 0 && pcsOut != nullptr;
            if (!dcsAsked && !pcsAsked) return 0;
            const KvMatrix dcs = chart.GetMatrix('DCS '), pcs = chart.GetMatrix('CIE ');
            // The index against the chart's patches before anything is written; a side the
            // chart holds no values of (device values without measurements) is skipped.
            const long patches = std::max<long>(dcs.Width(), pcs.Width());
            if (index < 0 || index >= patches)
                throw KvError(7,
                              KvString::printf("KvCorrectionGetDataSample: patch %ld is outside "
                                               "the chart of %ld patches",
                                               index, patches)
                                  .c_str(),
                              __FILE__, __LINE__);
            // Both buffers are checked before either is written: a refusal writes nothing.
            const KvVector device = dcsAsked && dcs.Width() > 0
                                        ? ColumnFor(dcs, index, dcsLength, "dcsOut")
                                        : KvVector();
            const KvVector measured = pcsAsked && pcs.Width() > 0
                                          ? ColumnFor(pcs, index, pcsLength, "pcsOut")
                                          : KvVector();
            if (dcsAsked) WriteColumn(device, dcsOut);
            if (pcsAsked) WriteColumn(measured, pcsOut);
            return 0;
        });
}

extern "C" long KvCorrectionGetCxFReading(void* ref, char* text, int len, long* objects)
{
    if (ref == nullptr) return KvArgError("KvCorrectionGetCxFReading: no correction");
    if (text == nullptr) return KvArgError("KvCorrectionGetCxFReading: no text");
    return KvCallFrame(
        [&]() -> long
        {
            Correction(ref, "KvCorrectionGetCxFReading");
            if (const long r = KvRefuseHandleOutput(text, "KvCorrectionGetCxFReading", "text",
                                                    len > 0 ? static_cast<size_t>(len) : 1))
                return r;
            if (const long r = KvRefuseHandleOutput(objects, "KvCorrectionGetCxFReading", "objects",
                                                    sizeof(long)))
                return r;
            const KvDataBase& info = CurrentChart(ref, "KvCorrectionGetCxFReading").GetDB();
            KvString answer;
            long count = 0;
            if (info.Exists(KvString(".CxF/Reading/Condition")))
            {
                answer = info.GetString(KvString(".CxF/Reading/Condition"), KvString());
                const KvString ids = info.GetString(KvString(".CxF/Reading/Entries"), KvString());
                if (!ids.isEmpty()) answer += KvString("\n") + ids;
                count = std::atol(
                    info.GetString(KvString(".CxF/Reading/Objects"), KvString("0")).c_str());
            }
            if (len <= 0 || answer.length() >= len) return 6L;
            std::memcpy(text, answer.c_str(), static_cast<size_t>(answer.length()) + 1);
            if (objects != nullptr) *objects = count;
            return 0L;
        });
}
