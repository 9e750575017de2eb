// Reads arbitrary bytes as chart text and writes the chart as CxF3. CGATS keywords are
// data-base paths, so the text can place any entry the writer reads (".CxF/..." object
// attributes, measurement-condition entries, custom resources, spot inks); CxF3 text
// goes through the CxF reader first. The written document must parse again with the one
// root "cc:CxF" (the parser refuses a second root), every element name must be an XML
// name, and the CxF reader must take it back with nothing but a KvError.

#include <cstddef>
#include <cstdint>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/Charts/KvCxFWriter.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvTools/KvDebug.h"

#include "FuzzSupport.h"

namespace
{
void CheckNames(KvTinyXMLWriter& document, TiXmlElement* e, int depth)
{
    for (; e != nullptr; e = document.GetElement(e, KvString(), true))
    {
        Check(KvIsXMLName(document.GetElementName(e)), "an element name is no XML name");
        if (depth < 200) CheckNames(document, document.GetElement(e), depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000) return 0;
    // Notes about unresolved references and unwritable names are expected here.
    KvSetDebugActiveImpl(kKvDebugGeneral, false);
    KvColorChart chart;
    try
    {
        chart.ReadFromString(KvString(reinterpret_cast<const char*>(data), static_cast<long>(size)),
                             0);
    }
    catch (const KvError&)
    {
        return 0;
    }
    KvTinyXMLWriter written;
    try
    {
        chart.WriteToCxF(written);
    }
    catch (const KvError&)
    {
        return 0;
    }
    const KvString text = written.SaveString();
    KvTinyXMLWriter parsed;
    try
    {
        parsed.LoadString(text);
    }
    catch (const KvError&)
    {
        Fault("the written document does not parse");
    }
    Check(parsed.GetElementName(parsed.GetRoot()) == "cc:CxF", "the root is not cc:CxF");
    CheckNames(parsed, parsed.GetRoot(), 0);
    KvCxFReader reader;
    try
    {
        reader.Load(parsed, true);
        if (reader.IsValid()) reader.SetUsedMeasCondition(0);
    }
    catch (const KvError&)
    {
    }
    return 0;
}
