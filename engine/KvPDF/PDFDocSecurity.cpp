// Decryption of documents protected by the standard security handler.
#include "KvPDF/PDFDoc.h"

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvPDF/PDFError.h"
#include "KvPDF/PDFSecurity.h"

#include <string>

void PDFDoc::SetupEncryption()
{
    fEncryptionSetUp = false;
    if (fEncrypt.IsNull()) return;
    // The Encrypt dictionary itself is read before encryption is set up, so it is never
    // decrypted.
    PDFObj encrypt = fEncrypt.GetRawType() == PDFObj::kRef ? fEncrypt.Resolve() : fEncrypt;
    // An Encrypt entry that is not a dictionary cannot be read as "not encrypted": the
    // document's strings and streams would be handed out as ciphertext.
    if (encrypt.GetType() != PDFObj::kDict) encrypt.ThrowTypeCheck(PDFObj::kDict);
    fHandler.Init(encrypt, fID);
    KvString candidate;
    long pos = 0;
    bool first = true;
    for (;;)
    {
        if (!first)
        {
            candidate = fPasswords.ReadString(pos, true, ";,\n\r \t");
            if (candidate.length() == 0) break;
        }
        if (fHandler.AuthenticateUser(candidate))
        {
            fAuthenticated = true;
            fFileKey = fHandler.CalcEncryptionKey(candidate);
            fAcceptedPassword = candidate;
            break;
        }
        first = false;
    }
    fEncryptionSetUp = true;
    fWriteEncryption = true;
}

KvFilter* PDFDoc::CreateDecryptionFilterForObject(int objectNumber, int generation, bool forStream, bool decode)
{
    if (!fEncryptionSetUp) return nullptr;
    // Without an accepted password strings fail where they are met (DecryptObject); the
    // data of a stream that needs decrypting fails here rather than reading as ciphertext.
    if (!fAuthenticated && !(forStream && decode)) return nullptr;
    // The Encrypt dictionary's own object is never decrypted; a direct dictionary has no
    // number and excludes nothing.
    if (fEncrypt.GetRawType() == PDFObj::kRef && fEncrypt.GetObjectNumber() == objectNumber) return nullptr;

    const PDFObj& encrypt = fHandler.fEncrypt;
    KvString method = "V2";
    bool aes = false;
    if (fHandler.fV == 4)
    {
        const char* filterName = encrypt.DictGetName(PDFName(forStream ? kPDFName_StmF : kPDFName_StrF),
                                                     PDFName(kPDFName_Identity));
        if (filterName == PDFName(kPDFName_Identity)) return nullptr;
        const PDFObj cf = encrypt.DictGet(PDFName(kPDFName_CF));
        if (cf.GetType() == PDFObj::kDict)
        {
            const PDFObj filter = cf.DictGet(filterName);
            const char* cfm = filter.GetType() == PDFObj::kDict
                                  ? filter.DictGetName(PDFName(kPDFName_CFM), PDFName(kPDFName_None))
                                  : PDFName(kPDFName_None);
            method = PDFName2String(cfm);
            aes = cfm == PDFName(kPDFName_AESV2);
        }
    }
    if (method != "V2" && method != "AESV2") return nullptr;
    if (!fAuthenticated) ThrowPDF(pdfErrPasswordRequired, "");
    const KvArray<unsigned char> key =
        PDFStandardSecurityHandler::CalcEncryptionKeyForObject(fFileKey, objectNumber, generation, aes);
    if (method == "V2") return new RC4Decode(key);
    if (method == "AESV2")
    {
        if (decode) return new AESDecode(key);
        return new AESEncode(key, KvString());
    }
    return nullptr;
}

void PDFDoc::DecryptObject(PDFObj value, int objectNumber, int generation)
{
    if (!fEncryptionSetUp) return;
    if (value.GetRawType() == PDFObj::kStream &&
        fHandler.fEncrypt.DictGet(PDFName(kPDFName_EncryptMetadata)).IsBoolean(false) &&
        value.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_Metadata)))
        return;
    // A cross-reference stream is never encrypted, neither its data nor its dictionary.
    if (value.GetRawType() == PDFObj::kStream && value.DictGet(PDFName(kPDFName_Type)).IsName(PDFName(kPDFName_XRef)))
        return;
    KvFilter* filter = CreateDecryptionFilterForObject(objectNumber, generation, false, true);
    try
    {
        DecryptObject(value, filter);
    }
    catch (...)
    {
        if (filter != nullptr) filter->Delete();
        throw;
    }
    if (filter != nullptr) filter->Delete();
    if (value.GetRawType() == PDFObj::kStream)
        value.StreamSetDecryptionParams(MakeReference(objectNumber, generation));
}

namespace
{

void DecryptValue(PDFDoc* doc, PDFObj value, KvFilter* filter, bool authenticated, int depth)
{
    if (depth > PDFDoc::kMaxNesting) ThrowPDF(pdfErrSyntax, "Objects nested too deeply");
    switch (value.GetRawType())
    {
    case PDFObj::kString:
    {
        if (!authenticated) ThrowPDF(pdfErrPasswordRequired, "");
        if (filter == nullptr) return;
        const KvArray<char> bytes = value.StringGet();
        KvBuffer* in = new KvBuffer(bytes.GetData(), static_cast<unsigned long>(bytes.GetCount()));
        // The cipher text's length bounds the plain text's: its room is taken once, and
        // every byte decrypted is charged to the document.
        std::string plain;
        plain.reserve(static_cast<size_t>(bytes.GetCount()));
        try
        {
            filter->Attach(in, true);
            char block[4096];
            for (;;)
            {
                unsigned long got = 0;
                filter->Read(block, sizeof block, &got);
                if (got == 0) break;
                if (doc != nullptr) doc->Charge(PDFBudget::kBytes, static_cast<long long>(got));
                plain.append(block, got);
            }
        }
        catch (...)
        {
            filter->Detach();
            throw;
        }
        filter->Detach();
        value.StringSet(KvArray<char>(plain.data(), static_cast<int>(plain.size())));
        return;
    }
    case PDFObj::kDict:
        for (int i = 0; value.DictIndexIsValid(i); ++i)
            DecryptValue(doc, value.DictGetValue(i), filter, authenticated, depth + 1);
        return;
    case PDFObj::kArray:
        for (int i = 0; i < value.ArrayGetLength(); ++i)
            DecryptValue(doc, value.ArrayGet(i), filter, authenticated, depth + 1);
        return;
    default: return;
    }
}

} // namespace

void PDFDoc::DecryptObject(PDFObj value, KvFilter* filter)
{
    DecryptValue(this, value, filter, fAuthenticated, 0);
}
