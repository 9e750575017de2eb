#pragma once

// The AES block cipher (FIPS-197) for the PDF security filters: one 16-byte block at a
// time, keys of 16, 24 or 32 bytes (the lengths may also be given in bits: 128, 192, 256).
// A thin layer over the system's crypto library; the key functions return 0 on success
// and 1 for any other key length.
struct KvAESContext
{
    void* cipher = nullptr; // the library's cipher context
    KvAESContext() = default;
    KvAESContext(const KvAESContext&) = delete;
    KvAESContext& operator=(const KvAESContext&) = delete;
    ~KvAESContext();
};

int aes_encrypt_key(const unsigned char* key, int keyLength, KvAESContext* context);
int aes_decrypt_key(const unsigned char* key, int keyLength, KvAESContext* context);
// One block; a context without key is error 3.
void aes_encrypt(const unsigned char in[16], unsigned char out[16], KvAESContext* context);
void aes_decrypt(const unsigned char in[16], unsigned char out[16], KvAESContext* context);

// count cryptographically random bytes (the system's random source); error 42 when it
// cannot deliver.
void KvRandomBytes(unsigned char* out, int count);
