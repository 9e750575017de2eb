#include "KvColor/Charts/KvChartText.h"
#include "KvColor/Charts/KvChartFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <new>
#include <mutex>
#include <set>
#include <vector>

#include "KvColor/Charts/KvCGATSXML.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFChartFiles.h"
#include "KvColor/Charts/KvHVTFormat.h"
#include "KvColor/Charts/KvPSNFormat.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvThreadError.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvParallel.h"
#include "KvSystem/KvForkLocks.h"

namespace
{

struct Registry
{
    Registry();
    std::mutex lock;
    std::map<int, KvChartFileReader> readers;
    std::map<int, KvChartFileWriter> writers;
    std::vector<KvChartTextReader> textReaders;
};

// The engine's own formats.
Registry::Registry()
{
    // Photoshop swatches, ICC profiles, PSN, HVT, CGATS XML and CxF3.
    readers[kFileTypeACO] = [](KvColorChart& c, const KvFileSpec& f) { c.ReadFromACOFile(f); };
    writers[kFileTypeACO] = [](const KvColorChart& c, const KvFileSpec& f)
    { c.WriteToACOFile(f, 0, false); };
    readers[kFileTypeICC] = [](KvColorChart& c, const KvFileSpec& f) { c.ReadFromICCFile(f); };
    writers[kFileTypeICC] = [](const KvColorChart& c, const KvFileSpec& f) { c.WriteToICCFile(f); };
    readers[kFileTypePSN] = KvReadPSNChartFile;
    writers[kFileTypeHVT] = KvWriteHVTChartFile;
    readers[kFileTypeXML] = [](KvColorChart& c, const KvFileSpec& f) { c.ReadFromXMLFile(f); };
    writers[kFileTypeXML] = [](const KvColorChart& c, const KvFileSpec& f) { c.WriteToXMLFile(f); };
    readers[kFileTypeCxF] = KvReadCxFChartFile;
    writers[kFileTypeCxF] = KvWriteCxFChartFile;
    textReaders.push_back(KvReadCxFChartText);
    textReaders.push_back(KvReadCGATSXMLChartText);
    textReaders.push_back(KvReadHVTChartText);
}

Registry& Charts()
{
    static KvNeverDestroyed<Registry> registry;
    static const bool known = (KvRegisterForkMutex(registry->lock, kKvForkRankChartRegistry), true);
    (void)known;
    return *registry;
}
const bool kChartsBeforeFork = KvRegisterForkStatic([] { (void)Charts(); });

bool IsTextKind(int kind)
{
    return kind == kFileTypeText || kind == kFileTypeHVT || kind == kFileTypeCSV;
}

// Kinds read by a format of their own: without a registered reader they are not read.
bool IsFormatKind(int kind)
{
    switch (kind)
    {
    case kFileTypeICC:
    case kFileTypeACO:
    case kFileTypePDF:
    case kFileTypeXML:
    case kFileTypePSN:
    case kFileTypeCxF:
        return true;
    default:
        return false;
    }
}

bool IsPixelImageKind(int kind)
{
    switch (kind)
    {
    case kFileTypePSD:
    case kFileTypePICT:
    case kFileTypeJPEG:
    case kFileTypeTIFF:
    case kFileTypePNG:
    case kFileTypeTGA:
    case kFileTypeSCT:
    case kFileTypeGIF:
    case kFileTypePPM:
    case kFileTypeJPEG2000:
        return true;
    default:
        return false;
    }
}

// The whole file as text, refused (error 19) when it is empty, longer than the limit or
// not mostly UTF-8. The length is checked before anything is read. Text kinds are
// measurement files, which may be large; any other kind is text only by guess, so a
// large file of it is taken for something else.
KvString ReadTextFile(const KvFileSpec& fileSpec, bool textKind)
{
    const long limit = textKind ? kKvMaxKnownChartTextBytes : kKvMaxChartTextBytes;
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead);
    const long long length = file.Length();
    if (length <= 0 || length > limit)
        throw KvError(19,
                      KvString::printf("%s: chart text is %s (%lld bytes; at most %ld)",
                                       KvEchoText(fileSpec.GetFullName().c_str(), 400).c_str(),
                                       length <= 0 ? "empty" : "too long", length, limit)
                          .c_str(),
                      __FILE__, __LINE__);
    const KvString text = file.ReadKvString(0);
    file.Close();
    if (text.isEmpty() || text.length() > limit)
        throw KvError(19,
                      KvString::printf("%s: chart text is empty or too long (%ld bytes read; "
                                       "at most %ld)",
                                       KvEchoText(fileSpec.GetFullName().c_str(), 400).c_str(),
                                       static_cast<long>(text.length()), limit)
                          .c_str(),
                      __FILE__, __LINE__);
    if (100 * text.CheckUTF8() >= text.length())
        throw KvError(19,
                      KvString::printf("%s: chart text is not UTF-8 (%ld faults in %ld "
                                       "bytes)",
                                       KvEchoText(fileSpec.GetFullName().c_str(), 400).c_str(),
                                       static_cast<long>(text.CheckUTF8()),
                                       static_cast<long>(text.length()))
                          .c_str(),
                      __FILE__, __LINE__);
    return text;
}

// CSV as CGATS text: the separating commas become blanks; a comma inside a quoted value
// stays (a decimal comma, "92,37", which the CGATS reader reads as 92.37, as in a .txt
// file), so that the value is not split into two.
KvString CSVSeparatorsToBlanks(const KvString& text)
{
    KvString out = text;
    bool quoted = false;
    long n = 0;
    char* bytes = out.Get(&n); // the length once, not after every write
    for (long i = 0; i < n; ++i)
    {
        const char c = bytes[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' || c == '\r')
            quoted = false; // a quote is never open across lines
        else if (c == ',' && !quoted)
            bytes[i] = ' ';
    }
    return out;
}

// CGATS text: one matrix per colour type the text offers, the keywords once, and the
// fields each type was read from. Every type is a pass over the whole text of its own,
// into its own matrix (the first one also takes the keywords into the chart's data base):
// the passes run side by side in one parallel loop, a pass a slice. The matrices join the
// chart afterwards in the order of the types, as one pass after the other would give
// them; a failing pass fails the read with the error of the first one in that order.
void ReadCGATS(KvColorChart& chart, const KvString& text,
               std::map<unsigned long, std::vector<KvString>>& fields,
               std::map<unsigned long, double>& scales)
{
    IT8FormatInfoReader info(nullptr);
    info.ReadFromString(text);
    const KvArray<unsigned long> found = info.GetFoundTypes();
    // A type the text names twice is read once: every pass reads the whole text.
    std::vector<unsigned long> types;
    std::set<unsigned long> seen;
    for (int i = 0; i < found.GetCount(); ++i)
        if (seen.insert(found[i]).second) types.push_back(found[i]);
    std::vector<KvMatrix> read(types.size());
    std::vector<std::vector<KvString>> readFields(types.size());
    std::vector<double> readScales(types.size(), 1.0);
    // The passes only read the text: its length is known before they share it.
    (void)text.length();
    KvDataBase* const keywords = &chart.GetDB();
    try
    {
        KvParallelFor(
            static_cast<long>(types.size()), 1,
            [&](long begin, long end)
            {
                for (long i = begin; i < end; ++i)
                {
                    const size_t k = static_cast<size_t>(i);
                    IT8Format2MatrixReader reader(read[k], types[k], i == 0 ? keywords : nullptr,
                                                  true);
                    reader.ReadFromString(text);
                    readFields[k] = reader.GetChannelFields();
                    readScales[k] = reader.GetReadScale();
                }
            },
            nullptr, KvSliceRuns::kOnce);
    }
    catch (const KvError& error)
    {
        // The error thrown is the last one, the process's and this thread's, as after the
        // passes one by one (a pass on another thread built it there).
        KvSetLastError(error);
        KvSetThreadError(error);
        throw;
    }
    for (size_t k = 0; k < types.size(); ++k)
    {
        KvMatrix& m = read[k];
        if (KvColorType::IsSpectralSpace(m.GetType()) &&
            chart.GetDB().GetString(KvString("ILLUMINATION_NAME"), KvString()) == "Emission")
            m.SetType(KvSig("emis"));
        double factor = 1.0;
        const KvMatrix corrected = KvColorChart::CorrectMatrix(m, &factor);
        fields[corrected.GetType()] = std::move(readFields[k]);
        scales[corrected.GetType()] = readScales[k] * factor;
        chart.SetMatrix(corrected, false);
    }
}

// A chart file may hold its device values twice, in two groups of fields (CMYK beside
// RGB, as the HVT reader knows it; CMYK_C.. beside PC4_1..; 1CLR_1 beside CMYK_K). Where
// every patch's groups agree (KvDeviceValuesAgree) one set is kept: RGB when it is one of
// them (RGB kept as CMY), else a named process type (CMYK before 4CLR), else the first.
// Where they differ, one set would be lost without notice: refused, naming the patch and
// both groups. The CGATS text reader refuses such files itself, naming the fields as the
// file spells them; this catches the other readers.
void KeepOneDeviceSet(KvColorChart& chart, const char* name)
{
    const KvArray<KvMatrix>& matrices = chart.GetMatrices();
    std::vector<int> device;
    for (int i = 0; i < matrices.GetCount(); ++i)
        if (matrices[i].Width() > 0 && KvIsComparedDeviceType(matrices[i].GetType()))
            device.push_back(i);
    if (device.size() < 2) return;
    const auto fields = [](unsigned long type)
    {
        const int dim = KvColorType::GetDim(type);
        const KvString first = GetIT8ChannelName(type, 0, 0);
        return dim == 1 ? first : first + ".." + GetIT8ChannelName(type, dim - 1, 0);
    };
    const auto numbers = [](const std::vector<double>& x)
    {
        KvString text;
        for (size_t k = 0; k < x.size(); ++k)
            text += KvString(k == 0 ? "" : " ") + KvExactNumberText(x[k]);
        return text;
    };
    // The set kept: RGB, else a named process type (CMYK beside PC4_k), else the first.
    const auto rank = [](unsigned long type) {
        return type == KvSig("RGB ") ? 2 : KvColorType::IsMultiColorSpace(type) ? 0 : 1;
    };
    int keep = device.front();
    for (size_t a = 0; a < device.size(); ++a)
    {
        const KvMatrix& ma = matrices[device[a]];
        if (rank(ma.GetType()) > rank(matrices[keep].GetType())) keep = device[a];
        for (size_t b = a + 1; b < device.size(); ++b)
        {
            const KvMatrix& mb = matrices[device[b]];
            if (ma.Width() != mb.Width())
                throw KvError(
                    19,
                    KvString::printf("%s: %d patches of %s values beside %d of %s values", name,
                                     ma.Width(), KvColorType::GetName(ma.GetType()).c_str(),
                                     mb.Width(), KvColorType::GetName(mb.GetType()).c_str())
                        .c_str(),
                    __FILE__, __LINE__);
            for (int p = 0; p < ma.Width(); ++p)
            {
                std::vector<double> va(static_cast<size_t>(ma.Height()));
                std::vector<double> vb(static_cast<size_t>(mb.Height()));
                for (int k = 0; k < ma.Height(); ++k)
                    va[static_cast<size_t>(k)] = ma(k, p);
                for (int k = 0; k < mb.Height(); ++k)
                    vb[static_cast<size_t>(k)] = mb(k, p);
                if (KvDeviceValuesAgree(ma.GetType(), va.data(), mb.GetType(), vb.data())) continue;
                throw KvError(19,
                              KvString::printf("%s: patch %d, the fields %s (%s) and %s (%s) give "
                                               "different device values; one device set would "
                                               "be read, and the other lost",
                                               name, p + 1, fields(ma.GetType()).c_str(),
                                               numbers(va).c_str(), fields(mb.GetType()).c_str(),
                                               numbers(vb).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            }
        }
    }
    // Read once: the kept set alone stands for the device values.
    for (size_t i = device.size(); i-- > 0;)
        if (device[i] != keep) chart.RemoveMatrix(device[i]);
}

// Patches per slice of the comparison of a file's measured sets (a few microseconds each).
constexpr long kComparedPatches = 64;

// A chart file may hold a patch's measurement twice, in two groups (LAB_L.. beside XYZ_X..,
// a spectrum beside its Lab, L;a;b beside X;Y;Z). Where every patch's groups name one
// colour (KvMeasuredValuesAgree) the chart keeps them all, as before: each is the same
// measurement. Where they differ, the group a later step reads would stand for the patch
// and the other would be lost without notice: refused, naming the first patch and both
// groups, as the file spells them where the reader kept the spelling (fields).
void CheckMeasuredSets(const KvColorChart& chart, const char* name,
                       const std::map<unsigned long, std::vector<KvString>>* fields)
{
    const KvArray<KvMatrix>& matrices = chart.GetMatrices();
    std::vector<int> measured;
    for (int i = 0; i < matrices.GetCount(); ++i)
        if (matrices[i].Width() > 0 && KvIsComparedMeasuredType(matrices[i].GetType()))
            measured.push_back(i);
    if (measured.size() < 2) return;
    // Under the light the file states its colorimetry under, where it states one.
    const KvStatedLight light = KvChartStatedLight(chart.GetDB());
    const auto group = [&](unsigned long type)
    {
        KvString first, last;
        if (fields != nullptr)
        {
            const auto it = fields->find(type);
            if (it != fields->end())
                for (const KvString& field : it->second)
                    if (!field.isEmpty())
                    {
                        if (first.isEmpty()) first = field;
                        last = field;
                    }
        }
        if (first.isEmpty())
        {
            first = GetIT8ChannelName(type, 0, 0);
            last = GetIT8ChannelName(type, KvColorType::GetDim(type) - 1, 0);
        }
        return first == last ? first : first + ".." + last;
    };
    const auto numbers = [](const KvVector& v)
    {
        KvString text;
        if (KvColorType::IsSpectralSpace(v.GetType()))
        {
            // A spectrum's bands would fill the message: its D50 Lab stands for it.
            const KvVector lab = KvCIEConversion(kLab, v);
            const auto hundredths = [](double x) { return std::round(x * 100.0) / 100.0 + 0.0; };
            return KvString::printf("Lab %.2f %.2f %.2f", hundredths(lab[0]), hundredths(lab[1]),
                                    hundredths(lab[2]));
        }
        for (int k = 0; k < v.GetDim(); ++k)
            text += KvString(k == 0 ? "" : " ") + KvExactNumberText(v[k]);
        return text;
    };
    for (size_t a = 0; a < measured.size(); ++a)
        for (size_t b = a + 1; b < measured.size(); ++b)
        {
            const KvMatrix& ma = matrices[measured[a]];
            const KvMatrix& mb = matrices[measured[b]];
            const int width = std::min(ma.Width(), mb.Width());
            // The patches are compared on the cores; the first that disagrees (or whose
            // comparison fails) is found whatever the slices' order, as a slice stops at or
            // past one found before it, and is compared again here as on one thread.
            std::atomic<int> first{width};
            KvParallelFor(
                width, kComparedPatches,
                [&](long begin, long end)
                {
                    KvVector va(ma.Height(), ma.GetType());
                    KvVector vb(mb.Height(), mb.GetType());
                    for (int p = static_cast<int>(begin); p < end && p < first.load(); ++p)
                    {
                        for (int r = 0; r < ma.Height(); ++r)
                            va[r] = ma.Value(r, p);
                        for (int r = 0; r < mb.Height(); ++r)
                            vb[r] = mb.Value(r, p);
                        bool agree = false;
                        try
                        {
                            agree = KvMeasuredValuesAgree(va, vb, light);
                        }
                        catch (...)
                        {
                        }
                        if (agree) continue;
                        int seen = first.load();
                        while (p < seen && !first.compare_exchange_weak(seen, p))
                        {
                        }
                        return;
                    }
                },
                nullptr, KvSliceRuns::kAgain);
            const int p = first.load();
            if (p < width)
            {
                const KvVector va = ma.GetColVector(p);
                const KvVector vb = mb.GetColVector(p);
                if (KvMeasuredValuesAgree(va, vb, light)) continue;
                throw KvError(
                    19,
                    KvString::printf("%s: patch %d, the fields %s (%s) and %s (%s) give different "
                                     "colours (CIEDE2000 %.2f); one measured set would be read, "
                                     "and the other lost",
                                     name, p + 1, group(ma.GetType()).c_str(), numbers(va).c_str(),
                                     group(mb.GetType()).c_str(), numbers(vb).c_str(),
                                     KvMeasuredDifference(va, vb, light))
                        .c_str(),
                    __FILE__, __LINE__);
            }
        }
}

// A read that ran out of memory is refused like any other, the chart as it was.
[[noreturn]] void OutOfMemory(const KvString& what)
{
    throw KvError(4, (KvString("not enough memory to read ") + what).c_str(), __FILE__, __LINE__);
}

} // namespace

void KvRegisterChartFileReader(KvFileType kind, KvChartFileReader reader)
{
    Registry& r = Charts();
    const KvForkLockGuard<std::mutex> guard(r.lock);
    if (reader == nullptr)
        r.readers.erase(kind);
    else
        r.readers[kind] = reader;
}

void KvRegisterChartFileWriter(KvFileType kind, KvChartFileWriter writer)
{
    Registry& r = Charts();
    const KvForkLockGuard<std::mutex> guard(r.lock);
    if (writer == nullptr)
        r.writers.erase(kind);
    else
        r.writers[kind] = writer;
}

void KvRegisterChartTextReader(KvChartTextReader reader)
{
    if (reader == nullptr) return;
    Registry& r = Charts();
    const KvForkLockGuard<std::mutex> guard(r.lock);
    for (KvChartTextReader known : r.textReaders)
        if (known == reader) return;
    r.textReaders.push_back(reader);
}

void KvUnregisterChartTextReader(KvChartTextReader reader)
{
    Registry& r = Charts();
    const KvForkLockGuard<std::mutex> guard(r.lock);
    for (size_t i = 0; i < r.textReaders.size(); ++i)
        if (r.textReaders[i] == reader)
        {
            r.textReaders.erase(r.textReaders.begin() + static_cast<long>(i));
            return;
        }
}

// ---------------------------------------------------------------------------------
// KvColorChart reading and writing

void KvColorChart::ReadFromFile(const KvFileSpec& fileSpec, KvDataRole measured)
{
    const int kind = fileSpec.GetType();
    KvChartFileReader reader = nullptr;
    {
        Registry& r = Charts();
        const KvForkLockGuard<std::mutex> guard(r.lock);
        const auto it = r.readers.find(kind);
        if (it != r.readers.end()) reader = it->second;
    }
    // Read into a new chart: the chart changes only when the whole read succeeds.
    const KvKeptErrors kept;
    KvColorChart read;
    read.SetName(GetName());
    read.fFileSpec = fileSpec;
    try
    {
        if (reader != nullptr)
            reader(read, fileSpec);
        else if (kind == kFileTypePDF)
            read.ReadFromPDFFile(fileSpec);
        else if (IsFormatKind(kind))
            throw KvError(1, "no reader for this chart file kind", __FILE__, __LINE__);
        else
            read.ReadFromString(ReadTextFile(fileSpec, IsTextKind(kind)),
                                IsTextKind(kind) ? kind : 0, measured,
                                fileSpec.GetFullName().c_str());
    }
    catch (const std::bad_alloc&)
    {
        OutOfMemory(fileSpec.GetFullName());
    }
    read.fFileSpec = fileSpec;
    read.CheckData(fileSpec.GetName().c_str(), measured);
    KeepOneDeviceSet(read, fileSpec.GetName().c_str());
    CheckMeasuredSets(read, fileSpec.GetName().c_str(), nullptr);
    Swap(read);
    // A form tried and refused on the way (an XML file asked for CxF first) is no failure.
    kept.Restore();
}

void KvColorChart::ReadFromString(const KvString& text, int fileKind, KvDataRole measured,
                                  const char* source)
{
    const char* name = source != nullptr ? source : "chart text";
    const KvKeptErrors kept;
    KvColorChart read;
    read.fFileSpec = fFileSpec;
    // A UTF-8 byte-order mark is no part of the text. Read through the const text: a
    // write access to the copy would make its length the one up to its first NUL, and a
    // text cut there would be read as if it were whole.
    const bool mark = text.length() >= 3 && static_cast<unsigned char>(text[0L]) == 0xEF &&
                      static_cast<unsigned char>(text[1L]) == 0xBB &&
                      static_cast<unsigned char>(text[2L]) == 0xBF;
    KvString copy = mark ? text.substr(3) : text;
    // The bytes are checked once for every reader below (a reader of its own checks them
    // again where it is called alone).
    KvCheckChartTextBytes(copy, name);
    std::vector<KvChartTextReader> textReaders;
    {
        Registry& r = Charts();
        const KvForkLockGuard<std::mutex> guard(r.lock);
        textReaders = r.textReaders;
    }
    std::map<unsigned long, std::vector<KvString>> fields;
    std::map<unsigned long, double> scales;
    try
    {
        bool done = false;
        for (KvChartTextReader reader : textReaders)
        {
            if (reader(read, copy, fileKind))
            {
                done = true;
                break;
            }
        }
        if (!done)
        {
            if (fileKind == kFileTypeCSV) copy = CSVSeparatorsToBlanks(copy);
            ReadCGATS(read, copy, fields, scales);
        }
    }
    catch (const std::bad_alloc&)
    {
        OutOfMemory(KvString("a chart text"));
    }
    read.CheckData(name, measured, &fields, &scales);
    KeepOneDeviceSet(read, name);
    CheckMeasuredSets(read, name, &fields);
    Swap(read);
    kept.Restore();
}

void KvColorChart::CheckData(const char* name, KvDataRole measured,
                             const std::map<unsigned long, std::vector<KvString>>* fields,
                             const std::map<unsigned long, double>* scales) const
{
    for (int i = 0; i < fMatrices.GetCount(); ++i)
    {
        const KvMatrix& m = fMatrices[i];
        if (m.Width() == 0) continue;
        // Colorimetry and spectra of a display are its light; every other matrix (device
        // values, densities, a colour temperature beside the measurements) by its type.
        const unsigned long type = m.GetType();
        const bool light = measured == KvDataRole::Light && type != 'kelv' &&
                           (KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type)) &&
                           !KvColorType::IsDeviceSpace(type);
        const std::vector<KvString>* spelled = nullptr;
        if (fields != nullptr)
        {
            const auto it = fields->find(type);
            if (it != fields->end()) spelled = &it->second;
        }
        double scale = 1.0;
        if (scales != nullptr)
        {
            const auto it = scales->find(type);
            if (it != scales->end()) scale = it->second;
        }
        KvCheckDataSet(m, light ? KvDataRole::Light : KvDataRole::ByType,
                       (KvString(name) + ", " + KvColorType::GetName(type) + " values").c_str(),
                       spelled, scale);
    }
}

KvString KvColorChart::WriteToString() const
{
    if (fMatrices.GetCount() > 3)
        throw KvError(1, "CGATS text holds at most three matrices", __FILE__, __LINE__);
    const KvMatrix none;
    IT8FormatMatrixWriter writer(fMatrices.GetCount() > 0 ? fMatrices[0] : none,
                                 fMatrices.GetCount() > 1 ? fMatrices[1] : none,
                                 fMatrices.GetCount() > 2 ? fMatrices[2] : none, &fInfo, 5);
    return writer.Write2String();
}

void KvColorChart::WriteToFile(const KvFileSpec& fileSpec) const
{
    const int kind = fileSpec.GetType();
    KvChartFileWriter writer = nullptr;
    {
        Registry& r = Charts();
        const KvForkLockGuard<std::mutex> guard(r.lock);
        const auto it = r.writers.find(kind);
        if (it != r.writers.end()) writer = it->second;
    }
    if (writer != nullptr)
    {
        writer(*this, fileSpec);
        return;
    }
    switch (kind)
    {
    case kFileTypeCSV:
    case kFileTypePSN:
        throw KvError(1, "this chart file kind is read-only", __FILE__, __LINE__);
    case kFileTypeICC:
    case kFileTypeACO:
    case kFileTypeHVT:
    case kFileTypeXML:
    case kFileTypeCxF:
        throw KvError(1, "no writer for this chart file kind", __FILE__, __LINE__);
    default:
        break;
    }
    if (IsPixelImageKind(kind))
        throw KvError(20, "no pixel-map module for this kind", __FILE__, __LINE__);
    // CGATS text of the first three matrices; further matrices are not written.
    const KvMatrix none;
    IT8FormatMatrixWriter text(fMatrices.GetCount() > 0 ? fMatrices[0] : none,
                               fMatrices.GetCount() > 1 ? fMatrices[1] : none,
                               fMatrices.GetCount() > 2 ? fMatrices[2] : none, &fInfo, 5);
    text.Write2File(fileSpec);
}

// ---------------------------------------------------------------------------------
// The bytes of a chart text

namespace
{
bool IsTextPadding(unsigned char c)
{
    return c == 0 || c == 0x1A || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsTextByte(unsigned char c)
{
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

long KvCheckChartTextBytes(const char* text, long length, const char* what)
{
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    long end = length;
    while (end > 0 && IsTextPadding(b[end - 1]))
        --end;
    long line = 1;
    for (long i = 0; i < end; ++i)
    {
        const unsigned char c = b[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= end || b[i + 1] != '\n')))
            ++line;
        else if (!IsTextByte(c))
        {
            const KvString byte = c == 0 ? KvString("a NUL byte")
                                         : KvString::printf("a control byte 0x%02X", unsigned(c));
            throw KvError(19,
                          KvString::printf("%s, line %ld: %s inside the text (a damaged file)",
                                           what, line, byte.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
    }
    // The padding ends where its first NUL or ^Z stands; blanks before it are text.
    long cut = end;
    while (cut < length && b[cut] != 0 && b[cut] != 0x1A)
        ++cut;
    return cut;
}

long KvCheckChartTextBytes(const KvString& text, const char* what)
{
    return KvCheckChartTextBytes(text.c_str(), text.length(), what);
}

KvString KvCleanChartTextValue(const KvString& value, bool keepLineEnds)
{
    KvString out = value;
    long n = 0;
    char* bytes = out.Get(&n);
    for (long i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const bool lineEnd = c == '\n' || c == '\r';
        if ((c < 0x20 && c != '\t' && !(keepLineEnds && lineEnd))) bytes[i] = ' ';
    }
    return out;
}

KvString KvSpectrumBandsFault(double lowNm, double highNm, double widestStepNm)
{
    if (lowNm > 400 || highNm < 700)
        return KvString::printf("spectral bands from %g to %g nm only: a spectrum needs bands "
                                "from 400 nm or below to 700 nm or above",
                                lowNm, highNm);
    if (widestStepNm > kKvWidestBandStep)
        return KvString::printf("spectral bands %g nm apart (from %g to %g nm): a spectrum "
                                "needs a band at least every %d nm",
                                widestStepNm, lowNm, highNm, kKvWidestBandStep);
    return KvString();
}
