// Analyses arbitrary bytes as a PDF document as the chart reader does: the colour
// analysis of the whole document, then the colour of every spot colour in Lab. Only a
// KvError may stop any of it. Checked independently of the analysis: the spot colours
// are sorted byte-wise without repeats or process names, each is a colorant of a
// Separation or DeviceN space found, and no name repeats in the printing order.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFFilterModules.h"
#include "KvPDF/PDFInfo.h"
#include "KvPDF/PDFStreams.h"

#include "FuzzSupport.h"

namespace
{

std::string Bytes(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// Ink names as a loose comparison of names sees them: case and "_" against " " ignored,
// trailing blanks, tabs, line ends and zero bytes dropped.
std::string Loose(const KvString& s)
{
    std::string k = Bytes(s);
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t' || k.back() == '\n' || k.back() == '\r' || k.back() == '\0'))
        k.pop_back();
    for (char& c : k)
        c = c == '_' ? ' ' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return k;
}

void CheckSpots(const PDFInfo& info)
{
    std::set<std::string> colorants;
    const KvArray<PDFObj>& spaces = info.GetColorSpaces();
    for (int i = 0; i < spaces.GetCount(); ++i)
    {
        const PDFObj& space = spaces[i];
        if (space.GetType() != PDFObj::kArray || space.ArrayGetLength() < 2) continue;
        const PDFObj family = space.ArrayGet(0);
        if (family.GetType() != PDFObj::kName) continue;
        const std::string name = PDFName2String(family.GetName()).c_str();
        if (name != "Separation" && name != "DeviceN") continue;
        KvArray<KvString> names;
        PDFTools::GetChannelNames(space, names);
        for (int k = 0; k < names.GetCount(); ++k)
            colorants.insert(Bytes(names[k]));
    }
    const InkColorSpace& spots = info.GetSpotColors();
    std::set<std::string> seen;
    for (int i = 0; i < spots.GetDim(); ++i)
    {
        const std::string spot = Bytes(spots.GetInkName(i));
        for (const char* process : {"None", "Cyan", "Magenta", "Yellow", "Black", "All"})
            Check(spot != process, "no process name among the spot colours");
        if (i > 0)
        {
            // Up to the first zero byte, as C strings compare.
            const std::string before = Bytes(spots.GetInkName(i - 1));
            Check(std::strcmp(before.c_str(), spot.c_str()) <= 0, "spot colours sorted byte-wise");
        }
        Check(seen.insert(spot).second, "each spot colour once");
        Check(colorants.count(spot) != 0, "every spot colour is a colorant of a space found");
    }
    std::set<std::string> ordered;
    const InkColorSpace& order = info.GetPrintingOrder();
    for (int i = 0; i < order.GetDim(); ++i)
        Check(ordered.insert(Loose(order.GetInkName(i))).second, "no name twice in the printing order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PDFSetDecodeLimit(4 << 20);
    KvSmartPtr<PDFDoc> doc(new PDFDoc, true);
    try
    {
        doc->Open(new KvBuffer(data, static_cast<unsigned long>(size)), true, false, false);
    }
    catch (const KvError&)
    {
        return 0;
    }
    PDFInfo info;
    try
    {
        info.Analyze(doc.Get(), false);
        CheckSpots(info);
    }
    catch (const KvError&)
    {
    }
    const InkColorSpace& spots = info.GetSpotColors();
    for (int i = 0; i < spots.GetDim() && i < 64; ++i)
    {
        try
        {
            (void)info.CalcColorant(spots.GetInkName(i), KvSig("Lab "), 7, false);
        }
        catch (const KvError&)
        {
        }
    }
    return 0;
}
