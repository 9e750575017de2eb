/*
 * Derives the keys of PDF's standard encryption from a password, checks the user password, and
 * encrypts or decrypts stream data as filters. PDFStandardSecurityHandler needs Init first;
 * CalcEncryptionKey then hashes the password with the dictionary's entries into the file key, from
 * which both the U values for AuthenticateUser and the separate key for each object are made.
 * RC4Decode runs the same cipher for reading and writing. AESDecode and AESEncode do CBC chaining
 * through fPrevious and set up their key and IV at the first transfer after Attach, so a stream
 * must be attached before any data moves.
 */
#include "KvPDF/PDFSecurity.h"

#include "KvCore/KvError.h"
#include "KvPDF/PDFDoc.h"
#include "KvPDF/PDFNames.h"
#include "Platform/KvAESBlock.h"

#include <md5.h>

#include <cstring>

namespace
{

// Serves in three places: filling up short passwords, as the text encrypted in CalcUValueRev2 and
// as the start of the hash in CalcUValueRev3. Changing a byte would make the keys and U values
// disagree with existing files.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The password's first 32 bytes, padded with the padding string.
void PadPassword(const KvString& password, unsigned char out[32])
{
    const long length = password.length();
    const int n = length < 32 ? static_cast<int>(length) : 32;
    if (n > 0) std::memcpy(out, password.c_str(), static_cast<size_t>(n));
    // A 10-byte password is followed by the first 22 padding bytes, an empty one gives the padding
    // string itself, and one of 32 bytes or more gets none.
    std::memcpy(out + n, kPadding, static_cast<size_t>(32 - n));
}

// The bytes of the first string of the ID array, at most 1024.
KvArray<char> FirstID(const PDFObj& id)
{
    // A missing or malformed ID gives an empty array, which the callers leave out of their hash
    // instead of failing.
    if (id.GetType() != PDFObj::kArray || id.ArrayGetLength() < 1) return KvArray<char>();
    const PDFObj first = id.ArrayGet(0);
    if (first.GetType() != PDFObj::kString) return KvArray<char>();
    KvArray<char> bytes = first.StringGet();
    if (bytes.GetCount() > 1024) bytes.ReSize(1024);
    return bytes;
}

// A key name as the dictionary's document interned it.
char* KeyOf(const PDFObj& dict, const char* text)
{
    PDFDoc* doc = dict.GetDoc(false);
    return doc != nullptr ? doc->String2Name(text) : PDFString2Name(text, nullptr);
}

int KeyBytes(int lengthBits)
{
    // Key lengths of the standard handler: 40 to 128 bits in steps of 8.
    int n = lengthBits / 8;
    // The limits also catch odd entries: 0 gives 5 bytes and 256 gives 16. No key may exceed 16
    // bytes, since it is cut from a 16-byte MD5 digest and CalcUValueRev3 copies it into a 16-byte
    // array.
    if (n < 5) n = 5;
    if (n > 16) n = 16;
    return n;
}

} // namespace

void PDFStandardSecurityHandler::Init(const PDFObj& encrypt, const PDFObj& id)
{
    fEncrypt = encrypt;
    fID = id;
    // Reads a number from the dictionary. A missing entry, one of another type, or an encrypt
    // object that is no dictionary gives the default.
    auto intOf = [&](const char* key, int dflt) {
        const PDFObj v = encrypt.GetType() == PDFObj::kDict ? encrypt.DictGet(KeyOf(encrypt, key)) : PDFObj();
        const int kind = v.GetType();
        return kind == PDFObj::kInt || kind == PDFObj::kReal ? v.GetInt() : dflt;
    };
    fR = intOf("R", 2);
    fLength = intOf("Length", 40);
    fV = intOf("V", 0);
}

// The order of the hash input is fixed: padded password, O, P, first ID string, then the metadata
// marker. Any other order gives a different key, and the file could not be opened.
KvArray<unsigned char> PDFStandardSecurityHandler::CalcEncryptionKey(const KvString& password) const
{
    unsigned char padded[32];
    PadPassword(password, padded);
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, padded, 32);
    const PDFObj o = fEncrypt.DictGet(KeyOf(fEncrypt, "O"));
    if (o.GetType() == PDFObj::kString)
    {
        KvArray<char> bytes = o.StringGet();
        const int n = bytes.GetCount() < 32 ? bytes.GetCount() : 32;
        if (n > 0) MD5Update(&md5, reinterpret_cast<const unsigned char*>(bytes.GetData()), static_cast<size_t>(n));
    }
    const PDFObj pValue = fEncrypt.DictGet(KeyOf(fEncrypt, "P"));
    const unsigned int p = pValue.GetType() == PDFObj::kInt || pValue.GetType() == PDFObj::kReal
                               ? static_cast<unsigned int>(pValue.GetInt())
                               : 0u;
    // P is hashed as 32 bits, low byte first, whatever the machine's byte order. A value of -44 is
    // FFFFFFD4 and goes in as D4 FF FF FF.
    const unsigned char pBytes[4] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                     static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 24)};
    MD5Update(&md5, pBytes, 4);
    const KvArray<char> id = FirstID(fID);
    if (id.GetCount() > 0)
        MD5Update(&md5, reinterpret_cast<const unsigned char*>(id.GetData()), static_cast<size_t>(id.GetCount()));
    // Four FF bytes are added when the dictionary says that metadata is left unencrypted, so that
    // setting changes the file key.
    if (fR >= 3 && fEncrypt.DictGet(PDFName(kPDFName_EncryptMetadata)).IsBoolean(false))
    {
        const unsigned char ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        MD5Update(&md5, ff, 4);
    }
    unsigned char digest[16];
    MD5Final(digest, &md5);
    // Revision 2 uses 5 bytes whatever Length says; fLength counts from revision 3 on.
    int n = 5;
    if (fR >= 3)
    {
        n = KeyBytes(fLength);
        // Each of the 50 rounds hashes just the first n bytes of the previous digest, so the key
        // length affects the result and not merely where it is cut.
        for (int i = 0; i < 50; ++i)
        {
            MD5_CTX again;
            MD5Init(&again);
            MD5Update(&again, digest, static_cast<size_t>(n));
            MD5Final(digest, &again);
        }
    }
    return KvArray<unsigned char>(digest, n);
}

// For revision 2 the U value is the padding string encrypted with the file key, all 32 bytes of
// it.
KvArray<unsigned char> PDFStandardSecurityHandler::CalcUValueRev2(const KvString& password) const
{
    const KvArray<unsigned char> key = CalcEncryptionKey(password);
    unsigned char u[32];
    RC4Encoder rc4;
    rc4.Init(key.GetData(), key.GetCount());
    rc4.Encode(kPadding, 32, u);
    return KvArray<unsigned char>(u, 32);
}

// From revision 3 on, the U value is a hash of the padding string and the ID, encrypted 20 times
// over. Just the first 16 bytes carry information.
KvArray<unsigned char> PDFStandardSecurityHandler::CalcUValueRev3(const KvString& password) const
{
    const KvArray<unsigned char> key = CalcEncryptionKey(password);
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, kPadding, 32);
    const KvArray<char> id = FirstID(fID);
    if (id.GetCount() > 0)
        MD5Update(&md5, reinterpret_cast<const unsigned char*>(id.GetData()), static_cast<size_t>(id.GetCount()));
    unsigned char u[32];
    MD5Final(u, &md5);
    for (int i = 0; i < 20; ++i)
    {
        unsigned char k[16];
        // Pass 0 uses the file key itself, and later passes XOR each byte with the pass number. A
        // key byte 3A becomes 3B in pass 1 and 29 in pass 19.
        for (int b = 0; b < key.GetCount(); ++b)
            k[b] = static_cast<unsigned char>(key[b] ^ i);
        RC4Encoder rc4;
        rc4.Init(k, key.GetCount());
        rc4.Encode(u, 16, u);
    }
    // Filler to bring the value to 32 bytes. AuthenticateUser doesn't look at it.
    std::memset(u + 16, 0x78, 16);
    return KvArray<unsigned char>(u, 32);
}

bool PDFStandardSecurityHandler::AuthenticateUser(const KvString& password) const
{
    // V is 0 when the dictionary has no such entry, so an encryption dictionary without V is
    // refused here, before any key is computed.
    if (fV == 0 || fV == 3) return false;
    const KvArray<unsigned char> u = fR < 3 ? CalcUValueRev2(password) : CalcUValueRev3(password);
    const PDFObj stored = fEncrypt.DictGet(KeyOf(fEncrypt, "U"));
    if (stored.GetType() != PDFObj::kString) return false;
    const KvArray<char> bytes = stored.StringGet();
    if (bytes.GetCount() < 16 || u.GetCount() < 16) return false;
    // Compares 16 bytes, because the second half of a revision 3 value is filler that may differ
    // from one writer to another. The length test above keeps the comparison inside both arrays.
    return std::memcmp(bytes.GetData(), u.GetData(), 16) == 0;
}

// Mixes the file key with the object's number and generation, so that equal contents in two
// objects don't encrypt alike.
KvArray<unsigned char> PDFStandardSecurityHandler::CalcEncryptionKeyForObject(const KvArray<unsigned char>& fileKey,
                                                                              int objectNumber, int generation, bool aes)
{
    MD5_CTX md5;
    MD5Init(&md5);
    if (fileKey.GetCount() > 0) MD5Update(&md5, fileKey.GetData(), static_cast<size_t>(fileKey.GetCount()));
    // Three bytes of the object number and two of the generation, low byte first: object 258,
    // generation 0 gives 02 01 00 00 00. The last four bytes are a fixed salt, hashed for AES
    // alone.
    const unsigned char extra[9] = {static_cast<unsigned char>(objectNumber),
                                    static_cast<unsigned char>(objectNumber >> 8),
                                    static_cast<unsigned char>(objectNumber >> 16),
                                    static_cast<unsigned char>(generation),
                                    static_cast<unsigned char>(generation >> 8),
                                    's', 'A', 'l', 'T'};
    MD5Update(&md5, extra, aes ? 9 : 5);
    unsigned char digest[16];
    MD5Final(digest, &md5);
    const int m = fileKey.GetCount() + (aes ? 9 : 5);
    // The key grows with the file key up to the digest's size: for RC4, a 5-byte file key gives 10
    // bytes and a 16-byte one gives 16.
    return KvArray<unsigned char>(digest, m < 16 ? m : 16);
}

// ---- RC4 -------------------------------------------------------------------------------------

void RC4Encoder::Init(const unsigned char* key, int length)
{
    for (int i = 0; i < 256; ++i)
        fState[i] = static_cast<unsigned char>(i);
    fI = fJ = 0;
    if (key == nullptr || length <= 0) return;
    int j = 0;
    for (int i = 0; i < 256; ++i)
    {
        // The key is repeated as often as needed to cover the 256 steps, so a 5-byte key is used
        // again from its start at step 5.
        j = (j + fState[i] + key[i % length]) & 0xFF;
        const unsigned char t = fState[i];
        fState[i] = fState[j];
        fState[j] = t;
    }
}

// fState, fI and fJ carry over between calls, so encoding 1024 bytes and then 10 gives the same as
// 1034 at once. The XOR makes the same call encrypt and decrypt, as long as both sides start from
// a fresh Init.
void RC4Encoder::Encode(const unsigned char* in, int length, unsigned char* out)
{
    for (int n = 0; n < length; ++n)
    {
        fI = (fI + 1) & 0xFF;
        fJ = (fJ + fState[fI]) & 0xFF;
        const unsigned char t = fState[fI];
        fState[fI] = fState[fJ];
        fState[fJ] = t;
        out[n] = static_cast<unsigned char>(in[n] ^ fState[(fState[fI] + fState[fJ]) & 0xFF]);
    }
}

RC4Decode::RC4Decode(const KvArray<unsigned char>& key) : fKey(key)
{
    fCipher.Init(fKey.GetData(), fKey.GetCount());
}

void RC4Decode::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    // Data from an earlier stream has moved the cipher on. The new stream starts at the beginning
    // of the key stream, so the state has to be built again.
    fCipher.Init(fKey.GetData(), fKey.GetCount());
}

void RC4Decode::Read(void* dst, unsigned long count, unsigned long* got)
{
    unsigned long n = 0;
    // The encrypted bytes are read straight into the caller's memory and decoded there, with no
    // buffer in between.
    Attached(__FILE__, __LINE__)->Read(dst, count, &n);
    if (n > count) n = count;
    unsigned char* p = static_cast<unsigned char*>(dst);
    for (unsigned long done = 0; done < n;)
    {
        // Encode takes an int length while count is an unsigned long, so the data goes through in
        // pieces of up to 1024 bytes. The cipher state runs on across them.
        const int piece = n - done > 1024 ? 1024 : static_cast<int>(n - done);
        fCipher.Encode(p + done, piece, p + done);
        done += static_cast<unsigned long>(piece);
    }
    if (got != nullptr) *got = n;
}

void RC4Decode::Write(const void* src, unsigned long count, unsigned long* written)
{
    KvStream* out = Attached(__FILE__, __LINE__);
    const unsigned char* p = static_cast<const unsigned char*>(src);
    unsigned char buffer[1024];
    unsigned long done = 0;
    while (done < count)
    {
        const int piece = count - done > 1024 ? 1024 : static_cast<int>(count - done);
        // The source is const and belongs to the caller, so the result goes to a local buffer and
        // not back into src.
        fCipher.Encode(p + done, piece, buffer);
        unsigned long w = 0;
        out->Write(buffer, static_cast<unsigned long>(piece), &w);
        // Counts what the next stream took, at most the piece itself. A short write ends the loop,
        // and the caller learns the smaller total.
        done += w < static_cast<unsigned long>(piece) ? w : static_cast<unsigned long>(piece);
        if (w < static_cast<unsigned long>(piece)) break;
    }
    if (written != nullptr) *written = done;
}

// ---- AES ---------------------------------------------------------------------------------------

AESDecode::AESDecode(const KvArray<unsigned char>& key) : fKey(key) {}

AESDecode::~AESDecode()
{
    delete fContext;
}

// Clearing fStarted makes the next Read take a new IV from the new stream. Decrypted bytes left
// over from the old stream are dropped.
void AESDecode::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    fStarted = false;
    fEnded = false;
    fHaveNext = false;
    fReadIndex = fEndIndex = 0;
}

// Decrypts one block ahead into fNext. False means that fewer than 16 bytes were left; such a
// partial block is discarded.
bool AESDecode::DecryptNext()
{
    unsigned char cipher[16];
    unsigned long got = 0;
    unsigned long total = 0;
    // A stream may deliver fewer bytes than asked for, so reading goes on until the block is full
    // or nothing more comes.
    while (total < 16)
    {
        fStream->Read(cipher + total, 16 - total, &got);
        if (got == 0) break;
        total += got;
    }
    if (total < 16) return false;
    aes_decrypt(cipher, fNext, fContext);
    // CBC: the decrypted block is XORed with the cipher block before it, or with the IV for the
    // first one. fPrevious may take the new cipher block only after this.
    for (int i = 0; i < 16; ++i)
        fNext[i] ^= fPrevious[i];
    std::memcpy(fPrevious, cipher, 16);
    return true;
}

// Delivers plain text from fCurrent while fNext holds the block after it. This lookahead is needed
// because the padding sits in the last block, and a block is known to be the last only when no
// other follows.
void AESDecode::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (fStream == nullptr) throw KvError(3, "AES filter without stream", __FILE__, __LINE__);
    if (!fStarted)
    {
        if (fContext == nullptr) fContext = new KvAESContext();
        if (aes_decrypt_key(fKey.GetData(), fKey.GetCount(), fContext) != 0)
            throw KvError(45, "AES key length", __FILE__, __LINE__);
        unsigned long n = 0;
        unsigned long total = 0;
        while (total < 16)
        {
            fStream->Read(fPrevious + total, 16 - total, &n);
            if (n == 0) break;
            total += n;
        }
        if (total < 16) throw KvError(43, "AES data without IV", __FILE__, __LINE__);
        fStarted = true;
        // Fills the lookahead before the loop starts. If the data ends right after the IV,
        // fHaveNext is false and the Read delivers 0 bytes without an error.
        fHaveNext = DecryptNext();
        fReadIndex = fEndIndex = 0;
    }
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned long delivered = 0;
    while (delivered < count)
    {
        if (fReadIndex >= fEndIndex)
        {
            if (fEnded || !fHaveNext) break;
            std::memcpy(fCurrent, fNext, 16);
            fHaveNext = DecryptNext();
            fReadIndex = 0;
            if (fHaveNext)
                fEndIndex = 16;
            else
            {
                // The last block: its final byte tells the padding.
                const int pad = fCurrent[15] < 16 ? fCurrent[15] : 16;
                fEndIndex = 16 - pad;
                fEnded = true;
            }
            // Goes round again because the last block may consist of padding alone. fReadIndex
            // then equals fEndIndex already, and fEnded ends the loop.
            continue;
        }
        const int n = static_cast<int>(count - delivered) < fEndIndex - fReadIndex ? static_cast<int>(count - delivered)
                                                                                    : fEndIndex - fReadIndex;
        std::memcpy(out + delivered, fCurrent + fReadIndex, static_cast<size_t>(n));
        fReadIndex += n;
        delivered += static_cast<unsigned long>(n);
    }
    if (got != nullptr) *got = delivered;
}

// fPrevious holds the IV until Start writes it out, and after that the latest cipher block.
AESEncode::AESEncode(const KvArray<unsigned char>& key, const KvString& iv) : fKey(key)
{
    if (iv.length() == 16)
        std::memcpy(fPrevious, iv.c_str(), 16);
    else
        KvRandomBytes(fPrevious, 16);
}

AESEncode::~AESEncode()
{
    delete fContext;
}

void AESEncode::Attach(KvStream* stream, bool adopt)
{
    KvFilter::Attach(stream, adopt);
    delete fContext;
    fContext = nullptr;
    // Bytes of an unfinished block are dropped here, so End has to run before another stream is
    // attached if they are to be written.
    fPendingCount = 0;
    fStarted = false;
}

// Runs at the first Write or End after Attach, so the IV is written once and ahead of the blocks.
// fStarted is set last: if the key is refused, the next call tries again.
void AESEncode::Start()
{
    KvStream* out = fStream;
    if (out == nullptr) throw KvError(3, "AES filter without stream", __FILE__, __LINE__);
    if (fContext == nullptr) fContext = new KvAESContext();
    if (aes_encrypt_key(fKey.GetData(), fKey.GetCount(), fContext) != 0)
        throw KvError(45, "AES key length", __FILE__, __LINE__);
    out->Write(fPrevious, 16, nullptr);
    fStarted = true;
}

void AESEncode::EncryptBlock(const unsigned char* plain)
{
    unsigned char block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<unsigned char>(plain[i] ^ fPrevious[i]);
    // The result goes directly into fPrevious, which is both the output and the value chained into
    // the next block.
    aes_encrypt(block, fPrevious, fContext);
    fStream->Write(fPrevious, 16, nullptr);
}

void AESEncode::Write(const void* src, unsigned long count, unsigned long* written)
{
    if (fStream == nullptr) throw KvError(3, "AES filter without stream", __FILE__, __LINE__);
    if (!fStarted) Start();
    const unsigned char* p = static_cast<const unsigned char*>(src);
    for (unsigned long i = 0; i < count; ++i)
    {
        // Whole blocks go out as they fill, and up to 15 bytes wait for the next Write or End. Two
        // writes of 10 bytes put out one block and leave 4 bytes pending.
        fPending[fPendingCount++] = p[i];
        if (fPendingCount == 16)
        {
            EncryptBlock(fPending);
            fPendingCount = 0;
        }
    }
    if (written != nullptr) *written = count;
}

void AESEncode::End()
{
    if (fStream == nullptr) throw KvError(3, "AES filter without stream", __FILE__, __LINE__);
    // With no data written, End still produces the IV and one block of padding, 32 bytes together.
    if (!fStarted) Start();
    // The pad value is the number of bytes added, from 1 to 16. With 12 bytes pending, four bytes
    // of 4 follow; with none pending, a full block of 16s is added, so that AESDecode finds a pad
    // count in the last block every time.
    const unsigned char pad = static_cast<unsigned char>(16 - fPendingCount);
    for (int i = fPendingCount; i < 16; ++i)
        fPending[i] = pad;
    EncryptBlock(fPending);
    fPendingCount = 0;
    KvFilter::End();
}
