/*
 * Builds, reads and writes one XML tree through tinyxml2, with the document object created on
 * first need by Document(). Building calls append in the order they are made, so the declaration
 * has to come before the root to stand at the top. Loading takes the text through an attribute
 * count, the parser and a check of the top level, and a fault at any of these stages ends in an
 * emptied document and error 19. Elements passed in and out belong to the document, so clearing,
 * reloading, assigning over or destroying it ends their life.
 */
#include "KvIO/KvTinyXMLWriter.h"

#include <tinyxml2.h>

#include <string_view>

#include "KvCore/KvError.h"
#include "KvData/KvArray.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace
{
// Where the text from 'from' on first holds 'what', n when nowhere.
size_t Find(std::string_view text, size_t from, std::string_view what)
{
    // A missing end marker yields the text's size, so the marker length added by the caller moves
    // past the end; the next search for '<' then finds nothing and the scan stops.
    const size_t at = text.find(what, from);
    return at == std::string_view::npos ? text.size() : at;
}

// Whether an element of the text has more than limit attributes, in one pass over the
// text as the parser divides it: comments, CDATA sections, declarations and processing
// instructions, other "<!" markup and end tags hold none and are passed over; in a start
// tag every '=' outside a quoted value begins one attribute.
bool TooManyAttributes(std::string_view text, int limit)
{
    const size_t n = text.size();
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos)
    {
        const std::string_view rest = text.substr(i);
        // The longer openings are tested before plain "<!": a comment or CDATA section may hold
        // '>', and treating it as other "<!" markup would resume the scan in the middle of it.
        if (rest.substr(0, 4) == "<!--")
            i = Find(text, i + 4, "-->") + 3;
        else if (rest.substr(0, 9) == "<![CDATA[")
            i = Find(text, i + 9, "]]>") + 3;
        else if (rest.substr(0, 2) == "<?")
            i = Find(text, i + 2, "?>") + 2;
        else if (rest.substr(0, 2) == "<!" || rest.substr(0, 2) == "</")
            i = Find(text, i + 2, ">") + 1;
        else
        {
            int count = 0;
            char quote = 0;
            // Stepping over the '<' first is what moves the scan on, since this loop stops at a
            // '<'. It leaves i on that byte, so the outer search takes it as the start of new
            // markup.
            for (++i; i < n; ++i)
            {
                const char c = text[i];
                if (quote != 0)
                {
                    if (c == quote) quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=')
                {
                    // With a limit of 256, the 256th '=' passes and the 257th ends the scan at
                    // once.
                    if (++count > limit) return true;
                }
                else if (c == '>' || c == '<')
                    break;
            }
        }
    }
    return false;
}
} // namespace

KvTinyXMLWriter::KvTinyXMLWriter() : fDocument(nullptr) {}

KvTinyXMLWriter::KvTinyXMLWriter(const KvTinyXMLWriter& other) : KvObject(), fDocument(nullptr)
{
    if (other.fDocument != nullptr && !other.fPath.isEmpty())
    {
        fDocument = new XMLDocument();
        // Clones the nodes, so element pointers held into the other document do not refer to this
        // one.
        other.fDocument->DeepCopy(fDocument);
    }
}

KvTinyXMLWriter& KvTinyXMLWriter::operator=(const KvTinyXMLWriter& other)
{
    if (this == &other) return *this;
    // The copy is finished before the old document is deleted, so an allocation that throws leaves
    // this object as it was. Elements handed out earlier die with the old document.
    XMLDocument* copy = nullptr;
    if (other.fDocument != nullptr)
    {
        copy = new XMLDocument();
        other.fDocument->DeepCopy(copy);
    }
    delete fDocument;
    fDocument = copy;
    return *this;
}

KvTinyXMLWriter::~KvTinyXMLWriter()
{
    delete fDocument;
}

XMLDocument* KvTinyXMLWriter::Document()
{
    if (fDocument == nullptr) fDocument = new XMLDocument();
    return fDocument;
}

void KvTinyXMLWriter::SetDeclaration(const KvString& version, const KvString& encoding,
                                     const KvString& standalone)
{
    // The text goes in without "<?" and "?>", which the printer adds. Version "1.0" and encoding
    // "UTF-8" give xml version="1.0" encoding="UTF-8"; an empty encoding or standalone is left out
    // altogether.
    KvString text = KvString("xml version=\"") + version + "\"";
    if (!encoding.isEmpty()) text += KvString(" encoding=\"") + encoding + "\"";
    if (!standalone.isEmpty()) text += KvString(" standalone=\"") + standalone + "\"";
    XMLDocument* doc = Document();
    doc->InsertEndChild(doc->NewDeclaration(text.c_str()));
}

TiXmlElement* KvTinyXMLWriter::SetRoot(const KvString& name)
{
    fRootName = name;
    XMLDocument* doc = Document();
    XMLElement* root = doc->NewElement(name.c_str());
    doc->InsertEndChild(root);
    return root;
}

TiXmlElement* KvTinyXMLWriter::SetElement(const KvString& name, TiXmlElement* parent)
{
    XMLElement* element = Document()->NewElement(name.c_str());
    // The library refuses a child that comes from a different document than the parent; the new
    // element then stays unlinked.
    if (parent != nullptr) parent->InsertEndChild(element);
    return element;
}

TiXmlElement* KvTinyXMLWriter::SetElement(const KvString& name, const KvString& text,
                                          TiXmlElement* parent)
{
    XMLElement* element = SetElement(name, parent);
    element->InsertEndChild(Document()->NewText(text.c_str()));
    return element;
}

void KvTinyXMLWriter::SetAttribute(const KvString& name, const KvString& value,
                                   TiXmlElement* element)
{
    if (element != nullptr) element->SetAttribute(name.c_str(), value.c_str());
}

TiXmlElement* KvTinyXMLWriter::GetRoot()
{
    return fDocument != nullptr ? fDocument->FirstChildElement() : nullptr;
}

TiXmlElement* KvTinyXMLWriter::GetElement(TiXmlElement* start, const KvString& name, bool next)
{
    if (start == nullptr) start = GetRoot();
    if (start == nullptr) return nullptr;
    // The name plays no part in this case: the next sibling element is returned whatever it is
    // called.
    if (next) return start->NextSiblingElement();
    return start->FirstChildElement(name.c_str());
}

TiXmlElement* KvTinyXMLWriter::GetElement(TiXmlElement* element)
{
    return element != nullptr ? element->FirstChildElement() : nullptr;
}

int KvTinyXMLWriter::GetElementSiblings(TiXmlElement* first, KvArray<TiXmlElement*>& siblings)
{
    int n = 0;
    for (XMLElement* e = first; e != nullptr; e = e->NextSiblingElement())
    {
        // The array grows when it is too short but is not cut down. Three siblings put into an
        // array of five leave slots 3 and 4 as they were, so callers must go by the returned
        // number.
        if (siblings.GetCount() <= n) siblings.ReSize(n + 1);
        siblings[n++] = e;
    }
    return n;
}

KvString KvTinyXMLWriter::GetAttributeName(TiXmlElement* element, const KvString& name) const
{
    if (element == nullptr) return KvString();
    // Attribute gives null for a missing name, which becomes "" here; callers cannot tell that
    // from an attribute with an empty value.
    const char* value = element->Attribute(name.c_str());
    return value != nullptr ? KvString(value) : KvString();
}

KvString KvTinyXMLWriter::GetElementName(TiXmlElement* element) const
{
    if (element == nullptr || element->Name() == nullptr) return KvString();
    return KvString(element->Name());
}

KvString KvTinyXMLWriter::GetElementText(TiXmlElement* element) const
{
    if (element == nullptr || element->GetText() == nullptr) return KvString();
    // GetText sees only text at the start of the element; text that follows a child element is not
    // returned.
    return KvString(element->GetText());
}

void KvTinyXMLWriter::LoadString(const KvString& text)
{
    // Emptied before anything can fail, so refused text does not leave the path of an earlier file
    // behind.
    fPath = KvString();
    XMLDocument* doc = Document();
    // The parser clears the document first and drops what it read on a fault.
    KvString fault;
    if (TooManyAttributes(std::string_view(text.c_str(), static_cast<size_t>(text.length())),
                          kKvMaxXMLAttributes))
        fault =
            KvString::printf("XML: an element has more than %d attributes", kKvMaxXMLAttributes);
    else if (doc->Parse(text.c_str(), static_cast<size_t>(text.length())) != tinyxml2::XML_SUCCESS)
    {
        fault = KvString("XML: ") + doc->ErrorStr();
    }
    else
    {
        // The parser also takes text beside the elements and several top elements;
        // neither is a document, and neither prints back as what was read.
        int elements = 0;
        // Inside this block the name hides the parameter and means the flag.
        bool text = false;
        for (const tinyxml2::XMLNode* node = doc->FirstChild(); node != nullptr;
             node = node->NextSibling())
        {
            if (node->ToElement() != nullptr) ++elements;
            if (node->ToText() != nullptr) text = true;
        }
        if (text)
            fault = "XML: text outside the root element";
        else if (elements != 1)
            fault = elements == 0 ? "XML: no root element" : "XML: more than one root element";
    }
    if (!fault.isEmpty())
    {
        // Clear also resets the parser's error state, which is why the message was put into fault
        // beforehand. A tree that parsed but failed the top-level check is dropped here too.
        doc->Clear();
        throw KvError(19, fault.c_str(), __FILE__, __LINE__);
    }
}

void KvTinyXMLWriter::LoadFile(KvString path)
{
    KvString text;
    {
        // The inner block ends the file object's life before parsing starts. An error while
        // reading leaves the loaded document and its path untouched, since LoadString has not run
        // yet.
        KvFile file(KvFileSpec(path), kKvAccessRead);
        text = file.ReadKvString(0);
        file.Close();
    }
    LoadString(text.adjustLineFeed("\n"));
    // Has to follow LoadString, which empties the path; when the parse throws, the path stays
    // empty.
    fPath = path;
}

KvString KvTinyXMLWriter::SaveString()
{
    tinyxml2::XMLPrinter printer;
    // Without a document this creates an empty one, so HasDocument() is true afterwards.
    Document()->Print(&printer);
    return KvString(printer.CStr());
}

void KvTinyXMLWriter::SaveFile(KvString path)
{
    KvReplaceFile(KvFileSpec(path), SaveString());
}

void KvTinyXMLWriter::Reset()
{
    // The document object is kept for reuse and only its nodes go, so HasDocument() stays true
    // while all element pointers become invalid.
    if (fDocument != nullptr) fDocument->Clear();
    fRootName = KvString();
    fPath = KvString();
}
