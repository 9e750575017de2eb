// Charts, files and folders shared by the correction session's tests.
#pragma once

#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "support/AnalyticDeviceModels.h"

namespace measco
{
using Column = std::vector<double>;
using Columns = std::vector<Column>;

inline KvMatrix Make(unsigned long type, int height, const Columns& columns)
{
    KvMatrix m(height, static_cast<int>(columns.size()), type);
    m.Fill(0.0);
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t r = 0; r < columns[c].size(); ++r)
            m(static_cast<int>(r), static_cast<int>(c)) = columns[c][r];
    return m;
}

inline KvString Str(const std::string& s)
{
    return KvString(s.c_str(), static_cast<long>(s.size()));
}

// A chart of the two matrices (either may be empty) named after a file.
inline KvColorChart Chart(const KvMatrix& device, const KvMatrix& measurement,
                          const char* file = "/data/chart.txt")
{
    KvColorChart chart(device, measurement, nullptr);
    chart.SetFileSpec(KvFileSpec(KvString(file)));
    return chart;
}

// A folder of the test's own below /tmp, removed with its files afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        char dir[] = "/tmp/orvik-measco-XXXXXX";
        const char* made = mkdtemp(dir);
        fPath = made != nullptr ? made : "/tmp";
    }
    // Only the process that made it removes it (a forked child ending through exit()
    // leaves it alone).
    ~TempFolder()
    {
        if (getpid() != fOwner) return;
        for (const std::string& f : fFiles)
            std::remove(f.c_str());
        rmdir(fPath.c_str());
    }
    // The path of a file in the folder (removed afterwards).
    std::string Path(const std::string& name)
    {
        fFiles.push_back(fPath + "/" + name);
        return fFiles.back();
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::string& Folder() const { return fPath; }

private:
    std::string fPath;
    std::vector<std::string> fFiles;
    pid_t fOwner = getpid();
};

// The CMYK grid of n steps measured by the analytic printer.
inline KvColorChart Grid(int n = 3, const char* file = "/data/press.txt")
{
    const KvMatrix device = KvGetColorGrid(KvSig("CMYK"), n);
    AnalyticCMYKModel model;
    KvMatrix lab(3, device.Width(), KvSig("Lab "));
    for (int c = 0; c < device.Width(); ++c)
        lab.SetColVector(c, model.Transform(device.GetColVector(c)));
    return Chart(device, lab, file);
}

// The chart's file name in full.
inline std::string Name(const KvColorChart& chart)
{
    return chart.GetFileSpec().GetFullName().c_str();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
// Lab (D50) of RGB values from 0 to 1 (one colour per column) through a profile's
// rendering intent, by lcms2: the referee of the tests that read a reference profile.
inline KvMatrix LcmsLabOfUnitRGB(const char* profilePath, const KvMatrix& rgb,
                                 cmsUInt32Number intent = INTENT_ABSOLUTE_COLORIMETRIC)
{
    cmsHPROFILE in = cmsOpenProfileFromFile(profilePath, "r");
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, intent, 0);
    KvMatrix out(3, rgb.Width(), KvSig("Lab "));
    for (int c = 0; c < rgb.Width(); ++c)
    {
        double v[3], l[3];
        for (int i = 0; i < 3; ++i)
            v[i] = rgb(i, c);
        cmsDoTransform(t, v, l, 1);
        for (int i = 0; i < 3; ++i)
            out(i, c) = l[i];
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(in);
    return out;
}

// Profiles of the classes that convert no device's values, written by lcms2: a CMYK to
// CMYK device link (an ink limit of 300 %), a Lab to Lab abstract profile (lighter by 5)
// and a named-colour profile of one CMYK colour.
inline std::vector<std::pair<std::string, std::string>> ProfilesOfOtherClasses(const std::string& stem)
{
    // The files go to a folder of the process's own, made on first use.
    static TempFolder folder;
    const std::string base = stem + std::to_string(getpid());
    std::vector<std::pair<std::string, std::string>> files = {
        {folder.Path(base + "_link.icc"), "a device link"},
        {folder.Path(base + "_abstract.icc"), "an abstract profile ('abst'"},
        {folder.Path(base + "_named.icc"), "a named-colour profile ('nmcl'"}};
    cmsHPROFILE limit = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300.0);
    if (!cmsSaveProfileToFile(limit, files[0].first.c_str())) ADD_FAILURE() << "cannot write " << files[0].first;
    cmsCloseProfile(limit);
    cmsHPROFILE lighter = cmsCreateBCHSWabstractProfile(9, 5.0, 0.0, 0.0, 0.0, 5000, 5000);
    if (!cmsSaveProfileToFile(lighter, files[1].first.c_str())) ADD_FAILURE() << "cannot write " << files[1].first;
    cmsCloseProfile(lighter);
    cmsHPROFILE named = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(named, 2.4);
    cmsSetDeviceClass(named, cmsSigNamedColorClass);
    cmsSetColorSpace(named, cmsSigCmykData);
    cmsSetPCS(named, cmsSigLabData);
    cmsNAMEDCOLORLIST* list = cmsAllocNamedColorList(nullptr, 1, 4, "", "");
    cmsUInt16Number lab[3] = {0x8000, 0x6000, 0x6000};
    cmsUInt16Number cmyk[cmsMAXCHANNELS] = {0, 0xffff, 0xffff, 0};
    cmsAppendNamedColor(list, "red", lab, cmyk);
    cmsWriteTag(named, cmsSigNamedColor2Tag, list);
    cmsFreeNamedColorList(list);
    if (!cmsSaveProfileToFile(named, files[2].first.c_str())) ADD_FAILURE() << "cannot write " << files[2].first;
    cmsCloseProfile(named);
    return files;
}

} // namespace measco
