#pragma once

#include "KvData/KvArray.h"
#include "KvIO/KvFilter.h"
#include "KvPDF/PDFObj.h"

struct KvAESContext;

// The standard security handler of PDF (revisions 2 to 4: RC4 with 40 to 128-bit keys
// and AES-128 crypt filters). Only the user password is checked.
class PDFStandardSecurityHandler
{
public:
    virtual ~PDFStandardSecurityHandler() = default;
    // Keeps both; R, Length and V from the dictionary (defaults 2, 40, 0).
    virtual void Init(const PDFObj& encrypt, const PDFObj& id);

    KvArray<unsigned char> CalcEncryptionKey(const KvString& password) const;
    KvArray<unsigned char> CalcUValueRev2(const KvString& password) const;
    KvArray<unsigned char> CalcUValueRev3(const KvString& password) const;
    bool AuthenticateUser(const KvString& password) const;
    static KvArray<unsigned char> CalcEncryptionKeyForObject(const KvArray<unsigned char>& fileKey,
                                                             int objectNumber, int generation, bool aes);

    PDFObj fEncrypt;
    PDFObj fID;
    int fR = 2;
    int fLength = 40;
    int fV = 0;
};

// The RC4 stream cipher.
class RC4Encoder
{
public:
    void Init(const unsigned char* key, int length);
    // in and out may be the same.
    void Encode(const unsigned char* in, int length, unsigned char* out);

private:
    unsigned char fState[256] = {};
    int fI = 0;
    int fJ = 0;
};

// RC4 in both directions; the cipher restarts from its key on every Attach.
class RC4Decode : public KvFilter
{
    KV_DECLARE_CAST(RC4Decode, KvFilter)
    explicit RC4Decode(const KvArray<unsigned char>& key);
    void Attach(KvStream* stream, bool adopt) override;
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;

private:
    RC4Encoder fCipher;
    KvArray<unsigned char> fKey;
};

// AES-128 CBC decryption: a 16-byte IV first, PKCS#7 padding on the last block.
class AESDecode : public KvFilter
{
    KV_DECLARE_CAST(AESDecode, KvFilter)
    explicit AESDecode(const KvArray<unsigned char>& key);
    ~AESDecode() override;
    void Attach(KvStream* stream, bool adopt) override;
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;

private:
    bool DecryptNext();
    KvAESContext* fContext = nullptr;
    unsigned char fPrevious[16] = {};
    unsigned char fCurrent[16] = {};
    unsigned char fNext[16] = {};
    KvArray<unsigned char> fKey;
    int fReadIndex = 0;
    int fEndIndex = 0;
    bool fEnded = false;
    bool fStarted = false;
    bool fHaveNext = false;
};

// AES-128 CBC encryption: writes the IV, then the blocks; End pads the last block.
class AESEncode : public KvFilter
{
    KV_DECLARE_CAST(AESEncode, KvFilter)
    // An IV text of exactly 16 bytes is used as it is; otherwise the IV comes from the
    // system's cryptographic random source.
    AESEncode(const KvArray<unsigned char>& key, const KvString& iv);
    ~AESEncode() override;
    void Attach(KvStream* stream, bool adopt) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    void End() override;

private:
    void Start();
    void EncryptBlock(const unsigned char* plain);
    KvAESContext* fContext = nullptr;
    unsigned char fPrevious[16] = {};
    unsigned char fPending[16] = {};
    int fPendingCount = 0;
    KvArray<unsigned char> fKey;
    bool fStarted = false;
};
