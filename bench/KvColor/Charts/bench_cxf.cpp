// CxF3 documents as press and chart tools write them: one object per patch with a Lab
// measurement and its CMYK device value, read and the first measurement condition
// selected (what a chart or a profile does with a CxF file). The time should grow in
// proportion to the number of objects.
#include <benchmark/benchmark.h>

#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/KvColors.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvCore/KvString.h"

namespace file_bench_cxf
{

namespace
{
std::string Document(int objects, int doctypeBlocks)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Internal type declarations the XML parser refuses; the reader cuts them out.
    for (int i = 0; i < doctypeBlocks; ++i)
        xml += "<!DOCTYPE d [<!ENTITY e \"f\">]>\n";
    xml += "<cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\"><cc:Resources>"
           "<cc:ObjectCollection>\n";
    for (int j = 0; j < objects; ++j)
    {
        const std::string id = std::to_string(j + 1);
        xml += "<cc:Object ObjectType=\"Target\" Name=\"P" + id + "\" Id=\"" + id +
               "\"><cc:CreationDate>2026-01-02T03:04:05Z</cc:CreationDate><cc:ColorValues>"
               "<cc:ColorCIELab ColorSpecification=\"m1\"><cc:L>" +
               std::to_string(20 + j % 80) + "</cc:L><cc:A>" + std::to_string(j % 120 - 60) +
               "</cc:A><cc:B>" + std::to_string(j % 110 - 55) +
               "</cc:B></cc:ColorCIELab></cc:ColorValues><cc:DeviceColorValues>"
               "<cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" +
               std::to_string(j % 101) + "</cc:Cyan><cc:Magenta>" + std::to_string(j * 3 % 101) +
               "</cc:Magenta><cc:Yellow>" + std::to_string(j * 7 % 101) + "</cc:Yellow><cc:Black>" +
               std::to_string(j * 11 % 101) +
               "</cc:Black></cc:ColorCMYK></cc:DeviceColorValues></cc:Object>\n";
    }
    xml += "</cc:ObjectCollection><cc:ColorSpecificationCollection>"
           "<cc:ColorSpecification Id=\"m1\"><cc:TristimulusSpec><cc:Illuminant>D50"
           "</cc:Illuminant><cc:Observer>2_Degree</cc:Observer></cc:TristimulusSpec>"
           "<cc:MeasurementSpec><cc:Device><cc:DeviceIllumination>M1_Part1"
           "</cc:DeviceIllumination></cc:Device></cc:MeasurementSpec></cc:ColorSpecification>"
           "<cc:ColorSpecification Id=\"dev\"><cc:MeasurementSpec><cc:GeometryChoice>"
           "<cc:UnknownGeometry>Target</cc:UnknownGeometry></cc:GeometryChoice>"
           "</cc:MeasurementSpec></cc:ColorSpecification></cc:ColorSpecificationCollection>"
           "</cc:Resources></cc:CxF>\n";
    return xml;
}

void ReadAndSelect(benchmark::State& state, int objects, int doctypeBlocks)
{
    const std::string xml = Document(objects, doctypeBlocks);
    const KvString text(xml.c_str(), static_cast<long>(xml.size()));
    for (auto _ : state)
    {
        KvCxFReader reader;
        reader.LoadString(text, true);
        reader.SetUsedMeasCondition(0);
        benchmark::DoNotOptimize(reader.GetMatrices().GetCount());
    }
    state.SetItemsProcessed(state.iterations() * objects);
}
} // namespace

static void BM_CxFRead(benchmark::State& state)
{
    ReadAndSelect(state, static_cast<int>(state.range(0)), 0);
}
BENCHMARK(BM_CxFRead)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 24,000 small type declarations in front of a document of 100 objects.
static void BM_CxFDoctypeBlocks(benchmark::State& state)
{
    ReadAndSelect(state, 100, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_CxFDoctypeBlocks)->Arg(2400)->Arg(24000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The writer: a 1617-patch CMYK chart with Lab and 36-band reflectance, with sample ids
// and names, as CxF3 text (what the Save step and the correction interface do). The
// time should grow in proportion to the patches.
static void BM_CxFWrite(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    KvMatrix cmyk(4, n, KvSig("CMYK")), lab(3, n, KvSig("Lab ")), refl(36, n, KvSig("refl"));
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < 4; ++k)
            cmyk(k, j) = (j * (k + 3)) % 101;
        lab(0, j) = 20.0 + (j % 80);
        lab(1, j) = (j % 120) - 60.0;
        lab(2, j) = (j % 110) - 55.0;
        for (int k = 0; k < 36; ++k)
            refl(k, j) = 0.02 + 0.9 * ((j + 7 * k) % 97) / 97.0;
    }
    KvColorChart chart(cmyk, lab, nullptr);
    chart.SetMatrix(refl, false);
    for (int j = 0; j < n; ++j)
    {
        chart.SetIndexedInfo(KvColorChart::kSampleID, j, KvString::printf("%d", j + 1));
        chart.SetIndexedInfo(KvColorChart::kSampleName, j, KvString::printf("P%d", j + 1));
    }
    for (auto _ : state)
    {
        KvTinyXMLWriter document;
        chart.WriteToCxF(document);
        benchmark::DoNotOptimize(document.SaveString().length());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CxFWrite)->Arg(1617)->Arg(16170)->Unit(benchmark::kMillisecond);

// A spot-ink characterisation of one ink over n patches: read and the tint matrix built.
static void BM_CxFSpotInkRead(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string objects, measurements;
    for (int j = 0; j < n; ++j)
    {
        std::string id = "S";
        id += std::to_string(j);
        objects += "<cc:Object Id=\"" + id +
                   "\"><cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"m1\" "
                   "StartWL=\"380\">";
        for (int k = 0; k < 36; ++k)
            objects += std::to_string(0.02 + 0.9 * ((j + 7 * k) % 97) / 97.0) + " ";
        objects += "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>\n";
        measurements += "<sic:Measurement TintLevel=\"" + std::to_string(j % 101) +
                        "\" ObjectRef=\"" + id + "\"/>";
    }
    const std::string xml =
        "<?xml version=\"1.0\"?><cc:CxF xmlns:cc=\"http://colorexchangeformat.com/CxF3-core\" "
        "xmlns:sic=\"http://colorexchangeformat.com/CxF3-SpotInkCharacterisation\"><cc:Resources>"
        "<cc:ObjectCollection>" +
        objects +
        "</cc:ObjectCollection><cc:ColorSpecificationCollection><cc:ColorSpecification "
        "Id=\"m1\"/></cc:ColorSpecificationCollection></cc:Resources><cc:CustomResources>"
        "<sic:SpotInkCharacterisation SpotInkName=\"Blue\"><sic:MeasurementSet "
        "Background=\"Substrate\">" +
        measurements +
        "</sic:MeasurementSet></sic:SpotInkCharacterisation></cc:CustomResources></cc:CxF>";
    const KvString text(xml.c_str(), static_cast<long>(xml.size()));
    for (auto _ : state)
    {
        KvCxFReader reader;
        reader.LoadString(text, true);
        reader.SetUsedMeasCondition(0);
        benchmark::DoNotOptimize(reader.GetMatrices().GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CxFSpotInkRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace file_bench_cxf
