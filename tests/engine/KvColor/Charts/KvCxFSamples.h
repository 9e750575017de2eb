// Small CxF3 documents written for the tests.
#pragma once

#include <string>
#include <vector>

namespace cxfsamples
{
// One object with its Lab value (under the condition) and CMYK value (under "dev"); an empty
// list leaves the value out. Numbers are given as text.
inline std::string Object(const std::string& id, const std::string& name,
                          const std::vector<std::string>& lab, const std::vector<std::string>& cmyk,
                          const std::string& condition = "m1")
{
    std::string xml = "<cc:Object ObjectType=\"Target\" Name=\"" + name + "\" Id=\"" + id +
                      "\"><cc:CreationDate>2026-01-02T03:04:05Z</cc:CreationDate>";
    if (!lab.empty())
        xml += "<cc:ColorValues><cc:ColorCIELab ColorSpecification=\"" + condition + "\"><cc:L>" +
               lab[0] + "</cc:L><cc:A>" + lab[1] + "</cc:A><cc:B>" + lab[2] +
               "</cc:B></cc:ColorCIELab></cc:ColorValues>";
    if (!cmyk.empty())
        xml += "<cc:DeviceColorValues><cc:ColorCMYK ColorSpecification=\"dev\"><cc:Cyan>" +
               cmyk[0] + "</cc:Cyan><cc:Magenta>" + cmyk[1] + "</cc:Magenta><cc:Yellow>" + cmyk[2] +
               "</cc:Yellow><cc:Black>" + cmyk[3] +
               "</cc:Black></cc:ColorCMYK></cc:DeviceColorValues>";
    return xml + "</cc:Object>";
}

// A document with file information, a measurement condition "m1" (M1 device, 45/0), a
// device condition "dev" and the given objects.
inline std::string Document(const std::string& objects)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core">
  <cc:FileInformation>
    <cc:Creator>Orvik tests</cc:Creator>
    <cc:CreationDate>2026-12-12T10:00:00Z</cc:CreationDate>
    <cc:Description>Four patches</cc:Description>
    <cc:Tag Name="Press" Value="Sheetfed 3"/>
    <cc:Comment>printed on coated paper</cc:Comment>
  </cc:FileInformation>
  <cc:Resources>
    <cc:ObjectCollection>)" +
           objects + R"(</cc:ObjectCollection>
    <cc:ColorSpecificationCollection>
      <cc:ColorSpecification Id="m1">
        <cc:TristimulusSpec>
          <cc:Illuminant>D50</cc:Illuminant>
          <cc:Observer>2_Degree</cc:Observer>
          <cc:Method>E308_Table5</cc:Method>
        </cc:TristimulusSpec>
        <cc:MeasurementSpec>
          <cc:MeasurementType>Colorimetric_Reflectance</cc:MeasurementType>
          <cc:GeometryChoice>
            <cc:SingleAngle>
              <cc:SingleAngleConfiguration>Annular</cc:SingleAngleConfiguration>
              <cc:IlluminationAngle>45</cc:IlluminationAngle>
              <cc:MeasurementAngle>0</cc:MeasurementAngle>
            </cc:SingleAngle>
          </cc:GeometryChoice>
          <cc:Device>
            <cc:Manufacturer>Maker</cc:Manufacturer>
            <cc:Model>Spectro 1</cc:Model>
            <cc:DeviceIllumination>M1_Part1</cc:DeviceIllumination>
          </cc:Device>
        </cc:MeasurementSpec>
      </cc:ColorSpecification>
      <cc:ColorSpecification Id="dev">
        <cc:MeasurementSpec>
          <cc:GeometryChoice><cc:UnknownGeometry>Target</cc:UnknownGeometry></cc:GeometryChoice>
        </cc:MeasurementSpec>
      </cc:ColorSpecification>
    </cc:ColorSpecificationCollection>
  </cc:Resources>
</cc:CxF>
)";
}

inline std::string FourPatches()
{
    return Document(Object("1", "white", {"95", "0", "-2"}, {"0", "0", "0", "0"}) +
                    Object("2", "cyan", {"55", "-37", "-50"}, {"100", "0", "0", "0"}) +
                    Object("3", "magenta", {"48", "74", "-3"}, {"0", "100", "0", "0"}) +
                    Object("4", "black", {"16", "0", "0"}, {"0", "0", "0", "100"}));
}
// A spectrum of 36 values from 380 nm, all equal to the text given.
inline std::string FlatSpectrum(const std::string& value)
{
    std::string text = value;
    for (int i = 1; i < 36; ++i)
        text += " " + value;
    return text;
}

// One object with one reflectance spectrum (condition "m1"; a value name when given).
inline std::string SpectrumObject(const std::string& id, const std::string& value,
                                  const std::string& valueName = "")
{
    return "<cc:Object ObjectType=\"Target\" Name=\"" + id + "\" Id=\"" + id +
           "\"><cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification=\"m1\" StartWL=\"380\"" +
           (valueName.empty() ? std::string() : " Name=\"" + valueName + "\"") + ">" +
           FlatSpectrum(value) + "</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object>";
}

// A spot-ink document: the objects (spectra), then CustomResources holding the given
// elements (sic: characterisations and others) as written.
inline std::string SpotInkDocument(const std::string& objects, const std::string& custom)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core" xmlns:sic="http://colorexchangeformat.com/CxF3-SpotInkCharacterisation">
  <cc:Resources>
    <cc:ObjectCollection>)" +
           objects + R"(</cc:ObjectCollection>
    <cc:ColorSpecificationCollection>
      <cc:ColorSpecification Id="m1">
        <cc:MeasurementSpec>
          <cc:MeasurementType>Spectrum_Reflectance</cc:MeasurementType>
          <cc:Device><cc:DeviceIllumination>M1_Daylight</cc:DeviceIllumination></cc:Device>
        </cc:MeasurementSpec>
      </cc:ColorSpecification>
    </cc:ColorSpecificationCollection>
  </cc:Resources>
  <cc:CustomResources>)" +
           custom + R"(</cc:CustomResources>
</cc:CxF>
)";
}

// The characterisation of one ink: tints of the objects P100, P50 over the substrate and
// K100, K50 over process black.
inline std::string ReflexBlue()
{
    return R"(<sic:SpotInkCharacterisation SpotInkName="Reflex Blue" SubstrateName="Coated" PrintProcess="Offset">
  <sic:MeasurementSet Background="Substrate">
    <sic:Measurement TintLevel="100" ObjectRef="P100"/><sic:Measurement TintLevel="50" ObjectRef="P50"/>
  </sic:MeasurementSet>
  <sic:MeasurementSet Background="Process_Black">
    <sic:Measurement TintLevel="100" ObjectRef="K100"/><sic:Measurement TintLevel="50" ObjectRef="K50"/>
  </sic:MeasurementSet>
</sic:SpotInkCharacterisation>)";
}

inline std::string ReflexBlueObjects()
{
    return SpectrumObject("P100", "0.2") + SpectrumObject("P50", "0.5") +
           SpectrumObject("K100", "0.03") + SpectrumObject("K50", "0.04");
}
} // namespace cxfsamples
