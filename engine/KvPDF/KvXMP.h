// The XMP metadata of a PDF document as an XML document.
#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvSmartPtr.h"

class KvTinyXMLWriter;

class KvXMP : public KvObject
{
public:
    KvXMP();
    ~KvXMP() override;
    KvXMP(const KvXMP&) = delete;
    KvXMP& operator=(const KvXMP&) = delete;

    KvTinyXMLWriter* GetDocument() const { return fDocument.Get(); }
    // Keeps the document with the adopt rule of KvSmartPtr::Set.
    void SetDocument(KvTinyXMLWriter* document, bool adopt);

private:
    KvSmartPtr<KvTinyXMLWriter> fDocument;
};
