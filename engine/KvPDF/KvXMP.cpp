/*
 * Passes an XML document and its adopt flag to a smart pointer.
 */
#include "KvPDF/KvXMP.h"

#include "KvIO/KvTinyXMLWriter.h"

KvXMP::KvXMP() = default;
KvXMP::~KvXMP() = default;

void KvXMP::SetDocument(KvTinyXMLWriter* document, bool adopt)
{
    fDocument.Set(document, adopt);
}
