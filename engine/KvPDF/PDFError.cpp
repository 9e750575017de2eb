/*
 * Turns PDF error numbers into one engine exception with a readable text, and tests whether the
 * reader's filter modules can be created. Both ThrowPDF overloads end in the same throw, and the
 * module check tries one object for each name.
 */
#include "KvPDF/PDFError.h"

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvTools/KvModuleMgr.h"

#include <cstdio>

namespace
{
constexpr unsigned long kPDFErrorCode = 62;
}

void ThrowPDF(int pdfError, const char* text, const char* sourceFile, int line)
{
    // Declared outside the block below because message may point into it until the throw.
    char number[48];
    const char* message = text;
    if (message == nullptr || *message == '\0')
    {
        if (pdfError == pdfErrPasswordRequired)
            message = "A password is required for this PDF file.";
        else
        {
            std::snprintf(number, sizeof number, "PDF error %d", pdfError);
            message = number;
        }
    }
    throw KvError(kPDFErrorCode, message, sourceFile, line, KvError::kNoBackTrace);
}

void ThrowPDF(int pdfError, const KvString& text, const char* sourceFile, int line)
{
    ThrowPDF(pdfError, text.c_str(), sourceFile, line);
}

bool CheckModule(const KvString& name)
{
    KvModuleMgr* registry = KvModuleMgr::Instance();
    if (registry == nullptr || registry->FindEntry(name) == -1) return false;
    void* object = nullptr;
    try
    {
        object = registry->CreateObj(name);
    }
    catch (const KvError&)
    {
        // A module that is registered but cannot be built counts as missing.
        return false;
    }
    if (object == nullptr) return false;
    // Modules of the PDF reader are engine objects (stream filters).
    KvObject* engineObject = static_cast<KvObject*>(object);
    // The result is saved before the release, so the test object is freed whether or not the cast
    // works.
    const bool casts = engineObject->Cast(name.c_str()) != nullptr;
    engineObject->Delete();
    return casts;
}

bool PDFCheckModules()
{
    static const char* const names[] = {"FlateDecode", "FlateEncode",     "LZWDecode",
                                        "DCTDecode",   "DCTEncode",       "PredictorDecode",
                                        "JPXDecode",   "JPXEncode"};
    for (const char* name : names)
        if (!CheckModule(KvString(name))) return false;
    return true;
}
