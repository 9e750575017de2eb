#pragma once

#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"

template <class T> class KvArray;

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// The most attributes one element of a document read by LoadString may have. The XML
// library checks every new attribute against all of the element's earlier ones, so an
// element of tens of thousands of attributes takes seconds; no real file comes near this.
constexpr int kKvMaxXMLAttributes = 256;

// Elements are handed out as pointers owned by the document; they stay valid until the
// document is reset or destroyed. Callers only pass them back to the wrapper.
using TiXmlElement = tinyxml2::XMLElement;

// The engine's handle on one XML document: declaration, root, child elements with or
// without text, attributes, navigation by element name, and loading and saving as text
// or file. Names and texts are UTF-8.
class KvTinyXMLWriter : public KvObject
{
public:
    KvTinyXMLWriter();
    // A deep copy of the document only when the source has one and was loaded from a
    // file; names and path are not copied.
    KvTinyXMLWriter(const KvTinyXMLWriter& other);
    // The document becomes a deep copy of the other's (none when it has none); names
    // and path stay.
    KvTinyXMLWriter& operator=(const KvTinyXMLWriter& other);
    ~KvTinyXMLWriter() override;

    // True once a document exists.
    bool HasDocument() const { return fDocument != nullptr; }

    void SetDeclaration(const KvString& version, const KvString& encoding,
                        const KvString& standalone);
    // Remembers the name and appends a new element of that name at the document level.
    TiXmlElement* SetRoot(const KvString& name);
    // A new element appended as the last child of parent; unlinked for a null parent.
    TiXmlElement* SetElement(const KvString& name, TiXmlElement* parent);
    // The same with a text child holding the text.
    TiXmlElement* SetElement(const KvString& name, const KvString& text, TiXmlElement* parent);
    // Nothing for a null element.
    void SetAttribute(const KvString& name, const KvString& value, TiXmlElement* element);

    // The document's first child element, or null.
    TiXmlElement* GetRoot();
    // A null start stands for the root. With next: the start's next sibling element;
    // without: the start's first child element of that name. Null when none.
    TiXmlElement* GetElement(TiXmlElement* start, const KvString& name, bool next);
    // The first child element; null for a null element.
    TiXmlElement* GetElement(TiXmlElement* element);
    // first and every following sibling element, from index 0; their number.
    int GetElementSiblings(TiXmlElement* first, KvArray<TiXmlElement*>& siblings);
    // The attribute's value, or "" when missing.
    KvString GetAttributeName(TiXmlElement* element, const KvString& name) const;
    // The element's name and its text ("" for a null element or no text).
    KvString GetElementName(TiXmlElement* element) const;
    KvString GetElementText(TiXmlElement* element) const;

    // Parses the text into the document (the path is cleared). Malformed text, text
    // beside the root element and a document without exactly one root element are
    // error 19 (FormatErr) with the parser's message, and leave the document empty. So
    // is an element of more than kKvMaxXMLAttributes attributes, found by a scan of the
    // text before the parser sees it.
    void LoadString(const KvString& text);
    // Reads the file, turns every line end into LF, parses it and remembers the path.
    void LoadFile(KvString path);
    // The document as text, indented by the XML library's printer.
    KvString SaveString();
    // Replaces the file with SaveString(), without byte-order mark; the old file stays
    // when the write fails.
    void SaveFile(KvString path);
    // Clears the document and empties the names and the path.
    void Reset();

    const KvString& GetRootName() const { return fRootName; }
    const KvString& GetPath() const { return fPath; }

private:
    tinyxml2::XMLDocument* Document();

    KvString fRootName;
    KvString fPath;
    tinyxml2::XMLDocument* fDocument;
};
