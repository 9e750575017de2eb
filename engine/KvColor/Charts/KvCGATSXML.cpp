#include "KvColor/Charts/KvChartText.h"
#include "KvColor/Charts/KvCGATSXML.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvTinyXMLWriter.h"
#include "KvMath/KvNumberText.h"
#include "KvSystem/KvForkLocks.h"

#include <tinyxml2.h>

namespace
{

// The colour types the data fields are matched against: the first 36 of the CGATS
// field types.
constexpr int kSupportedTypes = 36;

const char* const kXSINamespace = "http://www.w3.org/2001/XMLSchema-instance";
const char* const kISO28178Namespace = "http://www.iso.org/iso28178/1.0";

std::string Upper(const KvString& s)
{
    std::string u(s.c_str(), static_cast<size_t>(s.length()));
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

// A type two of whose channels differ only in case (Yxy_Y and Yxy_y).
bool XMLTypeHasCaseTwins(unsigned long type)
{
    const int dim = KvColorType::GetDim(type);
    for (int k = 0; k < dim; ++k)
        for (int o = k + 1; o < dim; ++o)
            if (Upper(KvColorType::GetChannelName(type, k, 0)) ==
                Upper(KvColorType::GetChannelName(type, o, 0)))
                return true;
    return false;
}

// The field name of a channel: upper case (LAB_L), but the channels of a type that has
// names differing only in case keep their own (Yxy_Y Yxy_x Yxy_y), else two would be
// one field.
std::string XMLFieldNameOf(unsigned long type, int channel)
{
    const KvString name = KvColorType::GetChannelName(type, channel, 0);
    return XMLTypeHasCaseTwins(type) ? std::string(name.c_str(), static_cast<size_t>(name.length()))
                                     : Upper(name);
}

// The first supported type that has a channel of the field name, and that channel: a
// field is read into the channel its name gives, wherever it stands. Names are compared
// without case, but a channel whose name differs from another's only in case is found by
// its own name alone.
struct FieldChannel
{
    unsigned long type = 0;
    int channel = -1;
};

// The channels of the supported field types by their upper-case names.
const std::unordered_map<std::string, FieldChannel>& FieldChannelsByName()
{
    static const std::unordered_map<std::string, FieldChannel>* byName = []
    {
        auto* map = new std::unordered_map<std::string, FieldChannel>;
        const KvArray<unsigned long> types = KvIT8FieldTypes();
        for (int i = 0; i < types.GetCount() && i < kSupportedTypes; ++i)
        {
            const unsigned long type = types[i];
            const int dim = KvColorType::GetDim(type);
            for (int k = 0; k < dim; ++k)
            {
                const std::string upper = Upper(KvColorType::GetChannelName(type, k, 0));
                bool twin = false;
                for (int o = 0; o < dim; ++o)
                    twin =
                        twin || (o != k && Upper(KvColorType::GetChannelName(type, o, 0)) == upper);
                // An exact name is kept apart from the upper-case ones by a leading '=',
                // which no field name read is looked up with.
                if (XMLTypeHasCaseTwins(type))
                    map->emplace("=" + XMLFieldNameOf(type, k), FieldChannel{type, k});
                if (!twin) map->emplace(upper, FieldChannel{type, k});
            }
        }
        return map;
    }();
    return *byName;
}
const bool kFieldChannelsByNameBeforeFork =
    KvRegisterForkStatic([] { (void)FieldChannelsByName(); });

FieldChannel FieldTypeChannel(const KvString& field)
{
    const std::unordered_map<std::string, FieldChannel>& byName = FieldChannelsByName();
    const auto exact =
        byName.find("=" + std::string(field.c_str(), static_cast<size_t>(field.length())));
    if (exact != byName.end()) return exact->second;
    const auto it = byName.find(Upper(field));
    if (it != byName.end()) return it->second;
    // The types of the field table past the first ones (LCh-uv, types registered later)
    // are read as the CGATS text reader reads them, not dropped.
    const std::string upper = Upper(field);
    const KvArray<unsigned long> types = KvIT8FieldTypes();
    for (int i = kSupportedTypes; i < types.GetCount(); ++i)
        for (int k = 0; k < KvColorType::GetDim(types[i]); ++k)
            if (Upper(KvColorType::GetChannelName(types[i], k, 0)) == upper)
                return FieldChannel{types[i], k};
    return FieldChannel();
}

// A name an element may carry: an ASCII letter or '_', then letters, digits, '_', '-'
// and '.'. Keyword names come from files and may hold anything.
bool IsElementName(const KvString& name)
{
    const char* s = name.c_str();
    if (name.isEmpty() ||
        !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || s[0] == '_'))
        return false;
    for (long i = 1; i < name.length(); ++i)
    {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

KvString Text(KvTinyXMLWriter& doc, TiXmlElement* e)
{
    return doc.GetElementText(e);
}

KvString Attr(KvTinyXMLWriter& doc, TiXmlElement* e, const char* name)
{
    return doc.GetAttributeName(e, KvString(name));
}

// The child elements of parent from its first child element on.
std::vector<TiXmlElement*> Children(KvTinyXMLWriter& doc, TiXmlElement* parent)
{
    std::vector<TiXmlElement*> list;
    for (TiXmlElement* e = doc.GetElement(parent); e != nullptr;
         e = doc.GetElement(e, KvString(), true))
        list.push_back(e);
    return list;
}

TiXmlElement* Child(KvTinyXMLWriter& doc, TiXmlElement* parent, const KvString& name)
{
    return parent != nullptr ? doc.GetElement(parent, name, false) : nullptr;
}

// The field_info elements put in the order of their columns. Each names its column with
// pos (from 0); a document whose fields carry no pos at all has them in column order. Once
// one field gives a pos, every field gives one, each column once: a pos that is missing,
// repeated or past the last column is refused naming the field, as its cells could not be
// told from another field's.
void OrderFieldsByPos(KvTinyXMLWriter& doc, std::vector<TiXmlElement*>& fields)
{
    const size_t n = fields.size();
    bool anyPos = false;
    for (TiXmlElement* f : fields)
        anyPos = anyPos || !Attr(doc, f, "pos").isEmpty();
    if (!anyPos) return;
    std::vector<TiXmlElement*> byColumn(n, nullptr);
    for (size_t j = 0; j < n; ++j)
    {
        const KvString pos = Attr(doc, fields[j], "pos");
        KvString name = Attr(doc, fields[j], "name");
        if (name.isEmpty()) name = Text(doc, fields[j]);
        const char* p = pos.c_str();
        size_t column = 0;
        bool number = !pos.isEmpty() && pos.length() <= 9;
        for (long i = 0; number && i < pos.length(); ++i)
        {
            number = p[i] >= '0' && p[i] <= '9';
            column = column * 10 + static_cast<size_t>(p[i] - '0');
        }
        const char* fault = nullptr;
        if (pos.isEmpty())
            fault = "no pos, where the other fields give theirs";
        else if (!number || column >= n)
            fault = "a pos that is no column of the data format";
        else if (byColumn[column] != nullptr)
            fault = "the pos of another field";
        if (fault != nullptr)
            throw KvError(19,
                          (KvString("CGATS XML field_info ") + name.QuoteString() + " (pos " +
                           pos.QuoteString() +
                           KvString::printf(", field %d of %d) has ", static_cast<int>(j),
                                            static_cast<int>(n)) +
                           fault)
                              .c_str(),
                          __FILE__, __LINE__);
        byColumn[column] = fields[j];
    }
    fields = byColumn;
}

// A header statement kept as stated: a name stated again (two measurement_source elements,
// two keywords ILLUMINANT) keeps every statement as an entry of its own, in the order of the
// document, as CGATS text keeps each line; lookups take the first, and whoever compares the
// statements sees them all.
void KeepStatement(KvDataBase& info, const KvString& name, const KvString& value)
{
    if (!info.Exists(name))
    {
        info.SetString(name, value);
        return;
    }
    KvDataBase repeat;
    repeat.SetString(name, value);
    info.MergeDB(&repeat, true, false);
}

void ReadHeader(KvTinyXMLWriter& doc, TiXmlElement* header, KvDataBase& info)
{
    int keywords = 0;
    int parameters = 0;
    for (TiXmlElement* e : Children(doc, header))
    {
        const KvString name = doc.GetElementName(e);
        if (name == "instrumentation")
        {
            KvString text = Text(doc, e);
            if (text.isEmpty())
                text = Attr(doc, e, "manufacturer") + ", " + Attr(doc, e, "model") + ", " +
                       Attr(doc, e, "serial_number");
            info.SetString(KvString("INSTRUMENTATION"), text);
        }
        else if (name == "keyword")
        {
            KvString key = Attr(doc, e, "name");
            if (key.isEmpty()) key = Text(doc, e);
            const KvString slot = KvString::printf("KEYWORD/%d", keywords++);
            info.SetString(slot, key);
            const KvString type = Attr(doc, e, "data_type");
            if (!type.isEmpty()) info.SetString(slot + "/DataType", type);
            const KvString value = Attr(doc, e, "value");
            if (!value.isEmpty() && !key.isEmpty())
                KeepStatement(info, KvIT8KeywordToEntryName(key), value);
        }
        else if (name == "data_format_identifier")
            info.SetString(KvString("DATA_FORMAT_IDENTIFIER/0"), Attr(doc, e, "name"));
        else if (name == "spot_id")
            info.SetString(KvString("SPOT_ID/") + KvIT8KeywordToEntryName(Attr(doc, e, "number")),
                           Attr(doc, e, "color"));
        else if (name == "processcolor_id")
            info.SetString(KvString("SPOT_ID/") + KvIT8KeywordToEntryName(Attr(doc, e, "color_number")),
                           Attr(doc, e, "color"));
        else if (name == "computational_parameter")
            info.SetString(KvString::printf("COMPUTATIONAL_PARAMETER/%d", parameters++),
                           Attr(doc, e, "name") + ", " + Attr(doc, e, "parameter") + ", " +
                               Attr(doc, e, "value"));
        else if (name == "weighting_function")
        {
            // As CGATS text states it (WEIGHTING_FUNCTION "ILLUMINANT, D65"), the statements
            // of several elements joined by "; " in one entry, as the text reader joins its
            // lines. An element without name and value holds its statement as text.
            const KvString key = Attr(doc, e, "name"), value = Attr(doc, e, "value");
            const KvString said =
                key.isEmpty() && value.isEmpty() ? Text(doc, e) : key + ", " + value;
            const KvString entry("WEIGHTING_FUNCTION");
            if (said.isEmpty()) continue;
            info.SetString(
                entry, info.Exists(entry) ? info.GetString(entry, KvString()) + "; " + said : said);
        }
        else if (name == "prod_date")
        {
            // "%s:%02s": the month right-aligned in two places.
            KvString month = Attr(doc, e, "month");
            if (month.length() < 2) month = KvString(" ") + month;
            if (month.length() < 2) month = KvString(" ") + month;
            info.SetString(KvString("PROD_DATE"), Attr(doc, e, "year") + ":" + month);
        }
        else if (name == "comment")
            continue;
        else if (!name.isEmpty())
            KeepStatement(info, KvIT8KeywordToEntryName(name.hiCase()), Text(doc, e));
    }
}

[[noreturn]] void TooLong()
{
    throw KvError(19,
                  KvString::printf("CGATS XML documents are read up to %ld bytes",
                                   kKvMaxCGATSXMLBytes)
                      .c_str(),
                  __FILE__, __LINE__);
}

// --- the table's rows as text ------------------------------------------------------------
// A table of a large document is read one row at a time: the rows are cut from the text
// and parsed one by one, so that the parsed form of a whole table (many times its text)
// never exists. The scanner below knows what XML puts between elements: comments,
// CDATA, processing instructions, declarations, and quoted attribute values.

// The comment that stands for the rows in a table read row by row.
constexpr const char* kRowsMarker = "rows";

struct XMLTag
{
    enum Kind
    {
        kOpen,  // <name ...>
        kClose, // </name>
        kEmpty, // <name .../>
        kOther  // comment, CDATA, processing instruction, declaration
    } kind = kOther;
    size_t begin = 0, end = 0; // '<' and one past '>'
    std::string_view name;
};

// The next tag at or after pos; false at the end of the text. Text that ends inside a
// tag is a format error.
bool NextXMLTag(std::string_view text, size_t pos, XMLTag& tag)
{
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) return false;
    const auto until = [&](std::string_view end, size_t from)
    {
        const size_t at = text.find(end, from);
        if (at == std::string_view::npos)
            throw KvError(19, "CGATS XML: the text ends inside a tag", __FILE__, __LINE__);
        return at + end.size();
    };
    tag = XMLTag();
    tag.begin = lt;
    const std::string_view rest = text.substr(lt);
    if (rest.substr(0, 4) == "<!--")
        tag.end = until("-->", lt + 4);
    else if (rest.substr(0, 9) == "<![CDATA[")
        tag.end = until("]]>", lt + 9);
    else if (rest.substr(0, 2) == "<?")
        tag.end = until("?>", lt + 2);
    else if (rest.substr(0, 2) == "<!")
    {
        const size_t close = until(">", lt + 2);
        const size_t bracket = text.find('[', lt + 2);
        tag.end = bracket != std::string_view::npos && bracket < close ? until("]>", bracket) : close;
    }
    else
    {
        const bool closing = rest.substr(0, 2) == "</";
        size_t i = lt + (closing ? 2 : 1);
        const size_t nameBegin = i;
        while (i < text.size() && text[i] != '>' && text[i] != '/' && text[i] != ' ' &&
               text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            ++i;
        tag.name = text.substr(nameBegin, i - nameBegin);
        char quote = 0;
        for (; i < text.size(); ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote) quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (i >= text.size())
            throw KvError(19, "CGATS XML: the text ends inside a tag", __FILE__, __LINE__);
        tag.end = i + 1;
        tag.kind = closing ? XMLTag::kClose : text[i - 1] == '/' ? XMLTag::kEmpty : XMLTag::kOpen;
    }
    return true;
}

// The child elements of an element's content, one span of text at a time. The content
// ends with the text or at the end tag of its element (End() then tells where).
class XMLChildren
{
public:
    explicit XMLChildren(std::string_view content) : fText(content), fEnd(content.size()) {}
    // The next child element's text [from, to); false after the last.
    bool Next(size_t& from, size_t& to)
    {
        XMLTag tag;
        int depth = 0;
        while (NextXMLTag(fText, fPos, tag))
        {
            if (tag.kind == XMLTag::kClose && depth == 0)
            {
                fEnd = tag.begin;
                return false;
            }
            fPos = tag.end;
            if (tag.kind == XMLTag::kOther) continue;
            if (depth == 0) from = tag.begin;
            if (tag.kind == XMLTag::kOpen) ++depth;
            if (tag.kind == XMLTag::kClose) --depth;
            if (depth == 0)
            {
                to = tag.end;
                return true;
            }
        }
        if (depth != 0)
            throw KvError(19, "CGATS XML: an element without its end tag", __FILE__, __LINE__);
        return false;
    }
    // Where the content ends: the parent's end tag, or the end of the text.
    size_t End() const { return fEnd; }

private:
    std::string_view fText;
    size_t fPos = 0;
    size_t fEnd;
};

// The content of the data table (the first element named "table" inside an element
// whose name ends in "data_section_data"): [begin, end). False when there is none, or
// when the text is not well enough formed to say; the whole document is parsed then.
bool FindTableContent(std::string_view text, size_t& begin, size_t& end)
{
    try
    {
        std::vector<std::string_view> open;
        XMLTag tag;
        size_t pos = 0;
        while (NextXMLTag(text, pos, tag))
        {
            pos = tag.end;
            if (tag.kind == XMLTag::kOpen && tag.name == "table" && !open.empty() &&
                open.back().size() >= 17 &&
                open.back().substr(open.back().size() - 17) == "data_section_data")
            {
                begin = tag.end;
                XMLChildren rows(text.substr(begin));
                size_t from = 0, to = 0;
                while (rows.Next(from, to))
                {
                }
                XMLTag close;
                end = begin + rows.End();
                return NextXMLTag(text, end, close) && close.kind == XMLTag::kClose &&
                       close.name == "table";
            }
            if (tag.kind == XMLTag::kOpen) open.push_back(tag.name);
            if (tag.kind == XMLTag::kClose)
            {
                if (open.empty()) return false;
                open.pop_back();
            }
        }
    }
    catch (const KvError&)
    {
    }
    return false;
}

} // namespace

KvString get_iso28178_txt_key(const KvString& key)
{
    static const char* const keys[] = {"originator",
                                       "file_descriptor",
                                       "created",
                                       "instrumentation",
                                       "measurement_source",
                                       "measurement_geometry",
                                       "polarization",
                                       "print_conditions",
                                       "sample_backing",
                                       "filter",
                                       "weighting_function",
                                       "computational_parameter",
                                       "manufacturer",
                                       "material",
                                       "target_type",
                                       "colorant",
                                       "prod_date",
                                       "serial",
                                       "processcolor_id",
                                       "spot_id",
                                       "copyright",
                                       "keyword",
                                       "data_format_identifier",
                                       "table_descriptor",
                                       "table_name"};
    const KvString lower = key.loCase();
    for (const char* k : keys)
        if (lower == k) return key.hiCase();
    return key;
}

void KvColorChart::ReadFromXML(KvTinyXMLWriter& doc)
{
    ReadFromXML(doc, nullptr, 0);
}

void KvColorChart::ReadFromXML(KvTinyXMLWriter& doc, const char* rowText, long rowLength)
{
    TiXmlElement* root = doc.GetRoot();
    if (root == nullptr)
        throw KvError(19, "the XML document has no root element", __FILE__, __LINE__);

    KvString prefix = doc.GetElementName(root) + ".";
    TiXmlElement* preamble = Child(doc, root, prefix + "preamble");
    for (const char* other : {"cgats17.", "iso28178."})
    {
        if (preamble != nullptr) break;
        prefix = KvString(other);
        preamble = Child(doc, root, prefix + "preamble");
    }
    for (TiXmlElement* e : Children(doc, preamble))
    {
        const KvString name = doc.GetElementName(e);
        // Names from the document are entries of one level, whatever they hold.
        if (name == "standard")
            fInfo.SetString(KvIT8KeywordToEntryName(Text(doc, e)), KvString());
        else if (name == "created")
            fInfo.SetString(KvString("CREATED"), Attr(doc, e, "date"));
        else if (!name.isEmpty())
            fInfo.SetString(KvIT8KeywordToEntryName(get_iso28178_txt_key(name)), Text(doc, e));
    }

    TiXmlElement* section = Child(doc, root, prefix + "data_section");
    if (section == nullptr) return;
    ReadHeader(doc, Child(doc, section, prefix + "data_section_header"), fInfo);
    TiXmlElement* data = Child(doc, section, prefix + "data_section_data");
    if (data == nullptr) return;
    if (TiXmlElement* e = Child(doc, data, KvString("number_of_fields")))
        fInfo.SetString(KvString("NUMBER_OF_FIELDS"), Text(doc, e));
    if (TiXmlElement* e = Child(doc, data, KvString("number_of_sets")))
        fInfo.SetString(KvString("NUMBER_OF_SETS"), Text(doc, e));
    const int n = fInfo.GetInt(KvString("NUMBER_OF_FIELDS"), -1);
    const int s = fInfo.GetInt(KvString("NUMBER_OF_SETS"), -1);

    std::vector<TiXmlElement*> fields = Children(doc, Child(doc, data, KvString("data_format")));
    OrderFieldsByPos(doc, fields);
    TiXmlElement* table = Child(doc, data, KvString("table"));
    if (table == nullptr) return;
    const int fieldCount = static_cast<int>(fields.size());
    if (fieldCount != n) fInfo.SetInt(KvString("NUMBER_OF_FIELDS"), fieldCount);
    // The rows present count, whatever the document claims; the count is known when the
    // last row is read, and the entry keeps its place before the rows' entries.
    if (s < 0) fInfo.SetInt(KvString("NUMBER_OF_SETS"), 0);

    // Field names, types and channels, once: a field feeds the channel its name gives.
    std::vector<KvString> names(fields.size());
    std::vector<unsigned long> types(fields.size(), 0);
    std::vector<int> channelOf(fields.size(), 0);
    for (int j = 0; j < fieldCount; ++j)
    {
        KvString name = Attr(doc, fields[j], "name");
        if (name.isEmpty()) name = Text(doc, fields[j]);
        if (name == "SampleID") name = KvString("SAMPLE_ID");
        if (name == "SampleName") name = KvString("SAMPLE_NAME");
        names[j] = name;
        if (name != "SAMPLE_ID" && name != "SAMPLE_NAME" && name != "SAMPLE_LOC" &&
            name != "STRING")
        {
            // The CGATS.17 spellings of Yxy and the densities (XYY_X, D_RED) are read as the
            // CGATS text reader reads them.
            const FieldChannel f = FieldTypeChannel(KvIT8ReaderSpelling(name));
            types[j] = f.type;
            channelOf[j] = f.channel;
            // A spectral band in any spelling the CGATS text reader takes (SPECTRAL_NM380,
            // R380, 380_nm) is read as it reads it, not dropped.
            unsigned long band = 0;
            const int bandChannel = f.type != 0 ? -1 : KvIT8BandField(name, band);
            if (bandChannel >= 0)
            {
                types[j] = band;
                channelOf[j] = bandChannel;
                continue;
            }
            // A field of a device-channel family (1CLR_1, PC<n>_<k>) is read by its name;
            // one of a count or channel no type has is refused rather than dropped.
            unsigned long family = 0;
            int channel = 0;
            const int known = f.type != 0 ? 0 : KvIT8DeviceFamilyField(name, family, channel);
            if (known < 0)
                throw KvError(19,
                              (KvString("CGATS XML has the field ") + name.QuoteString() +
                               ", a channel of no device type the reader takes")
                                  .c_str(),
                              __FILE__, __LINE__);
            if (known > 0)
            {
                types[j] = family;
                channelOf[j] = channel;
            }
        }
    }
    // One new matrix per type met, in the order of the fields. Every channel of a type
    // has its field, once: a repeated field is refused, and so is a missing one, which
    // would otherwise read as 0.
    std::vector<unsigned long> made;
    std::vector<int> matrixOf(fields.size(), -1);
    std::vector<std::vector<int>> fieldOfChannel;
    for (int j = 0; j < fieldCount; ++j)
    {
        if (types[j] == 0) continue;
        size_t t = 0;
        while (t < made.size() && made[t] != types[j])
            ++t;
        if (t == made.size())
        {
            made.push_back(types[j]);
            fieldOfChannel.emplace_back(static_cast<size_t>(KvColorType::GetDim(types[j])), -1);
        }
        matrixOf[j] = static_cast<int>(t);
        int& field = fieldOfChannel[t][static_cast<size_t>(channelOf[j])];
        if (field >= 0)
            throw KvError(7,
                          (KvString("CGATS XML has the field ") + names[j].QuoteString() +
                           " twice (fields " + KvString::printf("%d and %d)", field, j))
                              .c_str(),
                          __FILE__, __LINE__);
        field = j;
    }
    // A spectrum of fewer bands than its type (400 to 700 nm of 380 to 730) is read as the
    // CGATS text reader reads it: the given bands placed on the 10 nm steps, when they
    // measure a spectrum at all.
    std::vector<bool> partial(made.size(), false);
    for (size_t t = 0; t < made.size(); ++t)
    {
        if (!KvColorType::IsSpectralSpace(made[t])) continue;
        int low = -1, high = -1, last = -1, step = 0;
        for (size_t c = 0; c < fieldOfChannel[t].size(); ++c)
            if (fieldOfChannel[t][c] >= 0)
            {
                const int k = static_cast<int>(c);
                if (low < 0) low = k;
                high = k;
                if (last >= 0) step = std::max(step, 10 * (k - last));
                last = k;
            }
        if (low < 0 ||
            (low == 0 && high + 1 == static_cast<int>(fieldOfChannel[t].size()) && step <= 10))
            continue;
        const KvString fault = KvSpectrumBandsFault(380 + 10 * low, 380 + 10 * high, step);
        if (!fault.isEmpty())
            throw KvError(19,
                          (KvString("CGATS XML has ") + KvColorType::GetName(made[t]) +
                           " values of the bands " + KvString::printf("%d", 380 + 10 * low) +
                           " to " + KvString::printf("%d", 380 + 10 * high) + " nm: " + fault)
                              .c_str(),
                          __FILE__, __LINE__);
        partial[t] = true;
    }
    for (size_t t = 0; t < made.size(); ++t)
        for (size_t c = 0; c < fieldOfChannel[t].size() && !partial[t]; ++c)
            if (fieldOfChannel[t][c] < 0)
            {
                // The missing field in the spelling of its group's other fields.
                KvString missing(XMLFieldNameOf(made[t], static_cast<int>(c)).c_str());
                const KvString standard = KvIT8StandardSpelling(
                    KvColorType::GetChannelName(made[t], static_cast<int>(c), 0));
                for (const int field : fieldOfChannel[t])
                    if (field >= 0 && !standard.isEmpty() &&
                        KvIT8ReaderSpelling(names[static_cast<size_t>(field)]) !=
                            names[static_cast<size_t>(field)])
                        missing = standard;
                throw KvError(19,
                              (KvString("CGATS XML has ") + KvColorType::GetName(made[t]) +
                               " values without the field " + missing.QuoteString())
                                  .c_str(),
                              __FILE__, __LINE__);
            }
    // A measurement no type of the reader holds (D_MAJOR_FILTER), where the data format
    // names no other: read on, the chart would hold its device values alone.
    bool measured = false;
    for (const unsigned long type : made)
        measured = measured || !KvColorType::IsDeviceSpace(type);
    for (int j = 0; j < fieldCount && !measured; ++j)
        if (KvIT8IsUntakenMeasurement(names[static_cast<size_t>(j)]))
            throw KvError(19,
                          (KvString("CGATS XML names the measurement field ") +
                           names[static_cast<size_t>(j)].QuoteString() +
                           ", which the reader holds no colour type for, and no other "
                           "measurement")
                              .c_str(),
                          __FILE__, __LINE__);

    // The rows, one at a time: the values of each type are gathered patch by patch and
    // become matrices as wide as the table at the end. A row with fewer cells than
    // fields ends the reading there, before anything of later rows is looked at.
    std::vector<std::vector<double>> values(made.size());
    int rowCount = 0;
    std::vector<TiXmlElement*> cells;
    const auto readRow = [&](KvTinyXMLWriter& rowDoc, TiXmlElement* row)
    {
        const int i = rowCount;
        cells.clear();
        // One cell more than the fields is looked at: a row that holds more cells than
        // the data format names fields is refused, as the CGATS text reader refuses it,
        // and its values are not taken shifted or cut short.
        for (TiXmlElement* c = Child(rowDoc, row, KvString("td"));
             c != nullptr && static_cast<int>(cells.size()) <= fieldCount;
             c = rowDoc.GetElement(c, KvString(), true))
            cells.push_back(c);
        if (static_cast<int>(cells.size()) < fieldCount)
            throw KvError(
                7, KvString::printf("CGATS XML row %d has fewer cells than fields", i).c_str(),
                __FILE__, __LINE__);
        if (static_cast<int>(cells.size()) > fieldCount)
            throw KvError(19,
                          KvString::printf("CGATS XML row %d (patch %d) holds more cells than "
                                           "the %d fields of the data format",
                                           i, i + 1, fieldCount)
                              .c_str(),
                          __FILE__, __LINE__);
        for (size_t t = 0; t < made.size(); ++t)
            values[t].resize(values[t].size() + static_cast<size_t>(KvColorType::GetDim(made[t])),
                             0.0);
        int strings = 0;
        for (int j = 0; j < fieldCount; ++j)
        {
            const KvString text = Text(rowDoc, cells[static_cast<size_t>(j)]);
            const KvString& name = names[static_cast<size_t>(j)];
            if (name == "SAMPLE_ID" || name == "SAMPLE_NAME" || name == "SAMPLE_LOC")
                fInfo.SetString(name + KvString::printf("/%d", i), text);
            else if (name == "STRING")
                fInfo.SetString(KvString::printf("STRING/%d/%d", strings++, i), text);
            else if (types[static_cast<size_t>(j)] != 0)
            {
                // A word, an empty cell, "nan" or "inf" is no measurement: refused as
                // the CGATS text reader refuses it, not read as 0.
                const double value = KvIsNumberText(text) ? text.atof() : std::nan("");
                if (!std::isfinite(value))
                    throw KvError(19,
                                  KvString::printf("CGATS XML patch %d, field %s: '%s' %s", i + 1,
                                                   name.c_str(),
                                                   KvEchoText(text.c_str(), 40).c_str(),
                                                   KvIsNumberText(text) ? "names no finite value"
                                                                        : "is no number")
                                      .c_str(),
                                  __FILE__, __LINE__);
                const size_t t = static_cast<size_t>(matrixOf[static_cast<size_t>(j)]);
                const size_t dim = static_cast<size_t>(KvColorType::GetDim(made[t]));
                values[t][static_cast<size_t>(i) * dim +
                          static_cast<size_t>(channelOf[static_cast<size_t>(j)])] = value;
            }
        }
        ++rowCount;
    };
    // Rows given as text stand for the table that was left empty but for the marker. A
    // document whose data section is another than the one emptied keeps its own rows.
    const tinyxml2::XMLNode* marker = table->FirstChild();
    if (!(marker != nullptr && marker->ToComment() != nullptr && marker->NextSibling() == nullptr &&
          std::string_view(marker->Value()) == kRowsMarker))
        rowText = nullptr;
    if (rowText == nullptr)
        for (TiXmlElement* row : Children(doc, table))
            readRow(doc, row);
    else
    {
        KvTinyXMLWriter rowDoc;
        XMLChildren rows(std::string_view(rowText, static_cast<size_t>(rowLength)));
        size_t from = 0, to = 0;
        while (rows.Next(from, to))
        {
            rowDoc.LoadString(KvString(rowText + from, static_cast<long>(to - from)));
            readRow(rowDoc, rowDoc.GetRoot());
        }
    }
    if (rowCount != s) fInfo.SetInt(KvString("NUMBER_OF_SETS"), rowCount);
    for (size_t t = 0; t < made.size(); ++t)
    {
        const int dim = KvColorType::GetDim(made[t]);
        if (partial[t])
        {
            std::vector<double> nm, given;
            for (int i = 0; i < rowCount; ++i)
            {
                double* row = values[t].data() + static_cast<size_t>(i) * static_cast<size_t>(dim);
                nm.clear();
                given.clear();
                for (int c = 0; c < dim; ++c)
                    if (fieldOfChannel[t][static_cast<size_t>(c)] >= 0)
                    {
                        nm.push_back(380.0 + 10.0 * c);
                        given.push_back(row[c]);
                    }
                const KvVector placed = KvSpectrumAtSteps(
                    nm.data(), given.data(), static_cast<int>(nm.size()), dim, made[t]);
                if (placed.GetDim() == dim)
                    for (int c = 0; c < dim; ++c)
                        row[c] = placed[c];
            }
        }
        KvMatrix m(dim, rowCount, made[t]);
        for (int i = 0; i < rowCount; ++i)
            for (int c = 0; c < dim; ++c)
                m(c, i) = values[t][static_cast<size_t>(i) * static_cast<size_t>(dim) +
                                    static_cast<size_t>(c)];
        values[t] = std::vector<double>();
        fMatrices.AddBack(m);
    }
}

namespace
{
// Loads a document's text for reading; with a data table the document is loaded without
// the table's rows, which tableText then holds (empty otherwise). Load errors are those
// of KvTinyXMLWriter::LoadString.
void LoadWithoutRows(KvTinyXMLWriter& doc, const KvString& text, std::string_view& tableText)
{
    const std::string_view all(text.c_str(), static_cast<size_t>(text.length()));
    size_t begin = 0, end = 0;
    tableText = std::string_view();
    if (!FindTableContent(all, begin, end))
    {
        doc.LoadString(text);
        return;
    }
    KvString reduced(all.data(), static_cast<long>(begin));
    reduced += KvString("<!--") + kRowsMarker + "-->";
    reduced += KvString(all.data() + end, static_cast<long>(all.size() - end));
    doc.LoadString(reduced);
    tableText = all.substr(begin, end - begin);
}

bool IsCxFRoot(KvTinyXMLWriter& doc)
{
    return KvCxFReader::IsCxFRoot(doc.GetRoot());
}
} // namespace

void KvColorChart::ReadFromXMLFile(const KvFileSpec& fileSpec)
{
    KvString text;
    {
        KvFile file(fileSpec, kKvAccessRead);
        file.Open(kKvAccessRead);
        if (file.Length() > kKvMaxCGATSXMLBytes) TooLong();
        text = file.ReadKvString(0);
    }
    KvCheckChartTextBytes(text, "CGATS XML text");
    text = text.adjustLineFeed("\n");
    KvTinyXMLWriter doc;
    std::string_view rows;
    try
    {
        LoadWithoutRows(doc, text, rows);
    }
    catch (const KvError& e)
    {
        // Text that is no XML document is no CGATS XML file.
        if (e.GetErr() != 19) throw;
    }
    if (doc.GetRoot() == nullptr)
        throw KvError(10,
                      KvString::printf("The file \"%s\" is not a valid CGATS XML file!",
                                       fileSpec.GetFullName().c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    // A CxF document in an XML file: its first measurement condition, from the whole
    // document.
    if (IsCxFRoot(doc))
    {
        if (rows.data() != nullptr) doc.LoadString(text);
        KvCxFReader reader;
        reader.Load(doc, true);
        ReadFromCxFReader(reader);
        ReadFromXML(doc);
        return;
    }
    if (rows.data() == nullptr)
        ReadFromXML(doc);
    else
        ReadFromXML(doc, rows.data(), static_cast<long>(rows.size()));
}

void KvColorChart::WriteToXML(KvTinyXMLWriter& doc) const
{
    // The document must read back as the chart: one table row per patch with a cell per
    // channel of every matrix, each field found again as its own type, and numbers that
    // read as numbers. A chart that cannot be written so is refused before anything is
    // written.
    std::vector<unsigned long> written;
    for (int j = 0; j < fMatrices.GetCount(); ++j)
    {
        const KvMatrix& m = fMatrices[j];
        if (m.Width() != fMatrices[0].Width())
            throw KvError(23,
                          "CGATS XML holds one row per patch: the chart's matrices hold "
                          "different numbers of patches",
                          __FILE__, __LINE__);
        const unsigned long type = m.GetType();
        bool readable = m.Height() == KvColorType::GetDim(type);
        for (unsigned long t : written)
            readable = readable && t != type;
        for (int k = 0; readable && k < m.Height(); ++k)
        {
            const FieldChannel f = FieldTypeChannel(KvString(XMLFieldNameOf(type, k).c_str()));
            readable = f.type == type && f.channel == k;
        }
        if (!readable)
            throw KvError(10,
                          (KvString("CGATS XML has no fields for the colour type ") +
                           KvColorType::GetName(type).QuoteString())
                              .c_str(),
                          __FILE__, __LINE__);
        written.push_back(type);
        for (int k = 0; k < m.Height(); ++k)
            for (int i = 0; i < m.Width(); ++i)
                if (!std::isfinite(m.Value(k, i)))
                    throw KvError(10,
                                  KvString::printf("patch %d holds a value that is no finite "
                                                   "number",
                                                   i + 1)
                                      .c_str(),
                                  __FILE__, __LINE__);
    }

    doc.SetDeclaration(KvString("1.0"), KvString("UTF-8"), KvString());
    TiXmlElement* root = doc.SetRoot(KvString("iso28178"));
    doc.SetAttribute(KvString("std_version"), KvString("1.0"), root);
    doc.SetAttribute(KvString("schema_version"), KvString("1.0"), root);
    doc.SetAttribute(KvString("xmlns:xsi"), KvString(kXSINamespace), root);
    doc.SetAttribute(KvString("xmlns:iso28178"), KvString(kISO28178Namespace), root);
    const KvString p("iso28178.");

    TiXmlElement* preamble = doc.SetElement(p + "preamble", root);
    doc.SetElement(KvString("standard"), KvString("ISO28178"), preamble);
    static const char* const preambleKeys[][2] = {{"ORIGINATOR", "originator"},
                                                  {"FILE_DESCRIPTOR", "file_descriptor"},
                                                  {"CREATED", "created"}};
    for (const auto& k : preambleKeys)
        if (fInfo.Exists(KvString(k[0])))
            doc.SetElement(KvString(k[1]), fInfo.GetString(KvString(k[0]), KvString()), preamble);

    // XML holds no control byte but tab and line ends: any other becomes a blank, so that
    // the document reads back; a cell stays on one line, as in CGATS text.
    const auto Clean = [](const KvString& text) { return KvCleanChartTextValue(text, true); };
    const auto CleanCell = [](const KvString& text) { return KvCleanChartTextValue(text, false); };
    TiXmlElement* section = doc.SetElement(p + "data_section", root);
    TiXmlElement* header = doc.SetElement(p + "data_section_header", section);
    static const char* const skipped[] = {"CREATED",  "FILE_DESCRIPTOR",  "ORIGINATOR",
                                          "CGATS.17", "ISO28178",         "ISOS28178",
                                          "IS12642",  "NUMBER_OF_FIELDS", "NUMBER_OF_SETS"};
    for (int i = 0; i < fInfo.GetCount(); ++i)
    {
        const KvString name = fInfo.GetIndexedName(i);
        if (name.length() > 0 && name[0L] == '.') continue;
        const KvDataBase* child = fInfo.GetIndexedDB(i);
        if (name == "KEYWORD")
        {
            for (int k = 0; child != nullptr && k < child->GetCount(); ++k)
                doc.SetElement(KvString("keyword"), Clean(child->GetIndexedValue(k)), header);
            continue;
        }
        if (child != nullptr) continue;
        bool skip = false;
        for (const char* s : skipped)
            skip = skip || name == s;
        if (skip) continue;
        // A keyword whose name is no element name goes as a keyword element with name
        // and value attributes, which reads back as the same keyword.
        if (IsElementName(name))
            doc.SetElement(name.loCase(), Clean(fInfo.GetIndexedValue(i)), header);
        else
        {
            TiXmlElement* keyword = doc.SetElement(KvString("keyword"), header);
            doc.SetAttribute(KvString("name"), Clean(KvIT8EntryNameToKeyword(name)), keyword);
            doc.SetAttribute(KvString("value"), Clean(fInfo.GetIndexedValue(i)), keyword);
        }
    }

    TiXmlElement* data = doc.SetElement(p + "data_section_data", section);
    doc.SetElement(KvString("number_of_fields"),
                   fInfo.GetString(KvString("NUMBER_OF_FIELDS"), KvString()), data);
    TiXmlElement* format = doc.SetElement(KvString("data_format"), data);
    int pos = 0;
    auto field = [&](const KvString& name)
    {
        TiXmlElement* f = doc.SetElement(KvString("field_info"), format);
        doc.SetAttribute(KvString("pos"), KvString::printf("%d", pos++), f);
        doc.SetAttribute(KvString("name"), name, f);
    };
    static const char* const sampleKeys[] = {"SAMPLE_ID", "SAMPLE_NAME", "SAMPLE_LOC"};
    bool sample[3];
    for (int k = 0; k < 3; ++k)
    {
        sample[k] = fInfo.Exists(KvString(sampleKeys[k]));
        if (sample[k]) field(KvString(sampleKeys[k]));
    }
    const KvDataBase* strings = fInfo.GetDB(KvString("STRING"));
    const int stringCount = strings != nullptr ? strings->GetCount() : 0;
    for (int k = 0; k < stringCount; ++k)
        field(KvString("STRING"));
    int rows = 0;
    for (int j = 0; j < fMatrices.GetCount(); ++j)
    {
        const KvMatrix& m = fMatrices[j];
        for (int k = 0; k < m.Height(); ++k)
            field(KvString(XMLFieldNameOf(m.GetType(), k).c_str()));
        rows = std::max(rows, m.Width());
    }
    doc.SetElement(KvString("number_of_sets"),
                   fInfo.GetString(KvString("NUMBER_OF_SETS"), KvString()), data);

    TiXmlElement* table = doc.SetElement(KvString("table"), data);
    for (int i = 0; i < rows; ++i)
    {
        TiXmlElement* tr = doc.SetElement(KvString("tr"), table);
        for (int k = 0; k < 3; ++k)
            if (sample[k])
                doc.SetElement(KvString("td"),
                               CleanCell(fInfo.GetString(
                                   KvString(sampleKeys[k]) + KvString::printf("/%d", i), KvString())),
                               tr);
        for (int k = 0; k < stringCount; ++k)
            doc.SetElement(KvString("td"),
                           CleanCell(fInfo.GetString(KvString::printf("STRING/%d/%d", k, i), KvString())), tr);
        for (int j = 0; j < fMatrices.GetCount(); ++j)
        {
            const KvMatrix& m = fMatrices[j];
            if (m.Width() <= i) continue;
            for (int k = 0; k < m.Height(); ++k)
            {
                KvString value;
                KvAppendDouble(value, "%f", m.Value(k, i));
                doc.SetElement(KvString("td"), value, tr);
            }
        }
    }
}

void KvColorChart::WriteToXMLFile(const KvFileSpec& fileSpec) const
{
    KvTinyXMLWriter doc;
    WriteToXML(doc);
    doc.SaveFile(fileSpec.GetFullName());
}


bool KvReadCGATSXMLChartText(KvColorChart& chart, const KvString& text, int)
{
    if (text.find(KvString("<?xml")) < 0) return false;
    if (text.length() > kKvMaxCGATSXMLBytes) TooLong();
    KvTinyXMLWriter doc;
    std::string_view rows;
    try
    {
        LoadWithoutRows(doc, text, rows);
    }
    catch (const KvError&)
    {
        // Text that does not parse is read as CGATS text.
        return false;
    }
    if (doc.GetRoot() == nullptr) return false;
    // CxF documents have a reader of their own.
    if (IsCxFRoot(doc)) return false;
    if (rows.data() == nullptr)
        chart.ReadFromXML(doc);
    else
        chart.ReadFromXML(doc, rows.data(), static_cast<long>(rows.size()));
    return true;
}
