#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/Charts/KvChartText.h"
#include "KvColor/Charts/KvColorCharts.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFile.h"
#include "KvMath/KvNumberText.h"
#include "KvPDF/PDFBudget.h"
#include "KvTools/KvDebug.h"

namespace
{
// A text as a key of an ordered index, every byte of it.
std::string Key(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

constexpr unsigned long kOther = KvSig("OTHR");

const char* const kErrorTexts[] = {
    "CxF: No error occurred",
    "CxF: The data provided is not in a valid CxF3 format!",
    "CxF: The file loaded is not a valid CxF3 file!",
    "CxF: The data provided is in a former version of the CxF format. Only CxF version >= 3 "
    "supported!",
    "CxF: The file loaded is in a former version of the CxF format. Only CxF version >= 3 "
    "supported",
    "CxF: The file loaded is not a valid CxF file",
};

// The XML reader's fault in a reader's words: "Error=XML_ELEMENT_DEPTH_EXCEEDED ErrorID=18
// (0x12) Line number=3: Element nesting is too deep." becomes "line 3: element nesting is
// too deep"; the parser's name of the fault is dropped.
KvString ParseFaultWords(const KvString& fault)
{
    std::string text(fault.c_str(), static_cast<size_t>(fault.length()));
    if (text.rfind("XML: ", 0) == 0) text.erase(0, 5);
    const size_t line = text.find("Line number=");
    if (text.rfind("Error=", 0) == 0 && line != std::string::npos)
    {
        std::string rest = text.substr(line + 12);
        const size_t colon = rest.find(':');
        std::string number = rest.substr(0, colon);
        std::string detail = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        while (!detail.empty() && detail.front() == ' ')
            detail.erase(0, 1);
        while (!detail.empty() && (detail.back() == '.' || detail.back() == ' '))
            detail.pop_back();
        if (!detail.empty() && detail[0] >= 'A' && detail[0] <= 'Z' &&
            !(detail.size() > 1 && detail[1] >= 'A' && detail[1] <= 'Z'))
            detail[0] = static_cast<char>(detail[0] - 'A' + 'a');
        // Without the parser's words, the name of its fault: "XML_ERROR_PARSING_ELEMENT"
        // is "parsing element".
        if (detail.empty())
        {
            detail = text.substr(6, text.find(' ') == std::string::npos ? std::string::npos
                                                                        : text.find(' ') - 6);
            for (const char* prefix : {"XML_", "ERROR_"})
                if (detail.rfind(prefix, 0) == 0) detail.erase(0, std::string(prefix).size());
            for (char& c : detail)
                c = c == '_' ? ' ' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        text = "line " + number + (detail.empty() ? std::string() : ": " + detail);
    }
    return KvString(text.data(), static_cast<long>(text.size()));
}

bool Contains(const KvString& text, const char* part)
{
    return text.find(KvString(part)) >= 0;
}

bool StartsWith(const KvString& text, const char* start)
{
    return std::string(text.c_str()).rfind(start, 0) == 0;
}

KvString Name(const tinyxml2::XMLElement* e)
{
    return e == nullptr ? KvString() : KvString(e->Name());
}

KvString Text(const tinyxml2::XMLElement* e)
{
    const char* t = e == nullptr ? nullptr : e->GetText();
    return t == nullptr ? KvString() : KvString(t);
}

KvString Attribute(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e == nullptr ? nullptr : e->Attribute(name);
    return v == nullptr ? KvString() : KvString(v);
}

constexpr const char* kCoreNamespace = "http://colorexchangeformat.com/CxF3-core";

// The prefix of an element's name ("cc" of "cc:CxF"; empty without one).
std::string PrefixOf(const tinyxml2::XMLElement* e)
{
    const char* name = e->Name();
    const char* colon = std::strchr(name, ':');
    return colon == nullptr ? std::string() : std::string(name, size_t(colon - name));
}

// True when the element is in the CxF3 core namespace: its prefix (or the default, without
// one) declared with that namespace on it or an element around it. Any prefix will do
// ("cc", "ns0", ...); undeclared, "cc" and no prefix stand for the core, as files of
// hand and older writers have them.
bool InCoreNamespace(const tinyxml2::XMLElement* e)
{
    if (e == nullptr) return false;
    const std::string prefix = PrefixOf(e);
    const std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
    for (const tinyxml2::XMLNode* n = e; n != nullptr; n = n->Parent())
        if (const tinyxml2::XMLElement* element = n->ToElement())
            if (const char* uri = element->Attribute(declaration.c_str()))
                return std::strcmp(uri, kCoreNamespace) == 0;
    return prefix.empty() || prefix == "cc";
}

tinyxml2::XMLElement* Child(tinyxml2::XMLElement* parent, const KvString& prefix, const char* name)
{
    if (parent == nullptr) return nullptr;
    return parent->FirstChildElement((prefix + name).c_str());
}

// The child of a field that holds one value: given twice, the second would be dropped
// without a word, so it is refused naming the field and where it stands.
tinyxml2::XMLElement* OnlyChild(tinyxml2::XMLElement* parent, const KvString& prefix,
                                const char* name, const KvString& where)
{
    tinyxml2::XMLElement* e = Child(parent, prefix, name);
    if (e != nullptr && e->NextSiblingElement((prefix + name).c_str()) != nullptr)
        throw KvError(
            19, KvString::printf("CxF: %s has the field %s twice", where.c_str(), name).c_str(),
            __FILE__, __LINE__);
    return e;
}

// The element's first child node when that is an element, else null.
tinyxml2::XMLElement* FirstChildIfElement(tinyxml2::XMLElement* e)
{
    if (e == nullptr || e->FirstChild() == nullptr) return nullptr;
    return e->FirstChild()->ToElement();
}

KvDictionary<KvString, KvString> Attributes(const tinyxml2::XMLElement* e)
{
    KvDictionary<KvString, KvString> result;
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
        result[KvString(a->Name())] = KvString(a->Value());
    return result;
}

KvString Number(int n)
{
    return KvString::printf("%d", n);
}

// The condition name: the text form of a small data base.
KvString ConditionName(const KvString& shortName, const KvString& id, const KvString& illuminant,
                       const KvString& description, const KvString& model)
{
    KvDataBase db;
    db.SetString("Name", shortName);
    if (shortName != "Target" && shortName != id)
    {
        if (!illuminant.isEmpty()) db.SetString("Illu", illuminant);
        if (!description.isEmpty()) db.SetString("Spec", description);
        if (!model.isEmpty()) db.SetString("Model", model);
    }
    return db.WriteToString();
}

// A value as the reader takes it: blanks around it dropped, and a number by its value
// ("45.0" and "45" state one angle).
void AppendValue(const char* text, std::string& out)
{
    const KvString trimmed = KvString(text).strip(KvString(" \t\r\n"));
    double value = 0.0;
    if (KvReadNumberWord(trimmed, value) && std::isfinite(value))
    {
        if (value == 0.0) value = 0.0; // -0 is 0
        unsigned long long bits = 0;
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&bits, &value, sizeof bits);
        out += '#';
        for (int shift = 60; shift >= 0; shift -= 4)
            out += "0123456789abcdef"[(bits >> shift) & 0xF];
        return;
    }
    out += '"';
    out.append(trimmed.c_str(), static_cast<size_t>(trimmed.length()));
    out += '"';
}

// A colour entry as the reader takes it: its elements in order, each with its attributes
// as a set and its values as read (see AppendValue). The entry's own attributes are left
// out (the reader takes only its Id, and names and notes there state no measurement).
// Two entries of the same statement describe one measurement.
void AppendStatement(const tinyxml2::XMLElement* e, bool top, std::string& out)
{
    out += '<';
    out += e->Name();
    if (!top)
    {
        std::map<std::string, const char*> attributes;
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
            attributes.emplace(a->Name(), a->Value());
        for (const auto& [name, value] : attributes)
        {
            out.append(" ").append(name).append("=");
            AppendValue(value, out);
        }
    }
    out += '>';
    for (const tinyxml2::XMLNode* n = e->FirstChild(); n != nullptr; n = n->NextSibling())
        if (const tinyxml2::XMLElement* c = n->ToElement())
            AppendStatement(c, false, out);
        else if (n->ToText() != nullptr && n->Value() != nullptr &&
                 !KvString(n->Value()).strip(KvString(" \t\r\n")).isEmpty())
            AppendValue(n->Value(), out);
    out += "</>";
}

KvString FilterKeyword(const KvString& filter)
{
    if (filter == "Filter_None") return "no";
    if (filter == "Filter_UVExcluded") return "uv";
    if (filter == "Filter_UVD65") return "d65";
    if (filter == "Filter_Partial") return "partial";
    return "custom";
}

KvString SourceKeyword(const KvString& illumination)
{
    if (StartsWith(illumination, "M0")) return "incandescent";
    if (StartsWith(illumination, "M1")) return "daylight";
    if (StartsWith(illumination, "M2")) return "uvexcluded";
    if (StartsWith(illumination, "M3")) return "polarized";
    return illumination;
}

// The numbers of a spectrum's text (white-space separated, locale-independent); false
// when a word is no number or names no finite value (nan, inf, 1e999 beyond the range
// of doubles). Values are read at full precision: a number far out of range (1e300)
// reaches the data check, which refuses it as any value out of range, naming its patch
// and band.
bool ReadSpectrumValues(const KvString& text, KvVector& values)
{
    // Each word wholly one number: "--0.5" or "0.5.6" is no band, nor two.
    std::vector<double> read;
    if (!KvReadNumberWords(text, read)) return false;
    for (const double x : read)
        if (!std::isfinite(x)) return false;
    values.SetData(static_cast<int>(read.size()), read.data());
    return true;
}

// The number of a colour value's element; text that is no number, or a number beyond
// the range of doubles, is error 19.
double ColourNumber(const tinyxml2::XMLElement* e)
{
    const KvString text = Text(e);
    const double value = KvIsNumberText(text) ? text.atof() : 0.0;
    if (!KvIsNumberText(text) || !std::isfinite(value))
        throw KvError(19,
                      KvString::printf("CxF: the value \"%s\" of %s is no finite number",
                                       KvEchoText(text.c_str(), 40).c_str(), Name(e).c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    return value;
}

// An angle of the measurement geometry in degrees from the normal: one finite number
// within [-180, 180], else error 19 naming the element.
double GeometryAngle(const tinyxml2::XMLElement* e)
{
    const KvString text = Text(e).strip(KvString(" \t\r\n"));
    double angle = 0.0;
    if (!KvReadNumberWord(text, angle) || !std::isfinite(angle) || angle < -180.0 || angle > 180.0)
        throw KvError(19,
                      KvString::printf("CxF: the measurement geometry's %s \"%s\" is no "
                                       "angle in degrees from -180 to 180",
                                       Name(e).c_str(), KvEchoText(text.c_str(), 40).c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    return angle;
}

KvString IdOf(const KvDictionary<KvString, KvString>& attributes)
{
    const int i = attributes.GetIndex(KvString("Id"));
    return i < 0 ? KvString() : attributes.GetValue(i);
}

// An object named in messages: its Id in quotes, else its position from 1.
// The element name of a channel as the writer writes it (the short channel name with a
// capital first letter: L, A, B of Lab; Cyan of CMYK), and the channel an element name
// (with or without its prefix, any case) stands for; -1 for none. Luv's channels are
// also known by the letters L, U, V.
KvString CxFChannelName(unsigned long type, int channel)
{
    KvString name = KvColorType::GetChannelName(type, channel, 2);
    if (!name.isEmpty() && name[0L] >= 'a' && name[0L] <= 'z')
        name[0L] = static_cast<char>(name[0L] - 'a' + 'A');
    return name;
}

// The channels of a type as messages list them ("L, A, B").
KvString ChannelList(unsigned long type, int dim)
{
    KvString list;
    for (int k = 0; k < dim; ++k)
    {
        if (k > 0) list += ", ";
        list += CxFChannelName(type, k);
    }
    return list;
}

int CxFChannelOfName(unsigned long type, const KvString& element)
{
    const long colon = element.findreverse(':');
    const KvString name(colon < 0 ? element.c_str() : element.c_str() + colon + 1);
    static const char* const kLuv[] = {"L", "U", "V"};
    for (int k = 0; k < KvColorType::GetDim(type); ++k)
        if (name.cmpIgnoreCase(CxFChannelName(type, k).c_str()) == 0 ||
            (type == KvSig("Luv ") && name.cmpIgnoreCase(kLuv[k]) == 0))
            return k;
    return -1;
}

// An element's name without its prefix ("MaxRange" of "cc:MaxRange").
KvString LocalName(const tinyxml2::XMLElement* e)
{
    const KvString name = Name(e);
    const long colon = name.findreverse(':');
    return colon < 0 ? name : KvString(name.c_str() + colon + 1);
}

// The top of the scale an RGB value states (CxF3: its optional first child MaxRange, 255
// when it has none; an attribute of that name, as some writers put it, is read too); 0 when
// it states none. A stated top that is no positive finite number is error 19.
double StatedRgbRange(const tinyxml2::XMLElement* element)
{
    KvString text;
    const tinyxml2::XMLElement* stated = nullptr;
    for (const tinyxml2::XMLElement* e = element->FirstChildElement(); e != nullptr && stated == nullptr;
         e = e->NextSiblingElement())
        if (LocalName(e) == "MaxRange") stated = e;
    if (stated != nullptr)
        text = Text(stated);
    else if (const char* a = element->Attribute("MaxRange"))
        text = KvString(a);
    else
        return 0.0;
    const double top = KvIsNumberText(text) ? text.atof() : 0.0;
    if (!(top > 0.0) || !std::isfinite(top))
        throw KvError(
            19,
            KvString::printf("CxF: a %s value states the range \"%s\" (MaxRange), which is "
                             "no number above 0",
                             Name(element).c_str(), KvEchoText(text.c_str(), 40).c_str())
                .c_str(),
            __FILE__, __LINE__);
    return top;
}

KvString ObjectLabel(const KvString& id, int index)
{
    return id.isEmpty() ? KvString::printf("number %d", index + 1)
                        : KvString::printf("\"%s\"", id.c_str());
}

bool IsCIEClass(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type);
}

// A spectrum of dim values from 380 nm in 10 nm steps from values given from start
// (nm). Values outside the range are dropped; missing
// ends are extrapolated linearly from the two nearest values, limited to 0..max. An
// empty vector when no value lies in the range.
KvVector PlaceSpectrum(const KvVector& given, int start, int dim, unsigned long type)
{
    KvVector result(dim, type);
    result.Fill(0.0);
    const int c = given.GetDim();
    if (c < 1) return KvVector();
    // Rounded down to the 10 nm step, also below 380 nm.
    const int offset = start >= 380 ? (start - 380) / 10 : -((389 - start) / 10);
    int first = dim, last = -1;
    double maximum = given[0];
    for (int j = 0; j < c; ++j)
    {
        maximum = std::max(maximum, given[j]);
        const int index = offset + j;
        if (index < 0 || index >= dim) continue;
        result[index] = given[j];
        first = std::min(first, index);
        last = std::max(last, index);
    }
    if (last < 0) return KvVector();
    const auto limit = [maximum](double v) { return std::min(std::max(v, 0.0), maximum); };
    if (first == last)
    {
        for (int k = 0; k < dim; ++k)
            result[k] = result[first];
        return result;
    }
    for (int k = first - 1; k >= 0; --k)
        result[k] = limit(2.0 * result[k + 1] - result[k + 2]);
    for (int k = last + 1; k < dim; ++k)
        result[k] = limit(2.0 * result[k - 1] - result[k - 2]);
    return result;
}
// Values given every increment nm from start (380 when absent) brought to the 10 nm steps
// of the vector at their true wavelengths (a start of 400.9 or a step of 20 or 10.5 nm is
// no whole step), by the rule every chart reader places a spectrum with: the same values
// in a CGATS file's bands give the same spectrum.
KvVector ResampleSpectrum(const KvVector& given, double start, double increment, int dim,
                          unsigned long type)
{
    const int c = given.GetDim();
    std::vector<double> nm(static_cast<size_t>(std::max(c, 0)));
    for (int i = 0; i < c; ++i)
        nm[static_cast<size_t>(i)] = start + increment * i;
    // A step so small that two values would stand at one wavelength is no step either.
    bool ascending = true;
    for (int i = 1; i < c && ascending; ++i)
        ascending = nm[static_cast<size_t>(i)] > nm[static_cast<size_t>(i - 1)];
    if (!(increment > 0.0) || increment > 1000.0 || !ascending)
        throw KvError(19,
                      KvString::printf("CxF: a spectrum with the increment %g nm", increment)
                          .c_str(),
                      __FILE__, __LINE__);
    if (c < 1) return KvVector();
    std::vector<double> v(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i)
        v[static_cast<size_t>(i)] = given[i];
    return KvSpectrumAtSteps(nm.data(), v.data(), c, dim, type);
}

// One object gives its patch one kind of spectrum and one device value of each colour
// entry: a reflectance beside a transmission, or two device values (ColorCMYK twice, or
// ColorCMYK beside ColorRGB) of one entry, are refused naming both, as two spectra of one
// kind are: the reader would keep one of them and drop the other without notice.
void RefuseTwoOfOneRole(const KvCxFReader::CxFObject& object, const KvString& objectId, int k)
{
    const auto refuse = [&](const KvArray<KvCxFReader::CxFColorValue>& values, bool device)
    {
        std::map<std::string, int> firstOf;
        for (int i = 0; i < values.GetCount(); ++i)
        {
            const KvCxFReader::CxFColorValue& v = values[i];
            if (v.values.GetDim() <= 0) continue;
            if (!device && !KvColorType::IsSpectralSpace(v.values.GetType())) continue;
            const auto first = firstOf.emplace(
                std::string(v.condition.c_str(), static_cast<size_t>(v.condition.length())), i);
            if (first.second) continue;
            // Two spectra of one kind are refused where the chart takes its measurement,
            // which names their count; a spot ink's documents may hold several of them.
            if (!device && values[first.first->second].values.GetType() == v.values.GetType())
                continue;
            throw KvError(19,
                          KvString::printf("CxF: object %s has two %s of one colour entry: %s "
                                           "and %s",
                                           ObjectLabel(objectId, k).c_str(),
                                           device ? "device values" : "spectra",
                                           values[first.first->second].elementName.c_str(),
                                           v.elementName.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        }
    };
    refuse(object.colorValues, false);
    refuse(object.deviceValues, true);
}

// A value standing in the other role's group (a ColorCMYK among an object's ColorValues, a
// ColorCIELab among its DeviceColorValues) is taken in its type's role only while it agrees
// with the values of that role in their own group: a device value that differs from every
// one in DeviceColorValues would replace the patch's device value, a measurement that
// differs from the one of its type and condition in ColorValues would stand beside it.
void RefuseOutOfPlace(const KvCxFReader::CxFObject& object, const std::vector<int>& deviceAside,
                      const std::vector<int>& measuredAside, const KvString& label)
{
    const auto same = [](const KvVector& a, const KvVector& b)
    {
        if (a.GetType() != b.GetType() || a.GetDim() != b.GetDim()) return false;
        for (int i = 0; i < a.GetDim(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    };
    const auto check = [&](const KvArray<KvCxFReader::CxFColorValue>& values,
                           const std::vector<int>& aside, bool device)
    {
        for (const int i : aside)
        {
            const KvCxFReader::CxFColorValue& v = values[i];
            int placed = -1;
            bool agrees = false;
            for (int j = 0; j < values.GetCount() && !agrees; ++j)
            {
                if (std::find(aside.begin(), aside.end(), j) != aside.end()) continue;
                if (!device && (values[j].values.GetType() != v.values.GetType() ||
                                values[j].condition != v.condition))
                    continue;
                if (placed < 0) placed = j;
                agrees = same(values[j].values, v.values);
            }
            if (placed < 0 || agrees) continue;
            throw KvError(19,
                          KvString::printf("CxF: object %s holds the %s %s in its %s, which "
                                           "differs from the %s %s in its %s",
                                           label.c_str(), device ? "device value" : "measurement",
                                           v.elementName.c_str(),
                                           device ? "ColorValues" : "DeviceColorValues",
                                           device ? "device value" : "measurement",
                                           values[placed].elementName.c_str(),
                                           device ? "DeviceColorValues" : "ColorValues")
                              .c_str(),
                          __FILE__, __LINE__);
        }
    };
    check(object.deviceValues, deviceAside, true);
    check(object.colorValues, measuredAside, false);
}

} // namespace

KvCxFBase::~KvCxFBase() = default;

unsigned long KvCxFBase::GetColorSpace(const KvString& name)
{
    static constexpr struct
    {
        const char* text;
        unsigned long type;
    } kNames[] = {
        {"Reflectance", KvSig("refl")},   {"Emissive", KvSig("emis")},
        {"Transmittance", KvSig("tran")}, {"ColorCIEXYZ", KvSig("XYZ ")},
        {"ColorCIELab", KvSig("Lab ")},   {"ColorCIELCh", KvSig("LCh ")},
        // (The spelling files written before carry; they are read as they were meant.)
        {"ColorCIELCH", KvSig("LCh ")},
        {"ColorCIELuv", KvSig("Luv ")},   {"ColorRGB", KvSig("RGB ")},
        {"ColorCMYKPlusN", kOther},       {"ColorCustom", kOther},
        {"ColorRecipe", kOther},          {"ColorCMYK", KvSig("CMYK")},
    };
    for (const auto& n : kNames)
        if (Contains(name, n.text)) return n.type;
    return 0;
}

KvString KvCxFBase::GetColorKey(unsigned long type, const KvDataBase* info)
{
    switch (type)
    {
    case KvSig("CMYK"):
        return "ColorCMYK";
    case KvSig("LCh "):
        return "ColorCIELCh";
    case KvSig("Lab "):
        return "ColorCIELab";
    case KvSig("Luv "):
        return "ColorCIELuv";
    case KvSig("RGB "):
        return "ColorRGB";
    case KvSig("XYZ "):
        return "ColorCIEXYZ";
    case KvSig("emis"):
        return "EmissiveSpectrum";
    case KvSig("refl"):
        return "ReflectanceSpectrum";
    case KvSig("tran"):
        return "TransmittanceSpectrum";
    default:
        break;
    }
    if (KvColorType::IsCIESpace(type)) return "CustomColorSpace";
    if (KvColorType::IsMultiColorSpace(type) && info != nullptr)
    {
        const char* const cmyk[] = {"Cyan", "Magenta", "Yellow", "Black"};
        bool plusN = true;
        for (int i = 0; i < 4 && plusN; ++i)
            plusN = info->GetString("ChannelInfo" + Number(i), KvString()) == cmyk[i];
        if (plusN) return "ColorCMYKPlusN";
    }
    return "ColorRecipe";
}

KvCxFReader::KvCxFReader() : fErrorID(0) { fConditions.SetGrowth(0, 1 << 30); }

KvCxFReader::KvCxFReader(const KvCxFReader& other)
    : KvCxFBase(other), fFileSpec(other.fFileSpec), fObjects(other.fObjects), fInfo(other.fInfo),
      fMatrices(other.fMatrices), fCounts(other.fCounts), fConditionOfSpec(other.fConditionOfSpec),
      fStartOfSpec(other.fStartOfSpec), fIncrementOfSpec(other.fIncrementOfSpec),
      fConditions(other.fConditions), fErrorID(other.fErrorID), fParseFault(other.fParseFault)
{
    fDocument = other.fDocument;
}

KvCxFReader::~KvCxFReader() = default;

void KvCxFReader::Reset()
{
    fObjects.Clear();
    fInfo.Clear();
    fMatrices.Clear();
    fCounts.Clear();
    fConditionOfSpec.Clear();
    fStartOfSpec.Clear();
    fIncrementOfSpec.Clear();
    fConditions.Clear();
    fDocument.Reset();
    fParseFault = KvString();
}

namespace
{
// The text with up to maxCuts internal type declarations cut out, as cutting them one at
// a time would: each cut takes the first "<!DOCTYPE" of the text cut so far and the first
// "]>" at or after it, with both markers and everything between them. One pass over the
// text; cuts counts the blocks removed.
std::string CutTypeDeclarations(const std::string& text, size_t maxCuts, size_t& cuts)
{
    const std::string kOpen = "<!DOCTYPE";
    std::string out;
    out.reserve(text.size());
    size_t read = 0;
    cuts = 0;
    while (cuts < maxCuts)
    {
        // A marker may also be formed across a cut: the start of it at the end of the kept
        // text, the rest in front of the unread text.
        size_t kept = 0, after = std::string::npos;
        for (size_t k = std::min(kOpen.size() - 1, out.size()); k > 0 && after == std::string::npos;
             --k)
            if (out.compare(out.size() - k, k, kOpen, 0, k) == 0 &&
                text.compare(read, kOpen.size() - k, kOpen, k, kOpen.size() - k) == 0)
                kept = k, after = read + kOpen.size() - k;
        size_t begin = std::string::npos;
        if (after == std::string::npos)
        {
            begin = text.find(kOpen, read);
            if (begin == std::string::npos) break;
            after = begin + kOpen.size();
        }
        const size_t end = text.find("]>", after);
        if (end == std::string::npos) break;
        if (kept > 0)
            out.resize(out.size() - kept);
        else
            out.append(text, read, begin - read);
        read = end + 2;
        ++cuts;
    }
    out.append(text, read, std::string::npos);
    return out;
}
} // namespace

// Parses text into the document; on a fault the document is left without root, and
// documents with internal type declarations the parser refuses are read again with the
// declarations cut out: the first alone, then all the others at once (a text of many
// declarations is parsed three times at most, not once per declaration).
bool KvCxFReader::TextBytesPass(const KvString& text, bool throwOnError)
{
    // A NUL or a control byte inside the text is a damaged file, as for every chart text.
    try
    {
        KvCheckChartTextBytes(text, "CxF text");
        return true;
    }
    catch (const KvError&)
    {
        if (throwOnError) throw;
        fErrorID = fFileSpec.GetFullName().isEmpty() ? 1 : 2;
        return false;
    }
}

void KvCxFReader::ParseText(const KvString& text)
{
    fParseFault = KvString();
    const auto parse = [this](const std::string& t)
    {
        try
        {
            fDocument.LoadString(KvString(t.data(), static_cast<long>(t.size())));
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 19) throw;
            if (fParseFault.isEmpty())
                fParseFault = ParseFaultWords(KvString(e.GetMessage() ? e.GetMessage() : ""));
        }
        return fDocument.GetRoot() != nullptr;
    };
    const std::string original(text.c_str(), static_cast<size_t>(text.length()));
    if (parse(original)) return;
    size_t cuts = 0;
    const std::string first = CutTypeDeclarations(original, 1, cuts);
    if (cuts == 0 || parse(first)) return;
    const std::string rest = CutTypeDeclarations(first, std::string::npos, cuts);
    if (cuts > 0) parse(rest);
}

void KvCxFReader::LoadFile(const KvFileSpec& fileSpec, bool throwOnError)
{
    Reset();
    fFileSpec = fileSpec;
    if (fileSpec.GetType() == kFileTypeICC)
    {
        KvICCProfile profile;
        profile.ReadFile(fileSpec, KvICCProfile::kReadAll);
        const KvString text = GetProfilingCxFDataStr(profile);
        if (text.isEmpty())
        {
            fErrorID = 2;
            return;
        }
        try
        {
            LoadString(text, true);
        }
        catch (const KvError&)
        {
            fErrorID = 2;
        }
        return;
    }
    KvString text;
    {
        KvFile file(fileSpec, kKvAccessRead);
        text = file.ReadKvString(0);
        file.Close();
    }
    if (!TextBytesPass(text, throwOnError)) return;
    StartOwnBudget(text.length());
    ParseText(text.adjustLineFeed("\n"));
    if (Check(throwOnError)) DoRead();
}

void KvCxFReader::LoadString(const KvString& text, bool throwOnError)
{
    Reset();
    fFileSpec.SetFullName(KvString());
    if (!TextBytesPass(text, throwOnError)) return;
    StartOwnBudget(text.length());
    ParseText(text);
    if (Check(throwOnError)) DoRead();
}

void KvCxFReader::Load(const KvTinyXMLWriter& document, bool throwOnError)
{
    Reset();
    fFileSpec.SetFullName(KvString());
    StartOwnBudget(0);
    fDocument = document;
    if (Check(throwOnError)) DoRead();
}

void KvCxFReader::SetError(unsigned int id, bool throwOnError)
{
    fErrorID = id;
    if (id != 0 && throwOnError) throw KvError(19, GetErrorString().c_str(), __FILE__, __LINE__);
}

bool KvCxFReader::Check(bool throwOnError)
{
    const bool fromData = fFileSpec.GetFullName().isEmpty();
    tinyxml2::XMLElement* root = fDocument.GetRoot();
    if (root == nullptr)
    {
        SetError(fromData ? 1 : 2, throwOnError);
        return false;
    }
    const KvString name = Name(root);
    const char* version = root->Attribute("Version");
    if (StartsWith(name, "CxF:CxF") || (version != nullptr && version[0] != '3'))
    {
        SetError(fromData ? 3 : 4, throwOnError);
        return false;
    }
    if (IsCxFRoot(root))
    {
        fErrorID = 0;
        return true;
    }
    SetError(5, throwOnError);
    return false;
}

KvString KvCxFReader::GetErrorString() const
{
    if (fErrorID > 5) return KvString();
    // A text that is no XML document: the reason its first reading found.
    if ((fErrorID == 1 || fErrorID == 2) && !fParseFault.isEmpty())
        return KvString(kErrorTexts[fErrorID]) + " (" + fParseFault + ")";
    return KvString(kErrorTexts[fErrorID]);
}

void KvCxFReader::DoRead()
{
    // A document refused part-way leaves no half-read objects behind.
    try
    {
        ReadFileInfo();
        ReadColorSpecs();
        ReadObjects();
        ReadCustomResources();
        MCCleanup();
    }
    catch (...)
    {
        Reset();
        throw;
    }
}

bool KvCxFReader::IsCxFRoot(const TiXmlElement* root)
{
    if (root == nullptr) return false;
    const char* name = root->Name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon == nullptr ? name : colon + 1, "CxF") == 0 && InCoreNamespace(root);
}

KvString KvCxFReader::Prefix(TiXmlElement* element) const
{
    if (element == nullptr || !InCoreNamespace(element)) return KvString();
    const std::string prefix = PrefixOf(element);
    return prefix.empty() ? KvString() : KvString((prefix + ":").c_str());
}

void KvCxFReader::ReadFileInfo()
{
    tinyxml2::XMLElement* root = fDocument.GetRoot();
    tinyxml2::XMLElement* info = Child(root, Prefix(root), "FileInformation");
    if (info == nullptr) return;
    for (tinyxml2::XMLElement* e = info->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement())
    {
        const KvString name = Name(e);
        if (Contains(name, "Description"))
            fInfo.SetString("FILE_DESCRIPTOR", Text(e));
        else if (Contains(name, "CreationDate"))
            fInfo.SetString("CREATED", Text(e));
        else if (Contains(name, "Creator"))
            fInfo.SetString("ORIGINATOR", Text(e));
        else if (Contains(name, "Tag"))
            fInfo.SetString(".CxF/FileInformation/Tags/" + Attribute(e, "Name"),
                            Attribute(e, "Value"));
        else
            fInfo.SetString(".CxF/FileInformation/" + name, Text(e));
    }
}

void KvCxFReader::ReadColorSpecs()
{
    tinyxml2::XMLElement* root = fDocument.GetRoot();
    const KvString p = Prefix(root == nullptr ? nullptr : root->FirstChildElement());
    tinyxml2::XMLElement* collection =
        Child(Child(root, p, "Resources"), p, "ColorSpecificationCollection");
    int count = 0;
    for (tinyxml2::XMLElement* colorDef = FirstChildIfElement(collection); colorDef != nullptr;
         colorDef = colorDef->NextSiblingElement())
        if (++count > kKvMaxCxFSpecifications)
            throw KvError(19, "CxF: too many colour entries", __FILE__, __LINE__);
    int custom = 1;
    int index = 0;
    // The conditions listed so far, found in an ordered set rather than by searching the
    // list (ordered, as every look-up keyed by texts of the file: a fixed hash could be
    // aimed at one bucket).
    std::set<std::string> listed;
    // The entries of the map from colour entries to conditions, by Id: one look-up a
    // colour entry instead of a search of the map; the map and the list grow geometrically
    // (their default growth is a fixed step).
    fConditionOfSpec.SetGrowth(0, 1 << 29);
    fConditions.SetGrowth(0, 1 << 29);
    std::map<std::string, int> specOfId;
    for (int i = 0; i < fConditionOfSpec.GetCount(); ++i)
        specOfId.emplace(Key(fConditionOfSpec.GetKey(i)), i);
    // What each Id of this file states: an Id given again must state the same, else one of
    // the two would win without a word.
    std::map<std::string, std::string> statedOfId;
    // The first Id of each colour entry without a device, by what the entry states.
    std::map<std::string, std::string> idOfStatement;
    // Entries stating the same that an object holds values of side by side are two
    // measurements after all (two instruments, two readings): they keep their Ids.
    std::set<std::string> apart;
    {
        std::map<std::string, std::string> statementOfId;
        for (tinyxml2::XMLElement* colorDef = FirstChildIfElement(collection); colorDef != nullptr;
             colorDef = colorDef->NextSiblingElement())
        {
            std::string statement;
            AppendStatement(colorDef, true, statement);
            statementOfId.emplace(Attribute(colorDef, "Id").c_str(), std::move(statement));
        }
        tinyxml2::XMLElement* objects = Child(Child(root, p, "Resources"), p, "ObjectCollection");
        for (tinyxml2::XMLElement* o = FirstChildIfElement(objects); o != nullptr;
             o = o->NextSiblingElement())
        {
            std::map<std::string, std::string> idOfHeld;
            for (tinyxml2::XMLElement* group = o->FirstChildElement(); group != nullptr;
                 group = group->NextSiblingElement())
                for (tinyxml2::XMLElement* colour = group->FirstChildElement(); colour != nullptr;
                     colour = colour->NextSiblingElement())
                {
                    const auto stated =
                        statementOfId.find(Attribute(colour, "ColorSpecification").c_str());
                    if (stated == statementOfId.end()) continue;
                    const auto held = idOfHeld.emplace(stated->second, stated->first);
                    if (held.first->second != stated->first) apart.insert(stated->second);
                }
        }
    }
    // The ranges stand at the positions of the conditions.
    while (fStartOfSpec.GetCount() < fConditionOfSpec.GetCount())
    {
        fStartOfSpec.Append(fConditionOfSpec.GetKey(fStartOfSpec.GetCount()), KvString());
        fIncrementOfSpec.Append(fConditionOfSpec.GetKey(fIncrementOfSpec.GetCount()), KvString());
    }
    for (tinyxml2::XMLElement* colorDef = FirstChildIfElement(collection); colorDef != nullptr;
         colorDef = colorDef->NextSiblingElement(), ++index)
    {
        const KvString base = ".CxF/ColorSpec/" + Number(index) + "/";
        const KvString id = Attribute(colorDef, "Id");
        fInfo.SetString(base + "Id", id);
        const KvString where =
            KvString::printf("ColorSpecification \"%s\"", KvEchoText(id.c_str(), 60).c_str());
        KvString illuminant("D50"), shortName, description, model;

        if (tinyxml2::XMLElement* tri = OnlyChild(colorDef, p, "TristimulusSpec", where))
        {
            KvString weighting;
            // The light and observer are words of the engine's one table of lights: a
            // word it cannot read would go on as a chart's stated light and leave the
            // check of its measurements to guess.
            const auto checkWord = [&](tinyxml2::XMLElement* e, bool observer)
            {
                KvStatedLight stated;
                if (KvReadStatedLightWord(Text(e), observer, stated)) return;
                throw KvError(
                    19,
                    KvString::printf("CxF: ColorSpecification \"%s\", TristimulusSpec/%s \"%s\" "
                                     "is no %s this reader knows (%s)",
                                     id.c_str(), observer ? "Observer" : "Illuminant",
                                     Text(e).c_str(), observer ? "observer" : "light",
                                     observer ? "2_Degree or 10_Degree"
                                              : "A, D40..D99, F1..F12, Equal")
                        .c_str(),
                    __FILE__, __LINE__);
            };
            if (tinyxml2::XMLElement* e = OnlyChild(tri, p, "Illuminant", where))
            {
                checkWord(e, false);
                illuminant = Text(e);
                fInfo.SetString(base + "TristimulusSpec/Illuminant", illuminant);
                weighting = "ILLUMINANT, " + illuminant;
            }
            if (tinyxml2::XMLElement* e = OnlyChild(tri, p, "Observer", where))
            {
                checkWord(e, true);
                fInfo.SetString(base + "TristimulusSpec/Observer", Text(e));
                if (!weighting.isEmpty()) weighting += "; ";
                weighting += "OBSERVER, " + Text(e);
            }
            if (tinyxml2::XMLElement* e = OnlyChild(tri, p, "Method", where))
                fInfo.SetString(base + "TristimulusSpec/Method", Text(e));
            if (!weighting.isEmpty()) fInfo.SetString("WEIGHTING_FUNCTION", weighting);
        }

        KvString rangeStart, rangeIncrement;
        if (tinyxml2::XMLElement* meas = OnlyChild(colorDef, p, "MeasurementSpec", where))
        {
            if (tinyxml2::XMLElement* range = OnlyChild(meas, p, "WavelengthRange", where))
            {
                rangeStart = Attribute(range, "StartWL");
                rangeIncrement = Attribute(range, "Increment");
            }
            if (tinyxml2::XMLElement* e = OnlyChild(meas, p, "MeasurementType", where))
                fInfo.SetString(base + "MeasurementSpec/MeasurementType", Text(e));
            tinyxml2::XMLElement* choice = OnlyChild(meas, p, "GeometryChoice", where);
            tinyxml2::XMLElement* g = choice == nullptr ? nullptr : choice->FirstChildElement();
            const KvString geometry = base + "MeasurementSpec/GeometryChoice/";
            const KvString gName = Name(g);
            if (g != nullptr && gName == p + "SingleAngle")
            {
                if (tinyxml2::XMLElement* e = OnlyChild(g, p, "SingleAngleConfiguration", where))
                    fInfo.SetString(geometry + "SingleAngle/SingleAngleConfiguration", Text(e));
                tinyxml2::XMLElement* ill = OnlyChild(g, p, "IlluminationAngle", where);
                tinyxml2::XMLElement* mea = OnlyChild(g, p, "MeasurementAngle", where);
                // One angle without the other states half a geometry: the measurement's
                // geometry would be lost without a word.
                if ((ill == nullptr) != (mea == nullptr))
                    throw KvError(
                        19,
                        KvString::printf("CxF: %s: its SingleAngle geometry lacks "
                                         "the %s",
                                         where.c_str(),
                                         ill == nullptr ? "IlluminationAngle" : "MeasurementAngle")
                            .c_str(),
                        __FILE__, __LINE__);
                if (ill != nullptr && mea != nullptr)
                {
                    fInfo.SetString(geometry + "SingleAngle/IlluminationAngle", Text(ill));
                    fInfo.SetString(geometry + "SingleAngle/MeasurementAngle", Text(mea));
                    fInfo.SetString(
                        "MEASUREMENT_GEOMETRY",
                        KvString::printf("%.1f/%.1f", GeometryAngle(ill), GeometryAngle(mea)));
                }
            }
            else if (g != nullptr && gName == p + "UnknownGeometry")
            {
                fInfo.SetString(geometry + "UnknownGeometry", Text(g));
                if (Text(g) == "Target") shortName = "Target";
            }
            else if (g != nullptr && gName == p + "SphereType")
                fInfo.SetString(geometry + "SphereType", Text(g));

            if (tinyxml2::XMLElement* device = OnlyChild(meas, p, "Device", where))
            {
                KvString manufacturer, serial, filter, illumination, polarization;
                std::set<std::string> deviceFields;
                for (tinyxml2::XMLElement* e = device->FirstChildElement(); e != nullptr;
                     e = e->NextSiblingElement())
                {
                    const KvString n = Name(e);
                    if (!deviceFields.insert(n.c_str()).second)
                        throw KvError(19,
                                      KvString::printf("CxF: %s has the field %s twice",
                                                       where.c_str(), n.c_str())
                                          .c_str(),
                                      __FILE__, __LINE__);
                    const KvString t = Text(e);
                    const KvString key = base + "MeasurementSpec/Device/";
                    if (n == p + "Manufacturer")
                        manufacturer = t, fInfo.SetString(key + "Manufacturer", t);
                    else if (n == p + "Model")
                        model = t, fInfo.SetString(key + "Model", t);
                    else if (n == p + "SerialNumber")
                        serial = t, fInfo.SetString(key + "SerialNumber", t);
                    else if (n == p + "DeviceFilter")
                    {
                        filter = t;
                        fInfo.SetString(key + "DeviceFilter", t);
                        fInfo.SetString("FILTER", FilterKeyword(t));
                    }
                    else if (n == p + "DeviceIllumination")
                    {
                        illumination = t;
                        fInfo.SetString(key + "DeviceIllumination", t);
                        fInfo.SetString("MEASUREMENT_SOURCE", SourceKeyword(t));
                    }
                    else if (n == p + "DevicePolarization")
                    {
                        polarization = t;
                        fInfo.SetString(key + "DevicePolarization", t);
                        fInfo.SetString("POLARIZATION",
                                        Kvstricmp(t.c_str(), "true") == 0 ? "yes" : "none");
                    }
                }
                if (polarization.atob() || Contains(illumination, "M3"))
                    shortName = "M3", description = "Polarized";
                else if (Contains(illumination, "M2") || filter == "Filter_UVExcluded")
                    shortName = "M2", description = "UV excluded";
                else if (Contains(illumination, "M1") || filter == "Filter_UVD65")
                    shortName = "M1", description = "Daylight";
                else if (Contains(illumination, "M0") ||
                         (illumination.isEmpty() && (filter.isEmpty() || filter == "Filter_None" ||
                                                     filter == "Filter_Custom")))
                    shortName = "M0", description = "Incandescent";
                else
                {
                    shortName = KvString::printf("Custom %d", custom++);
                    description = KvString();
                }
                KvString instrumentation;
                for (const KvString& part : {manufacturer, model, serial})
                    if (!part.isEmpty())
                    {
                        if (!instrumentation.isEmpty()) instrumentation += ", ";
                        instrumentation += part;
                    }
                if (!instrumentation.isEmpty()) fInfo.SetString("INSTRUMENTATION", instrumentation);
            }
        }
        // An entry without a device or target geometry is named by its Id, unless an
        // earlier entry states the very same measurement under another Id: a file may
        // split one condition across Ids (one for each half of a chart), and read as two
        // conditions each half would be dropped. An entry that states nothing keeps its
        // own Id: nothing tells it from another; so do entries an object holds together.
        KvString nameId = id;
        if (shortName.isEmpty())
        {
            bool statesSomething = !rangeStart.isEmpty() || !rangeIncrement.isEmpty();
            const KvDataBase* colorSpec = fInfo.GetDB(".CxF/ColorSpec/" + Number(index));
            for (int i = 0; colorSpec != nullptr && i < colorSpec->GetCount() && !statesSomething;
                 ++i)
                statesSomething = colorSpec->GetIndexedName(i) != "Id";
            std::string statement;
            if (statesSomething) AppendStatement(colorDef, true, statement);
            if (statesSomething && apart.count(statement) == 0)
            {
                nameId =
                    KvString(idOfStatement.emplace(std::move(statement), std::string(id.c_str()))
                                 .first->second.c_str());
            }
            shortName = nameId;
        }
        const KvString condition = ConditionName(shortName, nameId, illuminant, description, model);
        {
            std::string stated = std::string(condition.c_str()) + '\n' + rangeStart.c_str() + '\n' +
                                 rangeIncrement.c_str();
            for (const char* field :
                 {"TristimulusSpec/Observer", "TristimulusSpec/Method",
                  "MeasurementSpec/MeasurementType",
                  "MeasurementSpec/GeometryChoice/SingleAngle/SingleAngleConfiguration",
                  "MeasurementSpec/GeometryChoice/SingleAngle/IlluminationAngle",
                  "MeasurementSpec/GeometryChoice/SingleAngle/MeasurementAngle",
                  "MeasurementSpec/GeometryChoice/UnknownGeometry",
                  "MeasurementSpec/GeometryChoice/SphereType",
                  "MeasurementSpec/Device/Manufacturer", "MeasurementSpec/Device/SerialNumber",
                  "MeasurementSpec/Device/DeviceFilter",
                  "MeasurementSpec/Device/DeviceIllumination",
                  "MeasurementSpec/Device/DevicePolarization"})
                stated = stated + '\n' + (fInfo.Exists(base + field) ? "=" : "-") +
                         fInfo.GetString(base + field, KvString()).c_str();
            const auto seen = statedOfId.emplace(Key(id), stated);
            if (!seen.second && seen.first->second != stated)
                throw KvError(19,
                              KvString::printf("CxF: %s is given twice, stating different "
                                               "conditions",
                                               where.c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
        }
        const auto known = specOfId.emplace(Key(id), fConditionOfSpec.GetCount());
        if (known.second)
        {
            fConditionOfSpec.Append(id, condition);
            fStartOfSpec.Append(id, rangeStart);
            fIncrementOfSpec.Append(id, rangeIncrement);
        }
        else
        {
            fConditionOfSpec.Value(known.first->second) = condition;
            if (known.first->second < fStartOfSpec.GetCount())
            {
                fStartOfSpec.Value(known.first->second) = rangeStart;
                fIncrementOfSpec.Value(known.first->second) = rangeIncrement;
            }
        }
        fInfo.SetString(base + "Type", condition);
        if (listed.insert(condition.c_str()).second) fConditions.AddBack(condition);
    }
}

void KvCxFReader::RenameCondition(int specIndex, const KvString& oldName, const KvString& newName)
{
    const int oldIndex = fConditions.Find(oldName);
    const bool listed = fConditions.Find(newName) >= 0;
    if (oldIndex >= 0)
    {
        if (listed)
            fConditions.Remove(oldIndex);
        else
            fConditions[oldIndex] = newName;
    }
    else if (!listed)
        fConditions.AddBack(newName);
    fConditionOfSpec.Value(specIndex) = newName;
    const int counted = fCounts.GetIndex(oldName);
    if (counted >= 0)
    {
        const KvDictionary<unsigned long, CountStruct> old = fCounts.GetValue(counted);
        KvDictionary<unsigned long, CountStruct>& target = fCounts[newName];
        for (int i = 0; i < old.GetCount(); ++i)
            target[old.GetKey(i)].count += old.GetValue(i).count;
    }
}

void KvCxFReader::ReadObjects()
{
    tinyxml2::XMLElement* root = fDocument.GetRoot();
    const KvString p = Prefix(root == nullptr ? nullptr : root->FirstChildElement());
    tinyxml2::XMLElement* collection = Child(Child(root, p, "Resources"), p, "ObjectCollection");
    std::vector<tinyxml2::XMLElement*> elements;
    for (tinyxml2::XMLElement* e = FirstChildIfElement(collection); e != nullptr;
         e = e->NextSiblingElement())
    {
        if (static_cast<int>(elements.size()) >= kKvMaxCxFObjects)
            throw KvError(19, "CxF: too many objects", __FILE__, __LINE__);
        elements.push_back(e);
    }
    fObjects.ReSize(static_cast<int>(elements.size()));

    // Every value looks up its colour entry's condition and adds to a count; both are
    // found by hash here (the reader's own dictionaries search linearly), so reading
    // stays linear in the number of values. The position of each colour-entry Id in the
    // map from colour entries to conditions; an Id no entry declares has the empty
    // condition.
    std::map<std::string, int> specOfId;
    for (int i = 0; i < fConditionOfSpec.GetCount(); ++i)
        specOfId.emplace(fConditionOfSpec.GetKey(i).c_str(), i);
    // Counts not yet added to fCounts, in the order they were first made.
    struct Pending
    {
        KvString condition;
        unsigned long type;
        int count;
    };
    std::vector<Pending> pending;
    std::map<std::string, size_t> pendingIndex;
    const auto flush = [&]
    {
        for (const Pending& c : pending)
            fCounts[c.condition][c.type].count += c.count;
        pending.clear();
        pendingIndex.clear();
    };
    // Object Ids name the patches: the per-patch entries and the pairing of measured and
    // device values go through them, so two objects with one Id would put one patch's
    // name on another's values. Such a document is refused.
    std::map<std::string, size_t> firstWithId;
    // The first colour value of a kind the reader does not know, and whether any
    // measurement was read.
    KvString skipped;
    bool measured = false;
    for (size_t k = 0; k < elements.size(); ++k)
    {
        CxFObject& object = fObjects[static_cast<int>(k)];
        object.attributes = Attributes(elements[k]);
        const KvString objectId = Attribute(elements[k], "Id");
        if (!objectId.isEmpty())
        {
            const auto known = firstWithId.emplace(objectId.c_str(), k);
            if (!known.second)
                throw KvError(19,
                              KvString::printf("CxF: the objects %d and %d have the same Id \"%s\"",
                                               static_cast<int>(known.first->second) + 1,
                                               static_cast<int>(k) + 1, objectId.c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
        }
        // The object as messages name it: its Id (or number) and its Name when it has one.
        KvString label = ObjectLabel(objectId, static_cast<int>(k));
        if (!Attribute(elements[k], "Name").isEmpty())
            label += KvString::printf(
                " (\"%s\")", KvEchoText(Attribute(elements[k], "Name").c_str(), 60).c_str());
        // Whether the object holds a colorimetric value (Lab, XYZ, ...): beside it a spectrum
        // of a few bands far apart, or of a short stretch, is not read (see below).
        bool colorimetric = false;
        for (tinyxml2::XMLElement* child = elements[k]->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            if (Contains(Name(child), "ColorValues"))
                for (tinyxml2::XMLElement* colour = child->FirstChildElement(); colour != nullptr;
                     colour = colour->NextSiblingElement())
                {
                    const unsigned long t = GetColorSpace(Name(colour));
                    colorimetric = colorimetric || (t != 0 && KvColorType::IsCIESpace(t) &&
                                                    !KvColorType::IsSpectralSpace(t) &&
                                                    !KvColorType::IsDeviceSpace(t));
                }
        // Values standing in the other role's group: device values among the measurements
        // and measurements among the device values, by their index in the object's lists.
        std::vector<int> deviceAside, measuredAside;
        for (tinyxml2::XMLElement* child = elements[k]->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
        {
            const KvString childName = Name(child);
            if (Contains(childName, "CreationDate"))
            {
                object.creationDate = Text(child);
                continue;
            }
            if (!Contains(childName, "ColorValues")) continue;
            // The container gives a value its role: device values stand in
            // DeviceColorValues, measurements in ColorValues.
            const bool deviceGroup = Contains(childName, "DeviceColorValues");
            for (tinyxml2::XMLElement* colour = child->FirstChildElement(); colour != nullptr;
                 colour = colour->NextSiblingElement())
            {
                unsigned long type = GetColorSpace(Name(colour));
                // An sRGB value is no RGB of this reader: its device values are read on the
                // RGB element's own scale. Dropped, its object would be left out for a
                // value it has.
                if (type == 0 && Contains(Name(colour), "ColorSRGB"))
                    throw KvError(19,
                                  KvString::printf("CxF: object %s: its %s is no colour value "
                                                   "this reader reads (ColorRGB is)",
                                                   label.c_str(), Name(colour).c_str())
                                      .c_str(),
                                  __FILE__, __LINE__);
                if (type == 0)
                {
                    if (skipped.isEmpty())
                        skipped = KvString::printf(
                            "object %s holds a %s",
                            ObjectLabel(objectId, static_cast<int>(k)).c_str(),
                            Name(colour).c_str());
                    continue;
                }
                const KvString specId = Attribute(colour, "ColorSpecification");
                const auto colorSpec = specOfId.find(specId.c_str());
                const int specIndex = colorSpec == specOfId.end() ? -1 : colorSpec->second;
                // A measurement of no colour entry has no condition a chart can be made of:
                // it would be left out without a word.
                if (specIndex < 0 && !KvColorType::IsDeviceSpace(type) &&
                    !KvColorType::IsMultiColorSpace(type))
                    throw KvError(
                        19,
                        (colour->Attribute("ColorSpecification") != nullptr
                             ? KvString::printf("CxF: object %s: its %s refers to "
                                                "ColorSpecification \"%s\", which the "
                                                "file lacks",
                                                label.c_str(), Name(colour).c_str(),
                                                KvEchoText(specId.c_str(), 60).c_str())
                             : KvString::printf("CxF: object %s: its %s names no "
                                                "ColorSpecification, and the file has none "
                                                "without an Id to stand for it",
                                                label.c_str(), Name(colour).c_str()))
                            .c_str(),
                        __FILE__, __LINE__);
                KvString condition =
                    specIndex < 0 ? KvString() : fConditionOfSpec.GetValue(specIndex);
                CxFColorValue value;
                const bool ranged = specIndex >= 0 && specIndex < fStartOfSpec.GetCount();
                KvString sparse;
                try
                {
                    value.values = ReadColorValue(
                        colour, type, ranged ? fStartOfSpec.GetValue(specIndex) : KvString(),
                        ranged ? fIncrementOfSpec.GetValue(specIndex) : KvString(), &sparse,
                        "object " + ObjectLabel(objectId, static_cast<int>(k)));
                }
                catch (const KvError& e)
                {
                    // A fault of the value's text is told with the object and element it
                    // stands in.
                    const char* message = e.GetMessage() != nullptr ? e.GetMessage() : "";
                    if ((e.GetErr() != 19 && e.GetErr() != 10) ||
                        std::strstr(message, "object ") != nullptr)
                        throw;
                    if (std::strncmp(message, "CxF: ", 5) == 0) message += 5;
                    throw KvError(e.GetErr(),
                                  KvString::printf("CxF: object %s, %s: %s", label.c_str(),
                                                   Name(colour).c_str(), message)
                                      .c_str(),
                                  __FILE__, __LINE__);
                }
                if (KvColorType::IsSpectralSpace(type) && value.values.GetDim() == 0)
                    throw KvError(
                        19,
                        KvString::printf("CxF: object %s has a %s without values in 380..730 nm "
                                         "(no numbers, text that is no number, or a start "
                                         "wavelength beyond the range)",
                                         ObjectLabel(objectId, static_cast<int>(k)).c_str(),
                                         Name(colour).c_str())
                            .c_str(),
                        __FILE__, __LINE__);
                // A few bands far apart, or a short stretch, measure no spectrum: beside a
                // colorimetric value of the object it is not read, so that the colorimetry
                // stays the patch's measurement instead of a spectrum made up between them.
                if (KvColorType::IsSpectralSpace(type) && !sparse.isEmpty() && colorimetric)
                    continue;
                // Alone it would be the patch's only measurement, extended at its ends into
                // a spectrum that was never measured: refused, as the other chart readers do.
                if (KvColorType::IsSpectralSpace(type) && !sparse.isEmpty())
                    throw KvError(19,
                                  KvString::printf("CxF: object %s has a %s of %s",
                                                   ObjectLabel(objectId, static_cast<int>(k)).c_str(),
                                                   Name(colour).c_str(), sparse.c_str())
                                      .c_str(),
                                  __FILE__, __LINE__);
                if (KvColorType::IsSpectralSpace(type) && specIndex >= 0)
                {
                    KvDataBase db;
                    db.ReadFromString(condition);
                    if (db.GetIndex("Illu") >= 0)
                    {
                        db.Remove("Illu");
                        const KvString renamed = db.WriteToString();
                        flush();
                        RenameCondition(specIndex, condition, renamed);
                        condition = renamed;
                    }
                }
                std::string key = std::to_string(type) + "/";
                key.append(condition.c_str(), static_cast<size_t>(condition.length()));
                const auto counted = pendingIndex.emplace(key, pending.size());
                if (counted.second)
                    pending.push_back({condition, type, 1});
                else
                    pending[counted.first->second].count += 1;
                value.attributes = Attributes(colour);
                value.elementName = Name(colour);
                value.condition = condition;
                // The memory of every value kept is charged before it is added: a document
                // of many small values ends with the ledger, not with gigabytes of lists.
                long long bytes = kValueBytes +
                                  static_cast<long long>(sizeof(double)) * value.values.GetDim() +
                                  value.elementName.length() + value.condition.length();
                for (int a = 0; a < value.attributes.GetCount(); ++a)
                    bytes +=
                        value.attributes.GetKey(a).length() + value.attributes.GetValue(a).length();
                Charge(bytes);
                if (KvColorType::IsDeviceSpace(type) || KvColorType::IsMultiColorSpace(type))
                {
                    if (!deviceGroup) deviceAside.push_back(object.deviceValues.GetCount());
                    object.deviceValues.AddBack(value);
                }
                else
                {
                    if (deviceGroup) measuredAside.push_back(object.colorValues.GetCount());
                    object.colorValues.AddBack(value);
                }
                measured = measured || (!KvColorType::IsDeviceSpace(type) &&
                                        !KvColorType::IsMultiColorSpace(type));
            }
        }
        RefuseTwoOfOneRole(object, objectId, static_cast<int>(k));
        RefuseOutOfPlace(object, deviceAside, measuredAside, label);
    }
    flush();
    // Colour values of which none is read would leave patches without a measurement,
    // read as if the document had none.
    if (!measured && !skipped.isEmpty())
        throw KvError(19,
                      KvString::printf("CxF: %s, which is no colour value this reader reads, "
                                       "and no measurement it does",
                                       skipped.c_str())
                          .c_str(),
                      __FILE__, __LINE__);
}

KvVector KvCxFReader::ReadColorValue(TiXmlElement* element, unsigned long& type,
                                     const KvString& rangeStart, const KvString& rangeIncrement,
                                     KvString* sparse, const KvString& owner)
{
    if (sparse != nullptr) *sparse = KvString();
    if (type == 0) return KvVector();
    if (KvColorType::IsSpectralSpace(type))
    {
        const int dim = KvColorType::GetDim(type);
        // The spectrum's own start and increment, else those its colour entry states; a
        // stated one that is no number is refused, naming it (atol read "10.5" as 10 and
        // "1e1" as 1, and took "10nm").
        const auto stated = [&](const char* attribute, const KvString& ranged, double absent)
        {
            KvString text = Attribute(element, attribute);
            if (text.isEmpty()) text = ranged;
            if (text.isEmpty()) return absent;
            const double v = KvIsNumberText(text) ? text.atof() : NAN;
            if (!std::isfinite(v))
                throw KvError(19,
                              KvString::printf("CxF: %s%sa %s states the %s \"%s\", which is "
                                               "no number",
                                               owner.c_str(), owner.isEmpty() ? "" : ": ",
                                               Name(element).c_str(), attribute,
                                               KvEchoText(text.c_str(), 40).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            return v;
        };
        // Far outside the vector the start only says that no value lies in it; kept
        // small so that the index arithmetic cannot overflow.
        const double start = std::min(std::max(stated("StartWL", rangeStart, 380.0), -100000.0),
                                      100000.0);
        const double step = stated("Increment", rangeIncrement, 10.0);
        // Text that is not all numbers, no values, or values that all lie outside
        // 380..730 nm give an empty vector: the caller refuses it rather than keep an
        // all-zero spectrum.
        KvVector given;
        if (!ReadSpectrumValues(Text(element), given)) return KvVector();
        // The bands the values stand at, by the rule every chart reader keeps.
        if (sparse != nullptr)
        {
            const double high = start + std::max(step, 0.0) * (given.GetDim() - 1);
            *sparse = given.GetDim() < 2 || !(step > 0.0)
                          ? KvSpectrumBandsFault(start, start, 0)
                          : KvSpectrumBandsFault(start, std::min(high, 100000.0),
                                                 std::min(step, 100000.0));
        }
        // Every spectrum stands where its start and step put it, whatever its count: 36
        // values from 400 nm are 400..750 nm, not 380..730. Values on the 10 nm grid are
        // placed as they are, any other start or step is resampled at its true wavelengths.
        if (step == 10.0 && start == std::floor(start) && std::fmod(start - 380.0, 10.0) == 0.0)
            return PlaceSpectrum(given, static_cast<int>(start), dim, type);
        return ResampleSpectrum(given, start, step, dim, type);
    }
    // The channels are child elements; comments between them are no channel. Values given
    // as the element's own text ("95 0 -2") name no channel and are refused: read by
    // position they would be taken for channels they may not be.
    for (const tinyxml2::XMLNode* n = element->FirstChild(); n != nullptr; n = n->NextSibling())
        if (const tinyxml2::XMLText* text = n->ToText())
            if (!KvString(text->Value()).strip(KvString(" \t\r\n")).isEmpty())
                throw KvError(19,
                              KvString::printf("CxF: %s%sa %s holds its values as text, not as "
                                               "channel elements",
                                               owner.c_str(), owner.isEmpty() ? "" : ": ",
                                               Name(element).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
    // A value with no channel at all is no measurement: its object is left out, and
    // told.
    tinyxml2::XMLElement* first = element->FirstChildElement();
    if (first == nullptr) return KvVector();
    if (type == kOther)
    {
        // The channels are the process inks (Cyan .. Black) and the named inks (an element
        // with a Name child); any other child (a comment, a note) is no channel. A channel
        // named twice is refused: its two numbers would stand for one ink.
        const KvString p = Prefix(first);
        struct Channel
        {
            tinyxml2::XMLElement* element;
            KvString name;
            bool process; // a process ink: the element's own number, else its Percentage
        };
        std::vector<Channel> channels;
        std::set<std::string> names;
        for (tinyxml2::XMLElement* e = first; e != nullptr; e = e->NextSiblingElement())
        {
            if (channels.size() > static_cast<size_t>(KvColorType::kMaxNumberedDim)) break;
            KvString name = Name(e);
            if (p.c_str()[0] != '\0' && StartsWith(name, p.c_str()))
                name = KvString(name.c_str() + std::strlen(p.c_str()));
            const bool process =
                name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
            if (!process)
            {
                tinyxml2::XMLElement* inkName = Child(e, p, "Name");
                if (inkName == nullptr) continue;
                name = Text(inkName);
                // A named ink has one name and one Percentage: without it the ink would
                // read as 0, and of two Percentages one would be dropped.
                const char* fault = nullptr;
                if (inkName->NextSiblingElement((p + "Name").c_str()) != nullptr)
                    fault = "two Names";
                else if (name.strip(KvString(" \t\r\n")).isEmpty())
                    fault = "an empty Name";
                else if (Child(e, p, "Percentage") == nullptr)
                    fault = "no Percentage";
                else if (Child(e, p, "Percentage")
                             ->NextSiblingElement((p + "Percentage").c_str()) != nullptr)
                    fault = "two Percentages";
                if (fault != nullptr)
                    throw KvError(19,
                                  KvString::printf("CxF: a %s value has the ink %s \"%s\" "
                                                   "with %s",
                                                   Name(element).c_str(), Name(e).c_str(),
                                                   KvEchoText(name.c_str(), 60).c_str(), fault)
                                      .c_str(),
                                  __FILE__, __LINE__);
            }
            if (!names.emplace(name.c_str(), static_cast<size_t>(name.length())).second)
                throw KvError(19,
                              KvString::printf("CxF: a %s value has the channel %s twice",
                                               Name(element).c_str(), name.c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            channels.push_back({e, name, process});
        }
        const int n = static_cast<int>(channels.size());
        // Up to 9 channels the type is named by the count ("6CLR"); 10 to 15 channels
        // have the types 'ACLR' to 'FCLR', which no decimal name reaches, and more the
        // numbered ink types.
        if (n > KvColorType::kMaxNumberedDim)
            throw KvError(19,
                          KvString::printf("CxF: a colour value of %d channels is more than a "
                                           "colour type holds",
                                           n)
                              .c_str(),
                          __FILE__, __LINE__);
        const unsigned long multi = n <= 9 ? KvColorType::GetType(Number(n) + "CLR")
                                           : KvColorType::Dim2InkSpace(n);
        if (multi == 0 || KvColorType::GetDim(multi) != n)
        {
            type = 0;
            return KvVector();
        }
        type = multi;
        KvVector result(n, type);
        result.Fill(0.0);
        for (int i = 0; i < n; ++i)
        {
            const Channel& c = channels[static_cast<size_t>(i)];
            fInfo.SetString("ChannelInfo" + Number(i), c.name);
            if (c.process)
                result[i] = ColourNumber(c.element);
            else if (tinyxml2::XMLElement* pc = Child(c.element, p, "Percentage"))
                result[i] = ColourNumber(pc);
        }
        return result;
    }
    const int dim = KvColorType::GetDim(type);
    KvVector result(dim, type);
    result.Fill(0.0);
    // RGB values are kept on 0..255: values of another stated range are taken to it
    // (MaxRange 100: percentages, 1: fractions). The range's own element is no channel.
    const double rgbTop = type == KvSig("RGB ") ? StatedRgbRange(element) : 0.0;
    const auto onScale = [&]() -> KvVector
    {
        if (rgbTop > 0.0 && rgbTop != 255.0)
            for (int i = 0; i < dim; ++i)
                result[i] = result[i] * 255.0 / rgbTop;
        return result;
    };
    // Channels are read by their element names (L, A, B; X, Y, Z; Cyan ...): a channel
    // given twice is refused, and so is one missing, which would read as 0. Only a value
    // none of whose children has a channel's name is read by position.
    std::vector<const tinyxml2::XMLElement*> byName(static_cast<size_t>(dim), nullptr);
    bool named = false;
    for (const tinyxml2::XMLElement* e = first; e != nullptr; e = e->NextSiblingElement())
    {
        const int k = CxFChannelOfName(type, Name(e));
        if (k < 0) continue;
        named = true;
        if (byName[static_cast<size_t>(k)] != nullptr)
            throw KvError(19,
                          KvString::printf("CxF: a %s value has the channel %s twice",
                                           Name(element).c_str(), Name(e).c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        byName[static_cast<size_t>(k)] = e;
    }
    if (named)
    {
        for (int i = 0; i < dim; ++i)
        {
            if (byName[static_cast<size_t>(i)] == nullptr)
                throw KvError(19,
                              KvString::printf("CxF: a %s value lacks the channel %s",
                                               Name(element).c_str(),
                                               CxFChannelName(type, i).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            result[i] = ColourNumber(byName[static_cast<size_t>(i)]);
        }
        return onScale();
    }
    // By position: exactly one element a channel. A missing one would read as 0 and an
    // extra one would be dropped.
    std::vector<const tinyxml2::XMLElement*> byPosition;
    for (const tinyxml2::XMLElement* e = first; e != nullptr; e = e->NextSiblingElement())
    {
        if (rgbTop > 0.0 && LocalName(e) == "MaxRange") continue;
        if (static_cast<int>(byPosition.size()) > dim) break;
        byPosition.push_back(e);
    }
    if (static_cast<int>(byPosition.size()) != dim)
        throw KvError(
            19,
            KvString::printf("CxF: a %s value gives %s%d unnamed values for its %d "
                             "channels (%s)",
                             Name(element).c_str(),
                             static_cast<int>(byPosition.size()) > dim ? "more than " : "",
                             std::min(static_cast<int>(byPosition.size()), dim), dim,
                             ChannelList(type, dim).c_str())
                .c_str(),
            __FILE__, __LINE__);
    for (int i = 0; i < dim; ++i)
        result[i] = ColourNumber(byPosition[static_cast<size_t>(i)]);
    return onScale();
}

void KvCxFReader::MCCleanup()
{
    std::set<std::string> used;
    for (const CxFObject& object : fObjects)
    {
        for (const CxFColorValue& v : object.colorValues)
            used.insert(v.condition.c_str());
        for (const CxFColorValue& v : object.deviceValues)
            used.insert(v.condition.c_str());
    }
    for (int c = fConditions.GetCount() - 1; c >= 0; --c)
        if (used.count(fConditions[c].c_str()) == 0) fConditions.Remove(c);
}

KvString KvCxFReader::GetMeasConditions() const
{
    if (fObjects.GetCount() == 0) return KvString();
    KvString name = fFileSpec.GetFullName().isEmpty() ? KvString() : fFileSpec.GetName();
    if (name.isEmpty()) name = "0";
    KvDataBase db;
    KvDataBase* child = db.GetDB(name, true);
    for (int i = 0; i < fConditions.GetCount(); ++i)
        child->SetString(Number(i), fConditions[i]);
    return db.WriteToString();
}

KvArray<KvString> KvCxFReader::GetColorSpecIds(const KvString& condition) const
{
    KvArray<KvString> ids;
    for (int i = 0; i < fConditionOfSpec.GetCount(); ++i)
        if (fConditionOfSpec.GetValue(i) == condition) ids.AddBack(fConditionOfSpec.GetKey(i));
    return ids;
}

void KvCxFReader::NoteReading(KvDataBase& info, const KvString& condition) const
{
    KvDataBase entries;
    entries.ReadFromString(condition);
    info.SetString(".CxF/Reading/Condition", entries.GetString("Name", condition));
    const KvArray<KvString> ids = GetColorSpecIds(condition);
    KvString idText;
    for (int i = 0; i < ids.GetCount(); ++i)
        idText += (i == 0 ? KvString() : KvString("\n")) + ids[i];
    info.SetString(".CxF/Reading/Entries", idText);
    info.SetString(".CxF/Reading/Objects", KvString::printf("%d", fObjects.GetCount()));
}

void KvCxFReader::SetUsedMeasCondition(int index)
{
    if (index >= fConditions.GetCount() || index < 0)
        throw KvError(7, "Colour entry index out of bounds", __FILE__, __LINE__);
    SetUsedMeasCondition(KvString(fConditions[index]));
}

void KvCxFReader::SetUsedMeasCondition(const KvString& name)
{
    fMatrices.Clear();
    if (fConditions.Find(name) < 0)
        throw KvError(3, "Colour entry does not exist", __FILE__, __LINE__);
    InitDatabases();
    unsigned long m = 0, d = 0;
    const int counted = fCounts.GetIndex(name);
    if (counted >= 0)
    {
        const KvDictionary<unsigned long, CountStruct>& types = fCounts.GetValue(counted);
        for (int i = 0; i < types.GetCount(); ++i)
        {
            const unsigned long t = types.GetKey(i);
            if (!IsCIEClass(t))
            {
                if (KvColorType::IsDeviceSpace(t) || KvColorType::IsMultiColorSpace(t)) d = t;
            }
            else if (m == 0 || KvColorType::IsSpectralSpace(t) ||
                     (t == KvSig("Lab ") && !KvColorType::IsSpectralSpace(m)))
                m = t;
        }
    }
    if (fInfo.GetDB(".CxF/SpotInk") != nullptr)
        ColorDataFromSpotInk(name, m);
    else
        ColorDataFromObjects(name, m, d);
    PostprocessDatabases();

    KvDataBase* colorSpecs = fInfo.GetDB(".CxF/ColorSpec");
    if (colorSpecs == nullptr) return;
    colorSpecs->Remove("Current");
    KvSmartPtr<KvDataBase> current(new KvDataBase(), true);
    KvDataBase& c = *current.Get();
    // Device entries dropped because a colour entry of the condition lacked them.
    std::set<std::string> removed;
    // The colour entries by Id, the first of each Id (as a search from the start finds
    // it): one look-up a colour entry instead of a search of them all.
    std::map<std::string, int> entryOfId;
    for (int j = 0; j < colorSpecs->GetCount(); ++j)
        if (const KvDataBase* s = colorSpecs->GetIndexedDB(j)) entryOfId.emplace(Key(s->GetString("Id", KvString())), j);
    const auto isRemoved = [&removed](const KvString& k)
    { return removed.count(std::string(k.c_str(), static_cast<size_t>(k.length()))) != 0; };
    // The keywords of the illuminant, observer and measuring light describe the values
    // read: those of this condition's colour entries (the last that sets one), not of
    // whichever entry of the document came last. A keyword none of them sets goes.
    KvString weighting, source, filter, polarization;
    for (int i = 0; i < fConditionOfSpec.GetCount(); ++i)
    {
        if (fConditionOfSpec.GetValue(i) != name) continue;
        const auto entry = entryOfId.find(Key(fConditionOfSpec.GetKey(i)));
        if (entry == entryOfId.end()) continue;
        const int found = entry->second;
        const KvDataBase* s = colorSpecs->GetIndexedDB(found);
        if (s == nullptr) continue;
        {
            KvString w;
            if (s->Exists("TristimulusSpec/Illuminant"))
                w = "ILLUMINANT, " + s->GetString("TristimulusSpec/Illuminant", KvString());
            if (s->Exists("TristimulusSpec/Observer"))
                w += (w.isEmpty() ? KvString() : KvString("; ")) + "OBSERVER, " +
                     s->GetString("TristimulusSpec/Observer", KvString());
            if (!w.isEmpty()) weighting = w;
            const KvString device = "MeasurementSpec/Device/";
            if (s->Exists(device + "DeviceFilter"))
                filter = FilterKeyword(s->GetString(device + "DeviceFilter", KvString()));
            if (s->Exists(device + "DeviceIllumination"))
                source = SourceKeyword(s->GetString(device + "DeviceIllumination", KvString()));
            if (s->Exists(device + "DevicePolarization"))
                polarization =
                    Kvstricmp(s->GetString(device + "DevicePolarization", KvString()).c_str(), "true") == 0
                        ? "yes"
                        : "none";
        }
        const char* const tri[] = {"TristimulusSpec/Illuminant", "TristimulusSpec/Observer",
                                   "TristimulusSpec/Method"};
        if (s->Exists("TristimulusSpec") && s->Exists(tri[0]) && s->Exists(tri[1]) &&
            s->Exists(tri[2]))
            for (const char* key : tri)
                c.SetString(key, s->GetString(key, KvString()));
        if (s->Exists("MeasurementSpec/MeasurementType"))
            c.SetString("MeasurementSpec/MeasurementType",
                        s->GetString("MeasurementSpec/MeasurementType", KvString()));
        if (const KvDataBase* device = s->GetDB("MeasurementSpec/Device"))
        {
            // The device entries gathered so far are cut down to those this colour entry
            // has too, once: afterwards they all are (only its own entries are added), so
            // a second pass would drop nothing. The dropped names are kept in a set.
            bool cut = false;
            for (int k = 0; k < device->GetCount(); ++k)
            {
                const KvString entry = device->GetIndexedName(k);
                if (!c.Exists("MeasurementSpec/Device/" + entry) && !isRemoved(entry))
                {
                    c.SetString("MeasurementSpec/Device/" + entry, device->GetIndexedValue(k));
                    // A name holding '/' adds a level of another name: cut again.
                    const size_t length = static_cast<size_t>(entry.length());
                    if (std::memchr(entry.c_str(), '/', length) != nullptr) cut = false;
                    continue;
                }
                if (cut) continue;
                cut = true;
                if (KvDataBase* own = c.GetDB("MeasurementSpec/Device"))
                    for (int j = own->GetCount() - 1; j >= 0; --j)
                    {
                        const KvString ownEntry = own->GetIndexedName(j);
                        if (device->GetIndex(ownEntry) >= 0) continue;
                        removed.emplace(ownEntry.c_str(), static_cast<size_t>(ownEntry.length()));
                        own->RemoveIndex(j);
                    }
            }
        }
        const KvString choice = "MeasurementSpec/GeometryChoice";
        if (s->Exists(choice) && !c.Exists(choice))
        {
            if (s->Exists(choice + "/UnknownGeometry"))
            {
                c.SetString(choice + "/SingleAngle/SingleAngleConfiguration", "Annular");
                c.SetString(choice + "/SingleAngle/MeasurementAngle", "0.0");
                c.SetString(choice + "/SingleAngle/IlluminationAngle", "45");
            }
            else if (const KvDataBase* g = s->GetDB(choice))
                c.GetDB(choice, true)->MergeDB(g, false, false);
        }
    }
    fInfo.SetDB(".CxF/ColorSpec/Current", current.Get(), false);
    for (const auto& [key, value] : {std::pair<const char*, const KvString*>{"WEIGHTING_FUNCTION", &weighting},
                                     {"MEASUREMENT_SOURCE", &source},
                                     {"FILTER", &filter},
                                     {"POLARIZATION", &polarization}})
    {
        // Taken out and set again at the end, in this order: a condition selected again
        // gives the same data base whichever conditions were selected in between.
        if (fInfo.GetIndex(key) >= 0) fInfo.Remove(key);
        if (!value->isEmpty()) fInfo.SetString(key, *value);
    }
}

void KvCxFReader::InitDatabases()
{
    for (const char* group :
         {".CxF/Objects", ".CxF/LeftOut", "SAMPLE_NAME", "SAMPLE_ID", "SPOT_ID"})
        fInfo.GetDB(group, true)->Clear();
}

void KvCxFReader::UpdateDatabases(const CxFObject& object, int row)
{
    const KvString n = Number(row);
    const KvString base = ".CxF/Objects/" + n + "/";
    for (int i = 0; i < object.attributes.GetCount(); ++i)
    {
        const KvString& name = object.attributes.GetKey(i);
        const KvString& value = object.attributes.GetValue(i);
        fInfo.SetString(base + "Attributes/" + name, value);
        if (name == "Name" && !fInfo.Exists("SAMPLE_NAME/" + n))
            fInfo.SetString("SAMPLE_NAME/" + n, value);
        if (name == "Id" && !fInfo.Exists("SAMPLE_ID/" + n))
            fInfo.SetString("SAMPLE_ID/" + n, value);
    }
    fInfo.SetString(base + "CreationDate", object.creationDate);
}

void KvCxFReader::PostprocessDatabases()
{
    for (const char* group :
         {"SAMPLE_NAME", "SAMPLE_ID", ".CxF/Objects", ".CxF/LeftOut", "SPOT_ID"})
    {
        const KvDataBase* db = fInfo.GetDB(group);
        if (db != nullptr && db->GetCount() > 0) continue;
        const KvString path(group);
        const long slash = path.findreverse('/');
        if (slash < 0)
            fInfo.Remove(path);
        else if (KvDataBase* parent = fInfo.GetDB(KvString(path.c_str(), slash)))
            parent->Remove(KvString(path.c_str() + slash + 1));
    }
}

KvArray<int> KvCxFReader::GetCieIndices(const CxFObject& object, const KvString& condition,
                                        unsigned long type) const
{
    KvArray<int> result;
    result.SetGrowth(0, 1 << 30);
    for (int i = 0; i < object.colorValues.GetCount(); ++i)
    {
        const CxFColorValue& v = object.colorValues[i];
        // Values that could not be read (no channels) never count.
        if (v.condition == condition && v.values.GetDim() > 0 && v.values.GetType() == type)
            result.AddBack(i);
    }
    return result;
}

void KvCxFReader::ColorDataFromObjects(const KvString& condition, unsigned long m, unsigned long d)
{
    const auto count = [this](const KvString& name, unsigned long type)
    {
        const int c = fCounts.GetIndex(name);
        if (c < 0 || type == 0) return 0;
        const int t = fCounts.GetValue(c).GetIndex(type);
        return t < 0 ? 0 : fCounts.GetValue(c).GetValue(t).count;
    };
    int nD = count(condition, d);
    if (nD == 0)
    {
        KvDataBase target;
        target.SetString("Name", "Target");
        const int c = fCounts.GetIndex(target.WriteToString());
        if (c >= 0 && fCounts.GetValue(c).GetCount() > 0)
        {
            const KvDictionary<unsigned long, CountStruct>& types = fCounts.GetValue(c);
            d = types.GetKey(types.GetCount() - 1);
            nD = KvColorType::IsDeviceSpace(d) || KvColorType::IsMultiColorSpace(d)
                     ? types.GetValue(types.GetCount() - 1).count
                     : 0;
        }
    }
    // Device values do not depend on how the colours were measured: a file whose device
    // values name a colour entry of their own that is no "Target" (one with a
    // TristimulusSpec, an empty one, or an Id it never declares) keeps them. The first
    // condition counted with device values gives them.
    for (int c = 0; nD == 0 && c < fCounts.GetCount(); ++c)
    {
        const KvDictionary<unsigned long, CountStruct>& types = fCounts.GetValue(c);
        for (int t = 0; t < types.GetCount(); ++t)
        {
            const unsigned long type = types.GetKey(t);
            if ((KvColorType::IsDeviceSpace(type) || KvColorType::IsMultiColorSpace(type)) &&
                types.GetValue(t).count > 0)
            {
                d = type;
                nD = types.GetValue(t).count;
                break;
            }
        }
    }

    // Maps from sample id to vector in insertion order; a repeated id replaces its vector.
    struct OrderedMap
    {
        std::vector<std::pair<std::string, KvVector>> entries;
        std::map<std::string, size_t> index;
        void Put(const KvString& key, const KvVector& v)
        {
            const std::string k(key.c_str());
            const auto it = index.find(k);
            if (it != index.end())
                entries[it->second].second = v;
            else
            {
                index.emplace(k, entries.size());
                entries.emplace_back(k, v);
            }
        }
        const KvVector* Get(const std::string& key) const
        {
            const auto it = index.find(key);
            return it == index.end() ? nullptr : &entries[it->second].second;
        }
    } measured, device;

    // One column per object: its row number is its column, so the per-patch entries of
    // row n describe column n. A row's key is its sample id; a row without one is keyed
    // by itself, so objects without Id keep columns of their own.
    // When the condition has measurements and device values, a patch is the pair of the
    // two: an object that lacks one of them is left out. Taking a neighbour's value in
    // its place (or giving its row and name to the next object) would pair a measurement
    // with another patch's device values.
    const bool paired = count(condition, m) > 0 && nD > 0;
    int measuredRows = 0, deviceRows = 0;
    std::vector<KvString> rowKeys;
    // The objects left out, as their notes say (the first few, for the warning).
    int leftOut = 0;
    KvString leftOutText;
    const auto elementOf = [](const CxFColorValue& v)
    {
        const long colon = v.elementName.findreverse(':');
        return KvString(colon < 0 ? v.elementName.c_str() : v.elementName.c_str() + colon + 1);
    };
    // The device value an object gives the chart: the last of the condition, else its first.
    const auto deviceValueOf = [&condition](const CxFObject& object)
    {
        const CxFColorValue* chosen = nullptr;
        for (const CxFColorValue& v : object.deviceValues)
            if (v.condition == condition) chosen = &v;
        if (chosen == nullptr && object.deviceValues.GetCount() > 0)
            chosen = &object.deviceValues[0];
        return chosen != nullptr && chosen->values.GetDim() > 0 ? chosen : nullptr;
    };
    // One chart holds one type of device value: an object whose device value is of another
    // type than most objects' (RGB among CMYK) is refused naming it and its type (its column
    // would not fit the device matrix).
    {
        std::map<unsigned long, int> types;
        for (int k = 0; k < fObjects.GetCount(); ++k)
            if (const CxFColorValue* v = deviceValueOf(fObjects[k])) ++types[v->values.GetType()];
        if (types.size() > 1)
        {
            unsigned long most = 0;
            int count = 0;
            for (const auto& [type, n] : types)
                if (n > count) most = type, count = n;
            for (int k = 0; k < fObjects.GetCount(); ++k)
            {
                const CxFColorValue* v = deviceValueOf(fObjects[k]);
                if (v == nullptr || v->values.GetType() == most) continue;
                throw KvError(19,
                              KvString::printf("CxF: object %s has its device value as %s (%s), "
                                               "the chart's other objects as %s: one chart "
                                               "holds one type of device value",
                                               ObjectLabel(IdOf(fObjects[k].attributes), k).c_str(),
                                               elementOf(*v).c_str(),
                                               KvColorType::GetName(v->values.GetType()).c_str(),
                                               KvColorType::GetName(most).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            }
        }
    }
    // The chart's measurement type is the preferred one of the condition (a spectrum before
    // Lab). Where objects are measured only in another type and an object measured in the
    // chart's type carries that other type beside it (a spectrum beside its Lab among Lab
    // objects), that object is the odd one: refused naming it, not a sound neighbour.
    if (m != 0)
    {
        const CxFColorValue* other = nullptr;
        for (int k = 0; k < fObjects.GetCount() && other == nullptr; ++k)
        {
            if (GetCieIndices(fObjects[k], condition, m).GetCount() > 0) continue;
            for (const CxFColorValue& v : fObjects[k].colorValues)
                if (v.condition == condition && v.values.GetDim() > 0 &&
                    IsCIEClass(v.values.GetType()) && v.values.GetType() != m)
                {
                    other = &v;
                    break;
                }
        }
        for (int k = 0; k < fObjects.GetCount() && other != nullptr; ++k)
        {
            const CxFObject& object = fObjects[k];
            const KvArray<int> own = GetCieIndices(object, condition, m);
            if (own.GetCount() == 0) continue;
            for (const CxFColorValue& v : object.colorValues)
            {
                if (v.values.GetDim() == 0 || v.values.GetType() != other->values.GetType())
                    continue;
                throw KvError(19,
                              KvString::printf("CxF: object %s is measured as %s (%s) beside its "
                                               "%s, the chart's other objects as %s (%s) only: "
                                               "one chart holds one type of measurement",
                                               ObjectLabel(IdOf(object.attributes), k).c_str(),
                                               elementOf(object.colorValues[own[0]]).c_str(),
                                               KvColorType::GetName(m).c_str(),
                                               elementOf(v).c_str(), elementOf(*other).c_str(),
                                               KvColorType::GetName(other->values.GetType())
                                                   .c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
            }
        }
    }
    for (int k = 0; k < fObjects.GetCount(); ++k)
    {
        const CxFObject& object = fObjects[k];
        const KvArray<int> indices = GetCieIndices(object, condition, m);
        // A measurement of the condition in another colour type than the chart's (XYZ or
        // LCh among Lab objects) is a measurement all the same: left out, its patch would
        // vanish from the chart. The chart holds one type; refused, naming object and type.
        if (indices.GetCount() == 0 && m != 0)
            for (const CxFColorValue& v : object.colorValues)
                if (v.condition == condition && v.values.GetDim() > 0 &&
                    IsCIEClass(v.values.GetType()) && v.values.GetType() != m)
                {
                    const long colon = v.elementName.findreverse(':');
                    const KvString element(colon < 0 ? v.elementName.c_str()
                                                     : v.elementName.c_str() + colon + 1);
                    throw KvError(
                        19,
                        KvString::printf("CxF: object %s is measured as %s (%s) only, the "
                                         "chart's other objects as %s: one chart holds one "
                                         "type of measurement",
                                         ObjectLabel(IdOf(object.attributes), k).c_str(),
                                         element.c_str(),
                                         KvColorType::GetName(v.values.GetType()).c_str(),
                                         KvColorType::GetName(m).c_str())
                            .c_str(),
                        __FILE__, __LINE__);
                }
        const CxFColorValue* deviceValue = nullptr;
        for (const CxFColorValue& v : object.deviceValues)
            if (v.condition == condition) deviceValue = &v;
        if (deviceValue == nullptr && object.deviceValues.GetCount() > 0)
            deviceValue = &object.deviceValues[0];
        if (indices.GetCount() == 0 && deviceValue == nullptr) continue;
        if (paired && (indices.GetCount() == 0 || deviceValue == nullptr))
        {
            // Left out, and noted so: the chart says which objects it does not hold.
            const KvDataBase* left = fInfo.GetDB(".CxF/LeftOut");
            KvString note = KvString::printf(
                "object %s has %s", ObjectLabel(IdOf(object.attributes), k).c_str(),
                deviceValue == nullptr ? "no device value" : "no measurement");
            // An object measured under other conditions only says which: its colour is in
            // the file, but not under the condition this chart reads.
            KvString others;
            for (const CxFColorValue& v : object.colorValues)
            {
                if (indices.GetCount() > 0 || v.condition == condition || v.condition.isEmpty() ||
                    v.values.GetDim() == 0 || !IsCIEClass(v.values.GetType()))
                    continue;
                KvDataBase named;
                named.ReadFromString(v.condition);
                const KvString item = elementOf(v) + " of condition " +
                                      named.GetString("Name", v.condition).QuoteString();
                if (others.find(item) < 0)
                    others += (others.isEmpty() ? KvString() : KvString(", ")) + item;
            }
            if (!others.isEmpty()) note += ", only " + others;
            fInfo.SetString(".CxF/LeftOut/" + Number(left == nullptr ? 0 : left->GetCount()), note);
            if (leftOut++ < 5) leftOutText += (leftOut > 1 ? KvString("; ") : KvString()) + note;
            continue;
        }
        // Two measurements of one kind for one patch: which one is meant is not known.
        if (indices.GetCount() > 1)
            throw KvError(19,
                          KvString::printf("CxF: object %s has %d %s values of one colour entry",
                                           ObjectLabel(IdOf(object.attributes), k).c_str(),
                                           indices.GetCount(),
                                           object.colorValues[indices[0]].elementName.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        const int row = indices.GetCount() > 0 ? measuredRows : deviceRows;
        UpdateDatabases(object, row);
        const KvString n = Number(row);
        const KvString base = ".CxF/Objects/" + n + "/";
        const KvString id = fInfo.GetString("SAMPLE_ID/" + n, KvString());
        // The key of a row is fixed by the first object that reaches it (a value's name
        // added to the sample id later does not change it).
        if (static_cast<size_t>(row) >= rowKeys.size())
            rowKeys.resize(static_cast<size_t>(row) + 1);
        if (rowKeys[static_cast<size_t>(row)].isEmpty())
            rowKeys[static_cast<size_t>(row)] = id.isEmpty() ? "r" + n : "i" + id;
        const KvString& key = rowKeys[static_cast<size_t>(row)];
        const auto copyAttributes = [&](const CxFColorValue& v)
        {
            for (int a = 0; a < v.attributes.GetCount(); ++a)
                fInfo.SetString(base + v.elementName + "/Attributes/" + v.attributes.GetKey(a),
                                v.attributes.GetValue(a));
        };
        if (indices.GetCount() > 0)
        {
            const CxFColorValue& v = object.colorValues[indices[0]];
            // The object's other measurements of the condition (XYZ or a spectrum beside the
            // Lab the chart keeps) are the same colour, or the file is refused: the chart
            // holds one of them, and a colour given otherwise would be lost unseen.
            for (const CxFColorValue& o : object.colorValues)
            {
                if (&o == &v || o.condition != condition || o.values.GetDim() == 0 ||
                    o.values.GetType() == m || !KvIsComparedMeasuredType(o.values.GetType()) ||
                    !KvIsComparedMeasuredType(m) || KvMeasuredValuesAgree(v.values, o.values))
                    continue;
                const auto numbers = [](const KvVector& x)
                {
                    const KvVector shown = KvColorType::IsSpectralSpace(x.GetType())
                                               ? KvCIEConversion(KvSig("Lab "), x)
                                               : x;
                    KvString text = KvColorType::IsSpectralSpace(x.GetType()) ? "Lab " : "";
                    for (int c = 0; c < shown.GetDim(); ++c)
                        text += KvString::printf(c == 0 ? "%.4g" : " %.4g", shown[c]);
                    return text;
                };
                throw KvError(19,
                              KvString::printf("CxF: object %s, the values %s (%s) and %s (%s) "
                                               "give different colours (CIEDE2000 %.2f); one "
                                               "measured set would be read, and the other lost",
                                               ObjectLabel(IdOf(object.attributes), k).c_str(),
                                               elementOf(v).c_str(), numbers(v.values).c_str(),
                                               elementOf(o).c_str(), numbers(o.values).c_str(),
                                               KvMeasuredDifference(v.values, o.values))
                                  .c_str(),
                              __FILE__, __LINE__);
            }
            measured.Put(key, v.values);
            const int named = v.attributes.GetIndex(KvString("Name"));
            if (named >= 0)
            {
                const KvString& valueName = v.attributes.GetValue(named);
                fInfo.SetString("SAMPLE_ID/" + n,
                                id.isEmpty() ? valueName : id + " (" + valueName + ")");
            }
            copyAttributes(v);
            ++measuredRows;
        }
        if (deviceValue != nullptr)
        {
            device.Put(key, deviceValue->values);
            copyAttributes(*deviceValue);
            ++deviceRows;
        }
    }

    // The caller learns of the patches the chart lacks: the chart is read, and the engine's
    // last error is a warning (76) naming them.
    if (leftOut > 0)
        KvError(76,
                KvString::printf("CxF: %d object%s left out of the chart, a patch being a "
                                 "measurement with its device value: %s%s",
                                 leftOut, leftOut == 1 ? "" : "s", leftOutText.c_str(),
                                 leftOut > 5 ? "; ..." : "")
                    .c_str(),
                __FILE__, __LINE__, KvError::kNoBackTrace);

    // Widths follow the columns actually filled: values counted but not readable add no
    // column. The device matrix pairs column by column with the measurement matrix.
    const int filled = static_cast<int>(measured.entries.size());
    const int nM = m == 0 ? 0 : filled;
    if (nD > 0) nD = static_cast<int>(device.entries.size());
    int c = filled > 0 && nD > 0 ? nM : nD;
    if (nD != nM && nD > 0 && nM > 0)
        for (size_t i = 1; i < device.entries.size(); ++i)
            if (device.entries[i].second.GetDim() != device.entries[i - 1].second.GetDim()) c = 0;
    KvMatrix M(KvColorType::GetDim(m), nM, m);
    KvMatrix DM(KvColorType::GetDim(d), c, d);
    // Columns without a device value stay zero.
    M.Fill(0.0);
    DM.Fill(0.0);
    if (measured.entries.empty())
    {
        for (size_t i = 0; i < device.entries.size() && static_cast<int>(i) < c; ++i)
            DM.SetColVector(static_cast<int>(i), device.entries[i].second);
        fMatrices.AddBack(DM);
        return;
    }
    for (size_t i = 0; i < measured.entries.size(); ++i)
    {
        M.SetColVector(static_cast<int>(i), measured.entries[i].second);
        if (DM.Width() < 1) continue;
        if (const KvVector* v = device.Get(measured.entries[i].first))
            DM.SetColVector(static_cast<int>(i), *v);
    }
    fMatrices.AddBack(M);
    if (c > 0) fMatrices.AddBack(DM);
}

// ---------------------------------------------------------------------------------
// Custom resources and spot-ink characterisations

namespace
{
constexpr const char* kSpotInkElement = "SpotInkCharacterisation";

KvString NoSlashes(const KvString& text)
{
    return text.replace('/', '_').replace('\\', '_');
}

// The measurement's reflectance-spectrum name: the reference when given, else the name.
KvString SpectrumNameOf(const tinyxml2::XMLElement* measurement)
{
    if (const char* ref = measurement->Attribute("ReflectanceSpectrumNameRef")) return ref;
    if (const char* name = measurement->Attribute("ReflectanceSpectrumName")) return name;
    return KvString();
}
} // namespace

int CountCxFRemissionValues(const KvArray<KvCxFReader::CxFColorValue>& values)
{
    int count = 0;
    for (const KvCxFReader::CxFColorValue& v : values)
        if (v.values.GetType() == KvSig("refl")) ++count;
    return count;
}

KvString KvCxFSpotInkKey(const KvString& objectId, const KvString& spectrumName)
{
    KvString key = NoSlashes(objectId);
    if (!spectrumName.isEmpty()) key += " (" + NoSlashes(spectrumName) + ")";
    return key;
}

// Per object: its count of remission values and the names they carry, gathered on the
// first measurement that names the object.
struct KvCxFReader::SpotInkMemo
{
    struct Object
    {
        bool gathered = false;
        int remissions = 0;
        std::set<std::string> names;
    };
    std::vector<Object> objects;
};

void KvCxFReader::ReadCustomResources()
{
    if (fInfo.GetDB(".CxF", true) == nullptr)
        throw KvError(2, "Could not create CxF information database", __FILE__, __LINE__);
    tinyxml2::XMLElement* root = fDocument.GetRoot();
    const KvString p = Prefix(root == nullptr ? nullptr : root->FirstChildElement());
    tinyxml2::XMLElement* resources = Child(root, p, "CustomResources");
    tinyxml2::XMLElement* first = resources == nullptr ? nullptr : resources->FirstChildElement();
    if (first == nullptr) return;

    // The objects by Id (the first of an Id), for the reference checks.
    std::map<std::string, int> objectOfId;
    for (int k = 0; k < fObjects.GetCount(); ++k)
        objectOfId.emplace(IdOf(fObjects[k].attributes).c_str(), k);

    SpotInkMemo memo;
    bool handedOver = false;
    for (tinyxml2::XMLElement* e = first; e != nullptr; e = e->NextSiblingElement())
    {
        if (!Contains(Name(e), kSpotInkElement))
        {
            // The first other element stores itself and all its followers at once.
            if (handedOver) continue;
            handedOver = true;
            KvDataBase* target = fInfo.GetDB(".CxF/CustomResources", true);
            if (target == nullptr)
                throw KvError(4, "Unable to allocate memory for CxF custom resources database",
                              __FILE__, __LINE__);
            IterateCustomResources(e, target, 0);
            continue;
        }
        // An ink name is one level of the data base whatever characters it holds.
        const KvString inkName = Attribute(e, "SpotInkName");
        const KvString base = ".CxF/SpotInk/" + NoSlashes(inkName) + "/";
        fInfo.SetString(base + "Attributes/Name", inkName);
        fInfo.SetString(base + "Attributes/SubstrateName", Attribute(e, "SubstrateName"));
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
        {
            const KvString name(a->Name());
            if (name != "SpotInkName" && name != "SubstrateName")
                fInfo.SetString(base + "Attributes/" + name, a->Value());
        }
        for (tinyxml2::XMLElement* set = e->FirstChildElement(); set != nullptr;
             set = set->NextSiblingElement())
        {
            const KvString background = Attribute(set, "Background");
            for (tinyxml2::XMLElement* m = set->FirstChildElement(); m != nullptr;
                 m = m->NextSiblingElement())
            {
                const KvString objectRef = Attribute(m, "ObjectRef");
                const KvString spectrum = SpectrumNameOf(m);
                const auto found = objectOfId.find(objectRef.c_str());
                LogSpotInkIssues(objectRef, spectrum,
                                 found == objectOfId.end() ? -1 : found->second, memo);
                const KvString key = base + KvCxFSpotInkKey(objectRef, spectrum) + "/";
                fInfo.SetString(key + "Attributes/ObjectRef", objectRef);
                if (!spectrum.isEmpty()) fInfo.SetString(key + "Attributes/RSNameRef", spectrum);
                fInfo.SetString(key + "TintLevel", Attribute(m, "TintLevel"));
                fInfo.SetString(key + "Background", background);
            }
        }
    }
}

void KvCxFReader::IterateCustomResources(TiXmlElement* first, KvDataBase* target)
{
    IterateCustomResources(first, target, 0);
}

void KvCxFReader::IterateCustomResources(TiXmlElement* first, KvDataBase* target, int depth)
{
    if (first == nullptr || target == nullptr || Contains(Name(first), kSpotInkElement)) return;
    // Each level is one more level of the info data base.
    if (depth >= kKvMaxCxFResourceDepth)
        throw KvError(19, "CxF: custom resources nested too deeply", __FILE__, __LINE__);
    int number = 0;
    for (tinyxml2::XMLElement* e = first; e != nullptr; e = e->NextSiblingElement(), ++number)
    {
        const KvString name = Name(e);
        if (Contains(name, kSpotInkElement)) continue;
        const KvString n = Number(number);
        target->SetString(n + "/__CrcTagName", name);
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
            target->SetString(KvString::printf("%d/Attributes/%s", number, a->Name()), a->Value());
        if (tinyxml2::XMLElement* child = e->FirstChildElement())
            IterateCustomResources(child, target->GetDB(n, true), depth + 1);
        if (e->GetText() != nullptr) target->SetString(n, e->GetText());
    }
}

void KvCxFReader::LogSpotInkIssues(const KvString& objectRef, const KvString& spectrumName)
{
    int found = -1;
    for (int k = 0; k < fObjects.GetCount() && found < 0; ++k)
        if (IdOf(fObjects[k].attributes) == objectRef) found = k;
    SpotInkMemo memo;
    LogSpotInkIssues(objectRef, spectrumName, found, memo);
}

void KvCxFReader::LogSpotInkIssues(const KvString& objectRef, const KvString& spectrumName,
                                   int objectIndex, SpotInkMemo& memo)
{
    if (objectIndex < 0 || objectIndex >= fObjects.GetCount())
    {
        KvDebugPrintfImpl(kKvDebugGeneral,
                          "CxFReader: Could not find the object \"%s\" that has been referenced "
                          "in the spot ink characterisation, this might result in undefined "
                          "behaviour",
                          objectRef.c_str());
        return;
    }
    if (memo.objects.size() != static_cast<size_t>(fObjects.GetCount()))
        memo.objects.assign(static_cast<size_t>(fObjects.GetCount()), SpotInkMemo::Object());
    SpotInkMemo::Object& object = memo.objects[static_cast<size_t>(objectIndex)];
    if (!object.gathered)
    {
        // Once per object, whatever number of measurements name it: a look-up entry for
        // every value and the text of every name kept.
        const KvArray<CxFColorValue>& values = fObjects[objectIndex].colorValues;
        Charge(kLookupBytes * static_cast<long long>(values.GetCount()));
        object.gathered = true;
        object.remissions = CountCxFRemissionValues(values);
        const KvString nameKey("Name");
        for (const CxFColorValue& v : values)
        {
            const int named = v.attributes.GetIndex(nameKey);
            if (v.values.GetType() != KvSig("refl") || named < 0) continue;
            const KvString name = v.attributes.GetValue(named);
            Charge(2 * (static_cast<long long>(name.length()) + 1));
            object.names.emplace(name.c_str(), static_cast<size_t>(name.length()));
        }
    }
    if (!spectrumName.isEmpty())
    {
        // One look-up of the name: its key of its length twice, with its end.
        Charge(kLookupBytes + 2 * (static_cast<long long>(spectrumName.length()) + 1));
        if (object.names.count(std::string(spectrumName.c_str(), static_cast<size_t>(spectrumName.length()))) > 0)
            return;
        KvDebugPrintfImpl(kKvDebugGeneral,
                          "CxFReader: Could not find the remission data name \"%s\" for object "
                          "\"%s\" that has been referenced in the spot ink characterisation, "
                          "this might result in undefined behaviour",
                          spectrumName.c_str(), objectRef.c_str());
        return;
    }
    const int k = object.remissions;
    if (k >= 2)
        KvDebugPrintfImpl(kKvDebugGeneral,
                          "CxFReader: There is more than one remission data value in "
                          "object\"%s\"; maybe we'll encounter a named reference later.",
                          objectRef.c_str());
    else if (k == 0)
        KvDebugPrintfImpl(kKvDebugGeneral,
                          "CxFReader: There is no remission data in object \"%s\"; this might "
                          "be spotty, since the measurement data for the spot ink "
                          "characterisation should per standard definition be remission data",
                          objectRef.c_str());
}

void KvCxFReader::StartOwnBudget(long long textBytes)
{
    fOwnBudget.Reset();
    fOwnBudget.SetFileBytes(textBytes);
}

void KvCxFReader::Charge(long long bytes) const
{
    if (fBudget != nullptr)
    {
        fBudget->Charge(PDFBudget::kBytes, bytes);
        return;
    }
    // A CxF document read on its own has a ledger of its own, and its refusal says so (the
    // same code as the ledger of a PDF document).
    try
    {
        fOwnBudget.Charge(PDFBudget::kBytes, bytes);
    }
    catch (const KvError& e)
    {
        throw KvError(e.GetErr(),
                      KvString::printf("CxF document work limit reached: bytes moved (limit %lld "
                                       "bytes for its %lld bytes of text)",
                                       fOwnBudget.GetLimit(PDFBudget::kBytes),
                                       fOwnBudget.GetFileBytes())
                          .c_str(),
                      __FILE__, __LINE__, KvError::kNoBackTrace);
    }
}

void KvCxFReader::ColorDataFromSpotInk(const KvString& condition, unsigned long m)
{
    // Tints by object Id, in the order the Ids were first given a tint.
    struct Tints
    {
        KvString ink;
        std::vector<std::pair<std::string, double>> entries;
        std::map<std::string, size_t> index;
        void Put(const std::string& id, double tint)
        {
            const auto known = index.emplace(id, entries.size());
            if (known.second)
                entries.emplace_back(id, tint);
            else
                entries[known.first->second].second = tint;
        }
        double Get(const std::string& id) const
        {
            const auto it = index.find(id);
            return it == index.end() ? 0.0 : entries[it->second].second;
        }
    };
    std::vector<Tints> inks;
    std::map<std::string, size_t> inkIndex; // an ink's name: its place in inks
    const auto inkNamed = [&inks, &inkIndex](const KvString& name) -> Tints&
    {
        const auto known = inkIndex.emplace(std::string(name.c_str(), static_cast<size_t>(name.length())), inks.size());
        if (known.second) inks.push_back(Tints{name, {}, {}});
        return inks[known.first->second];
    };
    Tints black{KvString("Black"), {}, {}};

    // One column per object that has a measurement of the kind: its row. The tints are
    // found through the object's Id.
    struct Column
    {
        std::string id;
        KvVector values;
    };
    std::vector<Column> columns;
    const KvDataBase* spotInk = fInfo.GetDB(".CxF/SpotInk");
    // The first spot ink holding an entry of each name: an object finds its ink by one
    // look-up of each of its two keys instead of asking every ink in turn.
    std::map<std::string, int> firstInkOf;
    bool anyInk = false; // an object is reported missing only when some ink was asked
    if (spotInk != nullptr)
        for (int i = 0; i < spotInk->GetCount(); ++i)
        {
            const KvDataBase* ink = spotInk->GetIndexedDB(i);
            if (ink == nullptr) continue;
            anyInk = true;
            Charge(kLookupBytes * ink->GetCount());
            for (int e = 0; e < ink->GetCount(); ++e)
            {
                const KvString name = ink->GetIndexedName(e);
                firstInkOf.emplace(std::string(name.c_str(), static_cast<size_t>(name.length())), i);
            }
        }
    const auto firstInk = [&firstInkOf](const KvString& key)
    {
        const auto it = firstInkOf.find(std::string(key.c_str(), static_cast<size_t>(key.length())));
        return it == firstInkOf.end() ? -1 : it->second;
    };
    // An object without an exact characterisation is reported once (not once for every ink
    // asked), the first kMessages of them; the rest are counted in one line at the end.
    constexpr long kMessages = 100;
    long reported = 0, unreported = 0;
    const auto report = [&reported, &unreported](const KvString& text)
    {
        if (reported < kMessages)
        {
            KvDebugPrintfImpl(kKvDebugGeneral, "%s", text.c_str());
            ++reported;
        }
        else
            ++unreported;
    };
    for (int k = 0; k < fObjects.GetCount(); ++k)
    {
        const CxFObject& object = fObjects[k];
        const KvArray<int> indices = GetCieIndices(object, condition, m);
        if (indices.GetCount() == 0) continue;
        // Two measurements of one kind for one patch: which one is meant is not known.
        if (indices.GetCount() > 1)
            throw KvError(19,
                          KvString::printf("CxF: object %s has %d %s values of one colour entry",
                                           ObjectLabel(IdOf(object.attributes), k).c_str(),
                                           indices.GetCount(),
                                           object.colorValues[indices[0]].elementName.c_str())
                              .c_str(),
                          __FILE__, __LINE__);
        const int row = static_cast<int>(columns.size());
        const KvString n = Number(row);
        UpdateDatabases(object, row);
        const CxFColorValue& v = object.colorValues[indices[0]];
        const KvString oid = IdOf(object.attributes);
        columns.push_back(Column{oid.c_str(), v.values});
        const int named = v.attributes.GetIndex(KvString("Name"));
        const KvString vn = named < 0 ? KvString() : v.attributes.GetValue(named);
        if (named >= 0)
        {
            const KvString id = fInfo.GetString("SAMPLE_ID/" + n, KvString());
            fInfo.SetString("SAMPLE_ID/" + n, id.isEmpty() ? vn : id + " (" + vn + ")");
        }
        if (spotInk == nullptr) continue;

        const KvString k0 = KvCxFSpotInkKey(oid, KvString());
        const KvString key = KvCxFSpotInkKey(oid, vn);
        Charge(kLookupBytes + 2 * (static_cast<long long>(key.length()) + 1));
        // The first ink holding the exact key, or (for a named colour value) the object's
        // Id alone, whichever comes first.
        const int exact = firstInk(key);
        const int byId = vn.isEmpty() ? -1 : firstInk(k0);
        const int chosen = exact < 0 ? byId : (byId < 0 ? exact : std::min(exact, byId));
        if (chosen < 0)
        {
            if (!anyInk)
                continue;
            if (oid.isEmpty())
                report("CxFReader Error: Could neither find id nor name attribute for object (Invalid CxF?)");
            else if (vn.isEmpty())
                report(KvString::printf("CxFReader: Could not find spot ink characterisation for object id \"%s\"",
                                        oid.c_str()));
            else
                report(KvString::printf("CxFReader: Could not find spot ink characterisation for object id \"%s\" "
                                        "and color value name \"%s\"",
                                        oid.c_str(), vn.c_str()));
            continue;
        }
        const KvDataBase* ink = spotInk->GetIndexedDB(chosen);
        const KvString used = chosen == exact ? key : k0;
        if (chosen != exact)
            report(KvString::printf("CxFReader: Could not find exact match for object id \"%s\" and color value "
                                    "name \"%s\"; using best next match in object id \"%s\" (This might be "
                                    "rather spotty)",
                                    oid.c_str(), vn.c_str(), oid.c_str()));
        const KvDataBase* entry = ink->GetIndexedDB(ink->GetIndex(used));
        const KvString inkName = ink->GetString("Attributes/Name", KvString());
        const KvString background =
            entry == nullptr ? KvString() : entry->GetString("Background", KvString());
        // The tint is the patch's device value: a word that is not wholly one finite number
        // ("junk", "--50", "50%", "50 60") would make another patch, so it is refused.
        double tint = 0.0;
        if (entry != nullptr)
        {
            const KvString level = entry->GetString("TintLevel", KvString("0"));
            if (!KvReadNumberWord(level.strip(KvString(" \t\r\n")), tint) || !std::isfinite(tint))
                throw KvError(19,
                              KvString::printf("CxF: the spot ink measurement of object \"%s\" "
                                               "has the TintLevel \"%s\", no number",
                                               oid.c_str(), KvEchoText(level.c_str(), 40).c_str())
                                  .c_str(),
                              __FILE__, __LINE__);
        }
        if (background == "Process_Black")
            black.Put(oid.c_str(), 100.0);
        else if (background != "Substrate")
            inkNamed(background).Put(oid.c_str(), 100.0);
        inkNamed(inkName).Put(oid.c_str(), tint);
    }
    if (unreported > 0)
        KvDebugPrintfImpl(kKvDebugGeneral,
                          "CxFReader: %ld more objects without an exact spot ink characterisation",
                          unreported);

    // The ink "Black" holds the tints of the black backgrounds.
    Tints& blackInk = inkNamed(KvString("Black"));
    blackInk.entries = black.entries;
    blackInk.index = black.index;

    // Columns follow the measurements actually read: values counted but not readable add
    // none, so that column n is row n of the per-patch entries.
    const int width = static_cast<int>(columns.size());
    if (width == 0) return;
    const int nInks = static_cast<int>(inks.size());
    // More inks than a colour type numbers make no type (error 19 below, not the type's own
    // error without a message).
    unsigned long tintType = 0;
    try
    {
        tintType = KvColorType::Dim2MultiColorSpaceNOCMYK(nInks);
    }
    catch (const KvError&)
    {
    }
    if (tintType == 0)
        throw KvError(
            19,
            KvString::printf("CxF: %d spot inks are more than a colour type holds", nInks).c_str(),
            __FILE__, __LINE__);
    KvMatrix Q(KvColorType::GetDim(m), width, m);
    KvMatrix T(nInks, width, tintType);
    Q.Fill(0.0);
    T.Fill(0.0);
    for (int j = 0; j < nInks; ++j)
        fInfo.SetString("SPOT_ID/" + Number(j + 1), inks[static_cast<size_t>(j)].ink);
    for (int i = 0; i < width; ++i)
    {
        const Column& c = columns[static_cast<size_t>(i)];
        Q.SetColVector(i, c.values);
        for (int j = 0; j < nInks; ++j)
            T(j, i) = c.id.empty() ? 0.0 : inks[static_cast<size_t>(j)].Get(c.id);
    }
    fMatrices.AddBack(Q);
    fMatrices.AddBack(T);
}
