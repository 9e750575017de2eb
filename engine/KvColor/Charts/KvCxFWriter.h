// Writing colour exchange documents (CxF3, XML) from a chart's matrices and info data
// base: one object per patch, the measurement conditions made from the chart's CGATS-style
// measurement keywords, and the custom resources (spot-ink characterisations, the
// reference profile, resources kept from a document read before).
#pragma once

#include "KvColor/Charts/KvCxFReader.h"

class KvCxFWriter : public KvCxFBase
{
public:
    // Copies both, orders the matrices (Sort) and prepares the measurement conditions.
    KvCxFWriter(const KvArray<KvMatrix>& matrices, const KvDataBase& info);
    KvCxFWriter(const KvCxFWriter&) = delete;
    KvCxFWriter& operator=(const KvCxFWriter&) = delete;
    ~KvCxFWriter() override;

    // Each builds the document anew: a second call gives the same document again.
    KvTinyXMLWriter Save();
    // The same into the caller's document (one copy of the document fewer).
    void SaveTo(KvTinyXMLWriter& document);
    // Replaces the file; the old file stays when the write fails.
    void SaveFile(const KvFileSpec& fileSpec);

    // One pass: a device matrix followed by a CIE-class matrix changes places with it.
    void Sort();
    // The measurement conditions ".CxF/ColorSpec/Current" of the info copy, filled from
    // the keywords "WEIGHTING_FUNCTION", "MEASUREMENT_GEOMETRY", "MEASUREMENT_SOURCE",
    // "POLARIZATION" and "FILTER"; entries the keywords do not set stay.
    void ReadColorSpec();
    void DoWrite();
    void WriteFileInfo(TiXmlElement* root);
    void WriteObjects(TiXmlElement* resources);
    void WriteColorValue(TiXmlElement* object, const KvMatrix& matrix, long patch);
    void WriteColorSpec(TiXmlElement* resources);
    void WriteCustomResources(TiXmlElement* root);
    void IterateCustomResources(const KvDataBase* db, TiXmlElement* element);

    const KvArray<KvMatrix>& GetMatrices() const { return fMatrices; }
    const KvDataBase& GetInfo() const { return fInfo; }

private:
    // The Name and Id attributes of object p.
    void ObjectNameAndId(long patch, KvString& name, KvString& id) const;
    // The Ids of the objects, made unique: a repeated Id gets "_2", "_3" ... so that the
    // document's objects (and the spot-ink references to them) can be told apart.
    void MakeObjectIds();
    KvString ObjectId(long patch) const;
    // An element whose name comes from the info data base: none (and a note on debug
    // channel 0) when the name is no XML name.
    TiXmlElement* DataElement(const KvString& name, const KvString& text, TiXmlElement* parent);
    void DataAttribute(const KvString& name, const KvString& value, TiXmlElement* element);

    KvTinyXMLWriter fDocument;
    KvArray<KvMatrix> fMatrices;
    KvDataBase fInfo;
    KvDataBase* fColorSpec;
    KvArray<KvString> fObjectIds;
};

// The largest width of the matrices; 0 for none.
int GetMaxWidth(const KvArray<KvMatrix>& matrices);

// An XML-friendly Id made from a text: the 29 characters : ; , + / \ & % $ @ ! ? " ' #
// * ( ) { } [ ] < > = ^ ´ ` | become "_", and "C" goes in front of a leading digit,
// hyphen or full stop. Blanks stay.
KvString KvCxFMakeNCName(const KvString& text);

// Whether the text may be written as the name of an element or attribute: a local name,
// or a prefix, a colon and a local name, each made of letters, digits, "_", "-", "." and
// non-ASCII characters and not beginning with a digit, "-" or ".". So no text can add
// markup, and no internal name (".CxF...") becomes an element.
bool KvIsXMLName(const KvString& name);

// The text of the engine's default creator of CxF documents (setting "CxFCreator").
extern const char* const kKvCxFDefaultCreator;
