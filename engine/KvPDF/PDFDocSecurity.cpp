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
    ResolveCryptFilter(false);
    ResolveCryptFilter(true);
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

void PDFDoc::DecryptScannedObjects()
{
    // The scan keeps every object as it reads it, before any trailer says the document is
    // encrypted: its strings and streams are decrypted here, never handed out as cipher text.
    SetupEncryption();
    if (!fEncryptionSetUp) return;
    const int encryptNumber = fEncrypt.GetRawType() == PDFObj::kRef ? fEncrypt.GetObjectNumber() : 0;
    for (int n : EntryNumbers())
    {
        if (n == encryptNumber) continue;
        const IndirectObject& e = GetEntry(n);
        if ((e.flags & IndirectObject::kLoaded) == 0) continue;
        DecryptObject(e.object, n, e.generation);
    }
}

void PDFDoc::ResolveCryptFilter(bool forStream)
{
    const int slot = forStream ? 1 : 0;
    fCryptMethod[slot] = kCryptRC4;
    fCryptError[slot] = nullptr;
    if (fHandler.fV != 4) return;
    try
    {
        const PDFObj& encrypt = fHandler.fEncrypt;
        const char* filterName = encrypt.DictGetName(PDFName(forStream ? kPDFName_StmF : kPDFName_StrF),
                                                     PDFName(kPDFName_Identity));
        if (filterName == PDFName(kPDFName_Identity))
        {
            fCryptMethod[slot] = kCryptNone;
            return;
        }
        const PDFObj cf = encrypt.DictGet(PDFName(kPDFName_CF));
        if (cf.GetType() != PDFObj::kDict) return;
        // The names the file chose are compared here once, not for every object read: the
        // look-up compares the filter's name with a key per halving of the CF dictionary.
        const long long filterBytes = static_cast<long long>(PDFNameLength(filterName)) + 1;
        long long halvings = 1;
        for (int n = cf.DictGetLength(); n > 1; n /= 2) ++halvings;
        Charge(PDFBudget::kBytes, filterBytes * halvings);
        const PDFObj filter = cf.DictGet(filterName);
        const char* cfm = filter.GetType() == PDFObj::kDict
                              ? filter.DictGetName(PDFName(kPDFName_CFM), PDFName(kPDFName_None))
                              : PDFName(kPDFName_None);
        Charge(PDFBudget::kBytes, static_cast<long long>(PDFNameLength(cfm)) + 1);
        fCryptMethod[slot] = cfm == PDFName(kPDFName_V2)      ? kCryptRC4
                             : cfm == PDFName(kPDFName_AESV2) ? kCryptAES
                                                              : kCryptNone;
    }
    catch (const KvError&)
    {
        // A malformed entry fails the objects that need the filter, as before.
        fCryptError[slot] = std::current_exception();
    }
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

    const int slot = forStream ? 1 : 0;
    if (fCryptError[slot]) std::rethrow_exception(fCryptError[slot]);
    const eCryptMethod method = fCryptMethod[slot];
    if (method == kCryptNone) return nullptr;
    if (!fAuthenticated) ThrowPDF(pdfErrPasswordRequired, "");
    const bool aes = method == kCryptAES;
    const KvArray<unsigned char> key =
        PDFStandardSecurityHandler::CalcEncryptionKeyForObject(fFileKey, objectNumber, generation, aes);
    if (!aes) return new RC4Decode(key);
    if (decode) return new AESDecode(key);
    return new AESEncode(key, KvString());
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
