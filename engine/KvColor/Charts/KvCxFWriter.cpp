/*
 * Turns a chart's matrices and info database into a CxF3 XML document, and connects charts with
 * the CxF reader and writer. A KvCxFWriter prepares matrices and measurement conditions on
 * construction; every output call then runs DoWrite, which resets the document and builds it
 * afresh from file information, objects, color specification and custom resources. Object ids are
 * settled before anything is written, because objects and spot ink references both use them. Text
 * from the data passes through CleanText, and names taken from the data must pass KvIsXMLName. The
 * functions at the end load, recognise and save charts through these classes.
 */
#include "KvColor/Charts/KvCxFWriter.h"

#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFChartFiles.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvDebug.h"

// Serves twice: as the creator when no CxFCreator setting exists, and as the element name after
// "kv:" in WriteCustomResources. That second use is not checked again, so the text must itself be
// a valid XML local name.
const char* const kKvCxFDefaultCreator = "Orvik";

namespace
{
// The prefix must agree with the xmlns:cc attribute that DoWrite puts on the root; changing one
// without the other leaves the core elements in an undeclared namespace.
constexpr const char* kCore = "cc:";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kCxFCoreNamespace = "http://colorexchangeformat.com/CxF3-core";
constexpr const char* kSpotInkNamespace =
    "http://colorexchangeformat.com/CxF3-SpotInkCharacterisation";
constexpr const char* kOwnNamespace = "urn:orvik:cxf3";

// A hit at position 0 counts, so the test is >= 0; a negative result from find means the part does
// not occur.
bool TextContains(const KvString& text, const char* part, bool ignoreCase = false)
{
    return text.find(KvString(part), 0, ignoreCase) >= 0;
}

// Each call reads the clock again, so the objects of one document can carry slightly different
// creation times.
KvString Now()
{
    return KvSystem::GetDate().GetISOString("-", ":");
}

// Text as XML 1.0 can hold it: bytes that are no UTF-8 are taken for Latin-1, control
// characters other than tab and line ends are dropped.
KvString CleanText(const KvString& text)
{
    const KvString utf8 = text.CheckUTF8() == 0 ? text : text.ISO8859_1ToUTF8();
    const char* s = utf8.c_str();
    const long n = utf8.length();
    long i = 0;
    // Looks for the first character to be dropped; text without one is returned whole, without the
    // rebuild below. The cast to unsigned char matters: where char is signed, UTF-8 bytes from
    // 0x80 up would be negative, fail the >= 0x20 test and be removed.
    while (i < n && (static_cast<unsigned char>(s[i]) >= 0x20 || s[i] == '\t' || s[i] == '\n' ||
                     s[i] == '\r'))
        ++i;
    if (i == n) return utf8;
    KvString out;
    // Starts again from 0, since out is still empty. The bytes 'A', 0x01, 'B' stop the first loop
    // at i = 1 and come out here as "AB".
    for (i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
    }
    return out;
}

// Document layer calls that report a missing element as the writer's error 4.
TiXmlElement* Must(TiXmlElement* element, const KvString& message)
{
    // Returning the element lets a call be nested as the parent argument of the next one. File and
    // line are those of this throw, so only the message tells which element failed.
    if (element == nullptr) throw KvError(4, message.c_str(), __FILE__, __LINE__);
    return element;
}

KvString NotCreated(const KvString& name)
{
    return "Could not create XML element " + name.QuoteString();
}

bool IsCIEOrSpectral(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type);
}
} // namespace

// Accepts "Lab" and "cc:Lab". Refuses ":a" (colon at the start of a part), "a:" (nothing after the
// colon), "a:b:c" (second colon) and "cc:1a" (a digit cannot start a part).
bool KvIsXMLName(const KvString& name)
{
    const long n = name.length();
    const char* s = name.c_str();
    // Each part (the prefix, the local name) starts anew; one colon at most.
    bool partStart = true;
    int colons = 0;
    for (long i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':')
        {
            // The order matters: an empty prefix is refused before the colon is counted, and the
            // second colon raises colons to 2 and fails.
            if (partStart || ++colons > 1) return false;
            partStart = true;
            continue;
        }
        // Bytes from 0x80 up pass as start characters, so names in other scripts are accepted byte
        // by byte here; the CheckUTF8 call at the end then refuses broken sequences.
        const bool start =
            c >= 0x80 || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool inner = start || c == '-' || c == '.' || (c >= '0' && c <= '9');
        if (!(partStart ? start : inner)) return false;
        partStart = false;
    }
    // Not empty, no empty local name, whole UTF-8 characters only.
    return n > 0 && !partStart && name.CheckUTF8() == 0;
}

// Builds object ids from sample names and ids. Listed punctuation becomes '_', and a result
// starting with a digit, '-' or '.' gets a leading "C": "12/3" turns into "12_3" and then "C12_3".
// Empty text stays empty. Different texts can give the same result, such as "a/b" and "a+b", which
// is why MakeObjectIds makes the ids unique afterwards.
KvString KvCxFMakeNCName(const KvString& text)
{
    static const char kReplaced[] = ":;,+/\\&%$@!?\"'#*(){}[]<>=^`|";
    KvString out;
    const char* s = text.c_str();
    const long n = text.length();
    for (long i = 0; i < n; ++i)
    {
        const char c = s[i];
        // The acute accent U+00B4 is one character of two bytes.
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < n &&
            static_cast<unsigned char>(s[i + 1]) == 0xB4)
        {
            out += '_';
            // Skips the second byte of the accent, so that one character gives one underscore and
            // no stray 0xB4 is left behind.
            ++i;
        }
        else if (c != '\0' && std::strchr(kReplaced, c) != nullptr)
            out += '_';
        else
            out += c;
    }
    if (!out.isEmpty() && ((out[0L] >= '0' && out[0L] <= '9') || out[0L] == '-' || out[0L] == '.'))
        out = "C" + out;
    return out;
}

// A matrix holds one patch per column, so the widest matrix sets the number of objects. Without
// matrices the result is 0 and the object collection stays empty.
int GetMaxWidth(const KvArray<KvMatrix>& matrices)
{
    int width = 0;
    for (const KvMatrix& m : matrices)
        if (m.Width() > width) width = m.Width();
    return width;
}

// ReadColorSpec throws when it cannot get its database node, so construction can fail. The
// conditions are read once here, and all later outputs of this writer use them.
KvCxFWriter::KvCxFWriter(const KvArray<KvMatrix>& matrices, const KvDataBase& info)
    : fMatrices(matrices), fInfo(info), fColorSpec(nullptr)
{
    Sort();
    ReadColorSpec();
}

KvCxFWriter::~KvCxFWriter() = default;

void KvCxFWriter::Sort()
{
    for (int i = 0; i + 1 < fMatrices.GetCount(); ++i)
        if (KvColorType::IsDeviceSpace(fMatrices[i].GetType()) &&
            IsCIEOrSpectral(fMatrices[i + 1].GetType()))
        {
            const KvMatrix device = fMatrices[i];
            fMatrices[i] = fMatrices[i + 1];
            fMatrices[i + 1] = device;
        }
}

// The result is a copy of the document, so a later output call, which resets fDocument, does not
// touch it.
KvTinyXMLWriter KvCxFWriter::Save()
{
    DoWrite();
    KvTinyXMLWriter copy;
    copy = fDocument;
    return copy;
}

void KvCxFWriter::SaveTo(KvTinyXMLWriter& document)
{
    DoWrite();
    document = fDocument;
}

void KvCxFWriter::SaveFile(const KvFileSpec& fileSpec)
{
    DoWrite();
    fDocument.SaveFile(fileSpec.GetFullName());
}

// For elements whose names come from data or channel tables. A bad name costs only that entry: it
// is logged and nullptr is returned, whereas a failure of the document layer throws. Callers that
// use the result must therefore expect nullptr.
TiXmlElement* KvCxFWriter::DataElement(const KvString& name, const KvString& text,
                                       TiXmlElement* parent)
{
    if (!KvIsXMLName(name))
    {
        KvDebugPrintfImpl(kKvDebugGeneral, "CxFWriter: %s is no XML name; the entry is not written",
                          CleanText(name).QuoteString().c_str());
        return nullptr;
    }
    return Must(fDocument.SetElement(name, CleanText(text), parent), NotCreated(name));
}

// Follows the same rule as DataElement: an attribute whose name is no XML name is logged and left
// out, and its element is kept.
void KvCxFWriter::DataAttribute(const KvString& name, const KvString& value, TiXmlElement* element)
{
    if (!KvIsXMLName(name))
    {
        KvDebugPrintfImpl(kKvDebugGeneral,
                          "CxFWriter: %s is no XML name; the attribute is not written",
                          CleanText(name).QuoteString().c_str());
        return;
    }
    fDocument.SetAttribute(name, CleanText(value), element);
}

void KvCxFWriter::DoWrite()
{
    // Every output starts from an empty document: one declaration, one root.
    fDocument.Reset();
    fDocument.SetDeclaration("1.0", "UTF-8", KvString());
    TiXmlElement* root = Must(fDocument.SetRoot(KvString(kCore) + "CxF"), NotCreated("cc:CxF"));
    fDocument.SetAttribute("xmlns:xsi", kXsiNamespace, root);
    fDocument.SetAttribute("xmlns:cc", kCxFCoreNamespace, root);
    // Uses the same database node that WriteCustomResources tests before writing "sic:" elements,
    // so the prefix is declared whenever they appear.
    if (fInfo.GetDB(".CxF/SpotInk") != nullptr)
        fDocument.SetAttribute("xmlns:sic", kSpotInkNamespace, root);
    // Must precede WriteObjects and WriteCustomResources: both ask ObjectId, which reads the list
    // filled here. Without it they would fall back to ids that are not made unique.
    MakeObjectIds();
    WriteFileInfo(root);
    TiXmlElement* resources =
        Must(fDocument.SetElement(KvString(kCore) + "Resources", root), NotCreated("cc:Resources"));
    WriteObjects(resources);
    WriteColorSpec(resources);
    WriteCustomResources(root);
}

void KvCxFWriter::WriteFileInfo(TiXmlElement* root)
{
    const KvString creator = KvGlobalData::GetString("CxFCreator", kKvCxFDefaultCreator, true);
    const KvString cc(kCore);
    TiXmlElement* info = Must(fDocument.SetElement(cc + "FileInformation", root),
                              NotCreated(cc + "FileInformation"));
    Must(fDocument.SetElement(cc + "Creator", CleanText(creator), info),
         NotCreated(cc + "Creator"));
    Must(fDocument.SetElement(cc + "CreationDate", Now(), info), NotCreated(cc + "CreationDate"));
    Must(fDocument.SetElement(cc + "Description",
                              CleanText(fInfo.GetString("FILE_DESCRIPTOR", "Unknown")), info),
         NotCreated(cc + "Description"));
    // Stored tag names go out as attribute values, not as element names, so they need cleaning but
    // no XML name check.
    if (const KvDataBase* tags = fInfo.GetDB(".CxF/FileInformation/Tags"))
        for (int i = 0; i < tags->GetCount(); ++i)
        {
            TiXmlElement* tag =
                Must(fDocument.SetElement(cc + "Tag", info), NotCreated(cc + "Tag"));
            fDocument.SetAttribute("Name", CleanText(tags->GetIndexedName(i)), tag);
            fDocument.SetAttribute("Value", CleanText(tags->GetIndexedValue(i)), tag);
        }
}

// Finds name and id of patch p, counted from 0. Attributes stored for the object win completely,
// even when they lack a name or id. Otherwise the sample name and sample id stand in for each
// other when one is missing, and with neither the number is used: p = 0 gives name "1" and id
// "C1". The id may still be empty or a duplicate.
void KvCxFWriter::ObjectNameAndId(long p, KvString& name, KvString& id) const
{
    const KvString attributes = KvString::printf(".CxF/Objects/%ld/Attributes", p);
    if (const KvDataBase* own = fInfo.GetDB(attributes))
    {
        name = own->GetString("Name", KvString());
        id = KvCxFMakeNCName(own->GetString("Id", KvString()));
        return;
    }
    const KvString sampleName = fInfo.GetString(KvString::printf("SAMPLE_NAME/%ld", p), KvString());
    const KvString sampleId = fInfo.GetString(KvString::printf("SAMPLE_ID/%ld", p), KvString());
    if (sampleName.isEmpty() && sampleId.isEmpty())
    {
        // The number gets its "C" directly, which is the form KvCxFMakeNCName would give to a
        // leading digit.
        name = KvString::printf("%ld", p + 1);
        id = "C" + name;
    }
    else if (sampleName.isEmpty())
        name = sampleId, id = KvCxFMakeNCName(sampleId);
    else
        name = sampleName, id = KvCxFMakeNCName(sampleId.isEmpty() ? sampleName : sampleId);
}

// Gives each patch an id of its own, in patch order, so that references stay unambiguous. The
// first patch with an id keeps it and later ones get a number: "A1", "A1", "A1" become "A1",
// "A1_2", "A1_3".
void KvCxFWriter::MakeObjectIds()
{
    const int n = GetMaxWidth(fMatrices);
    fObjectIds.Clear();
    fObjectIds.ReSize(n);
    std::set<std::string> used; // ordered: the names come from files
    for (int p = 0; p < n; ++p)
    {
        KvString name, id;
        ObjectNameAndId(p, name, id);
        // Cleaning comes before the comparison, because two ids that differ only in dropped
        // characters would otherwise become equal when written.
        id = CleanText(id);
        KvString unique = id;
        // insert both tests and reserves the id; the loop ends with the first one not yet taken.
        // Suffixed ids are reserved too, so a later patch that is really called "A1_2" becomes
        // "A1_2_2" if that id is gone. An empty id skips the loop, is never reserved and stays
        // empty.
        for (int k = 2; !id.isEmpty() && !used.insert(unique.c_str()).second; ++k)
            unique = id + KvString::printf("_%d", k);
        fObjectIds[p] = unique;
    }
}

// The one source for ids in the output; objects and spot ink references must both use it to match.
// Outside the range filled by MakeObjectIds it computes the id directly, without the check for
// duplicates.
KvString KvCxFWriter::ObjectId(long p) const
{
    if (p >= 0 && p < fObjectIds.GetCount()) return fObjectIds[static_cast<int>(p)];
    KvString name, id;
    ObjectNameAndId(p, name, id);
    return CleanText(id);
}

void KvCxFWriter::WriteObjects(TiXmlElement* resources)
{
    const KvString cc(kCore);
    TiXmlElement* collection = Must(fDocument.SetElement(cc + "ObjectCollection", resources),
                                    NotCreated(cc + "ObjectCollection"));
    const int n = GetMaxWidth(fMatrices);
    for (int p = 0; p < n; ++p)
    {
        TiXmlElement* object =
            Must(fDocument.SetElement(cc + "Object", collection), NotCreated(cc + "Object"));
        // Stored attributes are written as they stand, and the defaults below are used only when
        // there are none. The two are not mixed, so an object with stored attributes but no
        // ObjectType gets none.
        if (const KvDataBase* own = fInfo.GetDB(KvString::printf(".CxF/Objects/%d/Attributes", p)))
        {
            for (int i = 0; i < own->GetCount(); ++i)
            {
                const KvString attribute = own->GetIndexedName(i);
                const KvString value = own->GetIndexedValue(i);
                // The stored Id is replaced by the unique one; writing the stored value could
                // repeat an id and break the references to it.
                DataAttribute(attribute, attribute == "Id" ? ObjectId(p) : value, object);
            }
        }
        else
        {
            KvString name, id;
            ObjectNameAndId(p, name, id);
            fDocument.SetAttribute("ObjectType", "Standard", object);
            fDocument.SetAttribute("Name", CleanText(name.UnQuoteString()), object);
            fDocument.SetAttribute("Id", ObjectId(p), object);
        }
        Must(fDocument.SetElement(cc + "CreationDate", Now(), object),
             NotCreated(cc + "CreationDate"));
        for (const KvMatrix& m : fMatrices)
        {
            // Matrices may differ in width. With widths 5 and 3 there are five objects, and the
            // last two take values from the first matrix only.
            if (m.Width() <= p) continue;
            WriteColorValue(object, m, p);
            // The density mode is not kept with the matrix: it is read from KvSpectralConversion
            // at the time of writing, so a change of that setting changes the tag.
            if (m.GetType() == KvSig("DENS"))
            {
                TiXmlElement* tags = Must(fDocument.SetElement(cc + "TagCollection", object),
                                          NotCreated(cc + "TagCollection"));
                TiXmlElement* tag =
                    Must(fDocument.SetElement(cc + "Tag", tags), NotCreated(cc + "Tag"));
                fDocument.SetAttribute("Name", "Density Status", tag);
                fDocument.SetAttribute("Value",
                                       KvSpectralConversion::GetDensityModeName(
                                           KvSpectralConversion::GetDensityMode()),
                                       tag);
            }
        }
    }
}

// Writes column p of one matrix as a color value of the object. Spectra become one element with
// all numbers as its text, other types one child per channel. CIE values and spectra are collected
// in ColorValues, the rest in DeviceColorValues.
void KvCxFWriter::WriteColorValue(TiXmlElement* object, const KvMatrix& matrix, long p)
{
    if (fColorSpec == nullptr) ReadColorSpec();
    // Takes over the prefix of the object element, so that the children land in the same
    // namespace: "cc:Object" gives "cc:", a name without that prefix gives none.
    const KvString prefix =
        std::string(object->Name()).rfind(kCore, 0) == 0 ? KvString(kCore) : KvString();
    const KvVector v = matrix.GetColVector(static_cast<int>(p));
    const unsigned long t = v.GetType();
    const bool multi = KvColorType::IsMultiColorSpace(t);
    // With spot ink data present, multicolor values are left out altogether, and this object gets
    // no device value from the matrix.
    if (multi && fInfo.GetDB(".CxF/SpotInk") != nullptr) return;
    const KvString key = GetColorKey(t, &fInfo);
    // A CIE type without a CxF3 element was written as a custom colour space that no
    // reader maps back: the measurements were lost when read.
    if (key == "CustomColorSpace" && IsCIEOrSpectral(t))
        throw KvError(3,
                      KvString::printf("CxF: measurements of type %s have no CxF3 colour "
                                       "value (Lab, XYZ, Luv, LCh and spectra have): convert "
                                       "them first",
                                       KvColorType::GetName(t).c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    const KvString containerName = prefix + (IsCIEOrSpectral(t) ? "ColorValues" : "DeviceColorValues");
    // An object has at most one container of each kind; Lab and XYZ matrices, for example, put
    // their values side by side in the same ColorValues.
    TiXmlElement* container = object->FirstChildElement(containerName.c_str());
    if (container == nullptr)
        container = Must(fDocument.SetElement(containerName, object), NotCreated(containerName));
    const KvString id = fColorSpec->GetString("Id", KvString());
    TiXmlElement* value = nullptr;
    if (KvColorType::IsSpectralSpace(t))
    {
        value = Must(fDocument.SetElement(prefix + key, v.GetString(), container),
                     NotCreated(prefix + key));
        // Must agree with the StartWL of the WavelengthRange in WriteColorSpec, which describes
        // the same bands.
        fDocument.SetAttribute("StartWL", "380", value);
        // A measuring date stored for this object and color key is kept; without one the time of
        // writing is used.
        const KvString date = fInfo.GetString(
            KvString::printf(".CxF/Objects/%ld/%s/MeasureDate", p, key.c_str()), KvString());
        fDocument.SetAttribute("MeasureDate", date.isEmpty() ? Now() : CleanText(date), value);
    }
    else
    {
        value = Must(fDocument.SetElement(prefix + key, container), NotCreated(prefix + key));
        // Recipes name their inks in the content instead of using channel names as elements, since
        // ink names are free text and need not be XML names.
        const bool recipe = multi || TextContains(key, "ColorCustom") || TextContains(key, "ColorRecipe");
        for (int i = 0; i < v.GetDim(); ++i)
        {
            // Channel elements are capitalised as the CxF3 vocabulary has them ("A" and
            // "B" of ColorCIELab).
            KvString channel = KvColorType::GetChannelName(t, i, 2);
            if (!channel.isEmpty() && channel[0L] >= 'a' && channel[0L] <= 'z')
                channel[0L] = static_cast<char>(channel[0L] - 'a' + 'A');
            // The first comma-separated word of ChannelInfo0, ChannelInfo1 and so on replaces the
            // channel name as label. Only custom spaces and recipes use the label; ordinary spaces
            // keep the channel name as their element name.
            const KvString infoKey = KvString::printf("ChannelInfo%d", i);
            const KvString label = fInfo.Exists(infoKey)
                                       ? fInfo.GetString(infoKey, KvString()).ReadWord(0, true, ",")
                                       : channel;
            const KvString number = KvString::printf("%.1f", v[i]);
            if (!recipe && TextContains(key, "CustomColorSpace"))
            {
                TiXmlElement* e = Must(fDocument.SetElement(prefix + "Value", number, value),
                                       "Could not create XML element \"Value\"");
                fDocument.SetAttribute("Label", CleanText(label), e);
            }
            else if (!recipe)
                DataElement(prefix + channel, number, value);
            else if (TextContains(key, "ColorCMYKPlusN") && (label == "Cyan" || label == "Magenta" ||
                                                         label == "Yellow" || label == "Black"))
                Must(fDocument.SetElement(prefix + label, number, value),
                     NotCreated(prefix + label));
            else
            {
                TiXmlElement* spot = Must(fDocument.SetElement(prefix + "SpotColor", value),
                                          "Could not create XML element \"SpotColor\"");
                Must(fDocument.SetElement(prefix + "Name", CleanText(label), spot),
                     NotCreated(prefix + "Name"));
                Must(fDocument.SetElement(prefix + "Percentage", number, spot),
                     NotCreated(prefix + "Percentage"));
            }
        }
    }
    // Ties the value to its measurement conditions. The text must equal the Id attribute written
    // in WriteColorSpec; both come from the same entry and get the same cleaning.
    fDocument.SetAttribute("ColorSpecification", CleanText(id), value);
}

// ---------------------------------------------------------------------------------
// Measurement conditions (the CxF3 ColorSpecification element)

void KvCxFWriter::ReadColorSpec()
{
    fColorSpec = fInfo.GetDB(".CxF/ColorSpec/Current", true);
    if (fColorSpec == nullptr)
        throw KvError(4, "Could not allocate memory for ColorSpec database", __FILE__, __LINE__);
    KvDataBase& c = *fColorSpec;

    const KvString weighting = fInfo.GetString("WEIGHTING_FUNCTION", KvString());
    if (!weighting.isEmpty())
    {
        // The light and observer as the engine reads them everywhere (parts split at ';'
        // or ',', the observer's number read whole). What that reads no light or observer
        // from keeps the rules for each ';' piece: '2' or "10" in an observer piece,
        // "d50"/"d65" or the second comma item of an illuminant piece.
        const KvStatedLight stated = KvChartStatedLight(fInfo);
        KvString illuminant, observer;
        KvArray<KvString> parts;
        weighting.Split(parts, ';');
        for (const KvString& part : parts)
        {
            // The observer test comes first, so a piece that mentions both words counts as
            // observer. "Illuminant, D50;Observer, 10 degree" splits in two: the first piece gives
            // D50, the second has no '2' but a "10" and gives 10_Degree.
            if (TextContains(part, "obs", true))
                observer = part.find('2') >= 0    ? KvString("2_Degree")
                           : TextContains(part, "10") ? KvString("10_Degree")
                                                  : KvString("Custom_CMF");
            else if (TextContains(part, "illu", true))
            {
                KvArray<KvString> pieces;
                part.Split(pieces, ',');
                if (TextContains(part, "d50", true))
                    illuminant = "D50";
                else if (TextContains(part, "d65", true))
                    illuminant = "D65";
                else if (pieces.GetCount() >= 2)
                    illuminant = pieces[1].strip(" \t");
            }
        }
        // What KvChartStatedLight recognised overrides the piecewise reading; an empty emission or
        // an observer other than 2 and 10 leaves the values found above in place.
        if (stated.emission.GetDim() != 0) illuminant = stated.light;
        if (stated.observer == 2) observer = "2_Degree";
        if (stated.observer == 10) observer = "10_Degree";
        c.SetString("TristimulusSpec/Illuminant", illuminant);
        c.SetString("TristimulusSpec/Observer", observer);
        c.SetString("TristimulusSpec/Method", "E308_Table5");
    }

    bool spectral = false;
    // One spectral matrix is enough for the whole chart to count as spectral, because all values
    // share this single specification.
    for (const KvMatrix& m : fMatrices)
        spectral = spectral || KvColorType::IsSpectralSpace(m.GetType());
    c.SetString("MeasurementSpec/MeasurementType",
                spectral ? "Spectrum_Reflectance" : "Colorimetric_Reflectance");

    const KvString g = "MeasurementSpec/GeometryChoice/";
    const auto singleAngle = [&c, &g]
    {
        c.SetString(g + "SingleAngle/SingleAngleConfiguration", "Uniplanar");
        c.SetString(g + "SingleAngle/IlluminationAngle", "45");
        c.SetString(g + "SingleAngle/MeasurementAngle", "0");
    };
    // A keyword of blanks only says nothing about the geometry, like an empty one.
    const KvString geometry = fInfo.GetString("MEASUREMENT_GEOMETRY", KvString());
    if (geometry.strip(" \t").isEmpty())
        singleAngle();
    else
    {
        KvArray<KvString> words;
        geometry.ReadStrings(words, " ");
        for (const KvString& w : words)
        {
            if (TextContains(w, "45/0") || TextContains(w, "0/45") || TextContains(w, "45.0/0") ||
                TextContains(w, "0.0/45"))
            {
                // For "45/0" the slash is at 2, so the illumination angle becomes "45" and the
                // measurement angle "0". If either side is empty, only the configuration is set
                // and the angles stay as they were.
                const long slash = w.find('/');
                const KvString a = w.substr(0, slash), b = w.substr(slash + 1);
                c.SetString(g + "SingleAngle/SingleAngleConfiguration", "Uniplanar");
                if (!a.isEmpty() && !b.isEmpty())
                {
                    c.SetString(g + "SingleAngle/IlluminationAngle", a);
                    c.SetString(g + "SingleAngle/MeasurementAngle", b);
                }
            }
            else if (TextContains(w, "sphere", true) || TextContains(w, "specular", true))
                c.SetString(g + "SphereGeometry",
                            TextContains(w, "included", true)   ? "Specular_Included"
                            : TextContains(w, "excluded", true) ? "Specular_Excluded"
                                                            : "Diffuse");
            else
                singleAngle();
        }
    }

    const KvString s = fInfo.GetString("MEASUREMENT_SOURCE", KvString());
    const KvString po = fInfo.GetString("POLARIZATION", KvString());
    const bool polarized = po.atob();
    KvString illumination, id;
    // The first match decides, so the order is part of the rule. A source that mentions daylight
    // gives M1 even when the polarization flag is set; the flag then shows only in
    // DevicePolarization. With neither source nor polarization given, M0 is assumed.
    if ((s.isEmpty() && po.isEmpty()) || TextContains(s, "incandescent", true))
        illumination = "M0_Incandescent", id = "M0";
    else if (TextContains(s, "daylight", true))
        illumination = "M1_Daylight", id = "M1";
    else if (TextContains(s, "uv", true) && TextContains(s, "exclude", true))
        illumination = "M2_UVExcluded", id = "M2";
    else if (TextContains(s, "polar", true) || polarized)
        illumination = "M3_Polarized", id = "M3";
    else
        illumination = "Custom", id = "Custom";

    // "uv" is the keyword the reader makes of a UV-excluding filter.
    const KvString f = fInfo.GetString("FILTER", KvString());
    // "no" and "uv" must be the whole keyword, while the other words may stand anywhere in it.
    // Without a keyword no filter is set here, whereas any other text becomes Filter_Custom.
    if (!f.isEmpty())
        c.SetString("MeasurementSpec/Device/DeviceFilter",
                    f == "no" || TextContains(f, "none", true)     ? "Filter_None"
                    : f == "uv" || TextContains(f, "uvexcl", true) ? "Filter_UVExcluded"
                    : TextContains(f, "d65", true)                 ? "Filter_UVD65"
                                                               : "Filter_Custom");
    c.SetString("MeasurementSpec/Device/DeviceIllumination", illumination);
    if (polarized) c.SetString("MeasurementSpec/Device/DevicePolarization", "true");
    // This id is the link between the specification and the color values; WriteColorValue puts it
    // on each value it writes.
    c.SetString("Id", id);
}

// Writes the conditions gathered by ReadColorSpec. The tristimulus and device parts are optional;
// the measurement part and one kind of geometry are required, and their absence throws error 2.
void KvCxFWriter::WriteColorSpec(TiXmlElement* resources)
{
    if (fColorSpec == nullptr) ReadColorSpec();
    const KvDataBase& c = *fColorSpec;
    const KvString cc(kCore);
    TiXmlElement* collection =
        Must(fDocument.SetElement(cc + "ColorSpecificationCollection", resources),
             NotCreated(cc + "ColorSpecificationCollection"));
    TiXmlElement* colourSpec = Must(fDocument.SetElement(cc + "ColorSpecification", collection),
                                    NotCreated(cc + "ColorSpecification"));
    fDocument.SetAttribute("Id", CleanText(c.GetString("Id", KvString())), colourSpec);
    // Children named by the entries of one level.
    const auto entries = [this, &cc](const KvDataBase* level, TiXmlElement* parent)
    {
        for (int i = 0; i < level->GetCount(); ++i)
            DataElement(cc + level->GetIndexedName(i), level->GetIndexedValue(i), parent);
    };

    // Charts without a weighting function have this part only if it was already stored with the
    // current specification.
    if (const KvDataBase* tri = c.GetDB("TristimulusSpec"))
        entries(tri, Must(fDocument.SetElement(cc + "TristimulusSpec", colourSpec),
                          "Could not create XML element \"TristimulusSpec\""));

    const KvDataBase* m = c.GetDB("MeasurementSpec");
    if (m == nullptr)
        throw KvError(2, "Unable to retrieve the measurement conditions from internal database",
                      __FILE__, __LINE__);
    TiXmlElement* measurement = Must(fDocument.SetElement(cc + "MeasurementSpec", colourSpec),
                                     "Could not create XML element \"MeasurementSpec\"");
    Must(fDocument.SetElement(cc + "MeasurementType",
                              CleanText(m->GetString("MeasurementType", KvString())), measurement),
         NotCreated(cc + "MeasurementType"));
    TiXmlElement* choice = Must(fDocument.SetElement(cc + "GeometryChoice", measurement),
                                "Could not create XML element \"GeometryChoice\"");
    const KvDataBase* g = m->GetDB("GeometryChoice");
    if (g == nullptr)
        throw KvError(2, "Unable to retrieve geometry choice information from internal database",
                      __FILE__, __LINE__);
    // Exactly one geometry is written, the first found in this order. ReadColorSpec itself sets
    // only SingleAngle and SphereGeometry; the other kinds can only come from entries already in
    // the info.
    if (g->GetIndex("SingleAngle") >= 0)
    {
        const KvDataBase* single = g->GetDB("SingleAngle");
        if (single == nullptr)
            throw KvError(2,
                          "Unable to retrieve single angle configuration information from "
                          "internal db",
                          __FILE__, __LINE__);
        entries(single, Must(fDocument.SetElement(cc + "SingleAngle", choice),
                             "Could not create XML element \"SingleAngle\""));
    }
    else if (g->GetIndex("SphereGeometry") >= 0)
        Must(fDocument.SetElement(cc + "SphereGeometry",
                                  CleanText(g->GetString("SphereGeometry", KvString())), choice),
             NotCreated(cc + "SphereGeometry"));
    else if (g->GetIndex("EmissiveMode") >= 0)
        Must(fDocument.SetElement(cc + "EmissiveMode",
                                  CleanText(g->GetString("EmissiveMode", KvString())), choice),
             NotCreated(cc + "EmissiveMode"));
    else if (g->GetIndex("MultiAngle") >= 0)
    {
        const KvDataBase* multi = g->GetDB("MultiAngle");
        if (multi == nullptr)
            throw KvError(2,
                          "Unable to retrieve multi angle configuration information from "
                          "internal db",
                          __FILE__, __LINE__);
        TiXmlElement* multiAngle = Must(fDocument.SetElement(cc + "MultiAngle", choice),
                                        "Could not create XML element \"MultiAngle\"");
        // Each entry is a small database of its own and becomes one BRDFAngle, with the entries
        // inside as its children.
        for (int i = 0; i < multi->GetCount(); ++i)
        {
            const KvDataBase* angle = multi->GetIndexedDB(i);
            if (angle == nullptr)
                throw KvError(2,
                              "Unable to retrieve multi angle information from internal database",
                              __FILE__, __LINE__);
            entries(angle, Must(fDocument.SetElement(cc + "BRDFAngle", multiAngle),
                                "Could not create XML element \"BRDFAngle\""));
        }
    }
    else if (g->GetIndex("UnknownGeometry") >= 0)
        Must(fDocument.SetElement(cc + "UnknownGeometry",
                                  CleanText(g->GetString("UnknownGeometry", KvString())), choice),
             NotCreated(cc + "UnknownGeometry"));
    else
        throw KvError(2, "Unable to retrieve geometry information from internal database", __FILE__,
                      __LINE__);

    // Spectra are read by the wavelength range of their measurement conditions: the engine's
    // bands lie at 380 + 10 i nm.
    bool spectral = false;
    for (const KvMatrix& matrix : fMatrices)
        spectral = spectral || KvColorType::IsSpectralSpace(matrix.GetType());
    // Left out for purely colorimetric charts, which have no bands. By the formula above, band 0
    // lies at 380 nm and band 5 at 430 nm.
    if (spectral)
    {
        TiXmlElement* range = Must(fDocument.SetElement(cc + "WavelengthRange", measurement),
                                   NotCreated(cc + "WavelengthRange"));
        fDocument.SetAttribute("StartWL", "380", range);
        fDocument.SetAttribute("Increment", "10", range);
    }

    if (const KvDataBase* device = m->GetDB("Device"))
        entries(device, Must(fDocument.SetElement(cc + "Device", measurement),
                             "Could not create XML element \"Device\""));
}

// ---------------------------------------------------------------------------------
// Custom resources

void KvCxFWriter::WriteCustomResources(TiXmlElement* root)
{
    const bool reference = fInfo.Exists("REFERENCE_PROFILE");
    const bool custom = fInfo.Exists(".CxF/CustomResources");
    const KvDataBase* spotInk = fInfo.GetDB(".CxF/SpotInk");
    // Returning early avoids an empty CustomResources element when there is nothing to put in it.
    if (!reference && !custom && spotInk == nullptr) return;
    TiXmlElement* resources =
        Must(fDocument.SetElement(KvString(kCore) + "CustomResources", root), KvString());

    if (spotInk != nullptr)
    {
        struct Measurement
        {
            bool black;
            KvString tint, ref;
        };
        // Each ink owns the run of patches whose ids it holds, from where the last one
        // ended.
        long q = 0;
        for (int i = 0; i < spotInk->GetCount(); ++i)
        {
            const KvDataBase* k = spotInk->GetIndexedDB(i);
            if (k == nullptr) continue;
            std::vector<Measurement> measurements;
            for (;;)
            {
                const KvString id = fInfo.GetString(
                    KvColorChart::GetIndexedKey(KvColorChart::kSampleID, q), KvString());
                // An empty id, as found past the last patch, ends the run just like an id this ink
                // does not hold. The patch that ended it is not consumed, so the next ink tests it
                // again.
                const int entry = id.isEmpty() ? -1 : k->GetIndex(KvCxFSpotInkKey(id, KvString()));
                if (entry < 0) break;
                const KvDataBase* e = k->GetIndexedDB(entry);
                const KvString bg =
                    e == nullptr ? KvString() : e->GetString("Background", KvString());
                // Patches on another background, or without one, are passed over but still belong
                // to the run. A match also means that e is not null, because bg is empty for a
                // null entry.
                if (bg == "Substrate" || bg == "Process_Black")
                {
                    // The reference names the object as it is written.
                    measurements.push_back({bg == "Process_Black",
                                            e->GetString("TintLevel", KvString()), ObjectId(q)});
                }
                ++q;
            }
            // An ink without usable measurements gets no element. Patches it did hold stay
            // consumed, since q has already moved past them.
            if (measurements.empty()) continue;
            TiXmlElement* sic =
                Must(fDocument.SetElement("sic:SpotInkCharacterisation", resources), KvString());
            // Both sets are created up front, substrate first and black second, so an ink measured
            // on only one background still has an empty set for the other.
            TiXmlElement* sets[2] = {
                Must(fDocument.SetElement("sic:MeasurementSet", sic), KvString()),
                Must(fDocument.SetElement("sic:MeasurementSet", sic), KvString())};
            // Pairs of the attribute to write and the place of its value in the ink's database;
            // empty values are left out.
            const char* const attributes[][2] = {{"SpotInkName", "Attributes/Name"},
                                                 {"SubstrateName", "Attributes/SubstrateName"},
                                                 {"InventoryID", "Attributes/InventoryID"},
                                                 {"PrintProcess", "Attributes/PrintProcess"}};
            for (const auto& a : attributes)
            {
                const KvString value = k->GetString(a[1], KvString());
                if (!value.isEmpty()) fDocument.SetAttribute(a[0], CleanText(value), sic);
            }
            fDocument.SetAttribute("Background", "Substrate", sets[0]);
            fDocument.SetAttribute("Background", "Process_Black", sets[1]);
            for (const Measurement& m : measurements)
            {
                TiXmlElement* e = Must(
                    fDocument.SetElement("sic:Measurement", sets[m.black ? 1 : 0]), KvString());
                fDocument.SetAttribute("TintLevel", CleanText(m.tint), e);
                fDocument.SetAttribute("ObjectRef", CleanText(m.ref), e);
            }
        }
    }

    if (reference)
    {
        // The element is named after the program; a program name that is no XML name
        // gives way to the engine's own.
        KvString program = "kv:" + KvSystem::GetProcessFile().GetBaseName();
        // A program called "my tool" fails because of the blank, and "3d" because a digit cannot
        // start the part after the colon.
        if (!KvIsXMLName(program)) program = KvString("kv:") + kKvCxFDefaultCreator;
        TiXmlElement* own = Must(fDocument.SetElement(program, resources), NotCreated(program));
        // The prefix is declared on the element itself, whose own name already uses it; the
        // declaration covers that name and the child below, so the root needs none.
        fDocument.SetAttribute("xmlns:kv", kOwnNamespace, own);
        Must(fDocument.SetElement("kv:ReferenceProfile",
                                  CleanText(fInfo.GetString("REFERENCE_PROFILE", KvString())), own),
             NotCreated("kv:ReferenceProfile"));
    }

    if (const KvDataBase* stored = fInfo.GetDB(".CxF/CustomResources"))
        IterateCustomResources(stored, resources);
}

// Rebuilds stored elements recursively. Each child database gives its element name in
// __CrcTagName, while the key it is stored under serves only for lookup and messages. The two
// reserved keys, Attributes and __CrcTagName, describe the element itself and are not written as
// children.
void KvCxFWriter::IterateCustomResources(const KvDataBase* db, TiXmlElement* element)
{
    if (element == nullptr || db == nullptr) return;
    if (TextContains(db->GetString("__CrcTagName", KvString()), "SpotInkCharacterisation")) return;
    for (int i = 0; i < db->GetCount(); ++i)
    {
        const KvString name = db->GetIndexedName(i);
        if (name == "Attributes" || name == "__CrcTagName") continue;
        const KvDataBase* child = db->GetIndexedDB(i);
        // A plain value without a database of its own has no tag; the empty name then fails the
        // check below, so the entry is logged and skipped together with anything under it.
        const KvString tag =
            child == nullptr ? KvString() : child->GetString("__CrcTagName", KvString());
        if (!KvIsXMLName(tag))
        {
            KvDebugPrintfImpl(kKvDebugGeneral,
                              "CxFWriter: the custom resource %s has no XML name (%s); it is "
                              "not written",
                              CleanText(name).QuoteString().c_str(),
                              CleanText(tag).QuoteString().c_str());
            continue;
        }
        const KvString text = db->GetIndexedValue(i);
        TiXmlElement* e = text.isEmpty() ? fDocument.SetElement(tag, element)
                                         : fDocument.SetElement(tag, CleanText(text), element);
        if (e == nullptr)
            throw KvError(4, ("Could not allocate memory for tag " + tag.QuoteString()).c_str(),
                          __FILE__, __LINE__);
        if (child != nullptr) IterateCustomResources(child, e);
    }
    // These belong to the element passed in, not to a child. On the first call that is
    // CustomResources itself.
    if (const KvDataBase* attributes = db->GetDB("Attributes"))
        for (int i = 0; i < attributes->GetCount(); ++i)
            DataAttribute(attributes->GetIndexedName(i), attributes->GetIndexedValue(i), element);
}

// ---------------------------------------------------------------------------------
// The chart as a CxF3 document, and the chart-file dispatch's procedures

void KvColorChart::ReadFromCxFReader(KvCxFReader& reader)
{
    if (!reader.IsValid()) return;
    // Comes before GetMatrices so that condition 0 is the one selected when matrices and info are
    // fetched.
    reader.SetUsedMeasCondition(0);
    fMatrices = reader.GetMatrices();
    MergeInfoDB(*reader.GetInfo());
    reader.NoteReading(fInfo, reader.GetMeasCondition(0));
}

// The writer sorts its own copy of the matrices, so the chart keeps its order.
void KvColorChart::WriteToCxF(KvTinyXMLWriter& document) const
{
    KvCxFWriter writer(fMatrices, fInfo);
    writer.SaveTo(document);
}

void KvColorChart::WriteToCxFFile(const KvFileSpec& fileSpec) const
{
    KvCxFWriter writer(fMatrices, fInfo);
    writer.SaveFile(fileSpec);
}

void KvReadCxFChartFile(KvColorChart& chart, const KvFileSpec& fileSpec)
{
    KvCxFReader reader;
    try
    {
        reader.LoadFile(fileSpec, true);
        chart.ReadFromCxFReader(reader);
    }
    catch (const KvError& e)
    {
        // A fault of the document's content is told with the file it stands in.
        const KvString name = fileSpec.GetName();
        const char* message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        // Only errors 19 and 10 with the "CxF: " mark are reworded, and only if the file name is
        // not in the message yet; everything else is passed on unchanged by the bare throw.
        if ((e.GetErr() != 19 && e.GetErr() != 10) || std::strncmp(message, "CxF: ", 5) != 0 ||
            std::strstr(message, name.c_str()) != nullptr)
            throw;
        // Adding 5 skips the mark "CxF: ", so "CxF: no objects" from chart.cxf reads "CxF file
        // chart.cxf: no objects".
        throw KvError(e.GetErr(),
                      KvString::printf("CxF file %s: %s", name.c_str(), message + 5).c_str(),
                      __FILE__, __LINE__);
    }
}

// Returns false when the text is not CxF, so that the caller can try another format, and leaves
// the chart alone in that case. Once the root is known to be CxF there is no way back: errors from
// the reader then go to the caller as exceptions.
bool KvReadCxFChartText(KvColorChart& chart, const KvString& text, int)
{
    // A cheap test before parsing. The declaration may stand anywhere in the text, but without it
    // even a CxF root is not looked at.
    if (text.find(KvString("<?xml")) < 0) return false;
    KvTinyXMLWriter document;
    try
    {
        document.LoadString(text);
    }
    catch (const KvError&)
    {
        // Not XML after all: the text is read as CGATS text.
        return false;
    }
    if (!KvCxFReader::IsCxFRoot(document.GetRoot())) return false;
    KvCxFReader reader;
    reader.Load(document, true);
    chart.ReadFromCxFReader(reader);
    return true;
}

void KvWriteCxFChartFile(const KvColorChart& chart, const KvFileSpec& fileSpec)
{
    chart.WriteToCxFFile(fileSpec);
}
