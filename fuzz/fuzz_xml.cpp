// Reads arbitrary bytes as an XML document. Malformed text may fail with a KvError;
// anything else (a crash, a hang, a leak, another exception) is a fault. A document
// that was read is walked through the wrapper, and its printed text must read back
// and settle after one more round.

#include <cstddef>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvIO/KvTinyXMLWriter.h"

#include "FuzzSupport.h"

namespace
{

// Visits every element below start (names, texts, an attribute) without recursing.
void Walk(KvTinyXMLWriter& xml, TiXmlElement* start)
{
    KvArray<TiXmlElement*> pending;
    pending.AddBack(start);
    while (pending.GetCount() > 0)
    {
        TiXmlElement* element = pending.Back();
        pending.RmvBack();
        xml.GetElementName(element);
        xml.GetElementText(element);
        xml.GetAttributeName(element, "id");
        KvArray<TiXmlElement*> children;
        const int n = xml.GetElementSiblings(xml.GetElement(element), children);
        for (int i = 0; i < n; ++i)
            pending.AddBack(children[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    KvTinyXMLWriter xml;
    try
    {
        xml.LoadString(text);
    }
    catch (const KvError&)
    {
        Check(xml.GetRoot() == nullptr, "a malformed document kept elements");
        return 0;
    }
    if (xml.GetRoot() != nullptr) Walk(xml, xml.GetRoot());
    const KvString written = xml.SaveString();
    KvTinyXMLWriter back;
    try
    {
        back.LoadString(written);
    }
    catch (const KvError&)
    {
        Fault("printed text does not read back");
    }
    // The first print may still change (an element with an empty text child prints
    // as a pair of tags, and reads back without the child); from then on it is fixed.
    const KvString again = back.SaveString();
    KvTinyXMLWriter third;
    try
    {
        third.LoadString(again);
    }
    catch (const KvError&)
    {
        Fault("reprinted text does not read back");
    }
    Check(third.SaveString() == again, "printed text keeps changing when read and printed");
    return 0;
}
