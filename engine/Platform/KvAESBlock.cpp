#include "Platform/KvAESBlock.h"

#include "KvCore/KvError.h"
#include "KvSystem/KvForkLocks.h"

#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// Every call into the crypto library is made with its gate held (KvCryptoLock): the
// library keeps process-wide locks of its own (its random generator, its tables of
// algorithms), which a child of fork() would otherwise find held by a thread of its
// parent that was inside the library at the fork.
namespace
{

// The gate held; on the first use the library is started without its exit handler:
// exit() would run that handler, which frees the library's tables and locks, while
// another thread of the engine is still inside the library.
struct Gate
{
    std::lock_guard<std::mutex> hold;
    explicit Gate(std::mutex& gate) : hold(gate)
    {
        static bool started = false; // set and read only with the gate held
        if (!started)
        {
            // fork: called with the crypto gate held (the caller passes KvCryptoLock())
            OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
            started = true;
        }
    }
};

int SetKey(const unsigned char* key, int keyLength, KvAESContext* context, bool encrypt)
{
    if (keyLength == 128 || keyLength == 192 || keyLength == 256) keyLength /= 8;
    const Gate gate(KvCryptoLock());
    const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                               : keyLength == 24 ? EVP_aes_192_ecb()
                               : keyLength == 32 ? EVP_aes_256_ecb()
                                                 : nullptr;
    if (cipher == nullptr || key == nullptr || context == nullptr) return 1;
    EVP_CIPHER_CTX* ctx = static_cast<EVP_CIPHER_CTX*>(context->cipher);
    if (ctx == nullptr)
    {
        ctx = EVP_CIPHER_CTX_new();
        if (ctx == nullptr) throw KvError(4, "AES context", __FILE__, __LINE__);
        context->cipher = ctx;
    }
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) != 1) return 1;
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    return 0;
}

void Block(const unsigned char in[16], unsigned char out[16], KvAESContext* context)
{
    if (context == nullptr || context->cipher == nullptr) throw KvError(3, "AES without key", __FILE__, __LINE__);
    int n = 0;
    bool done = false;
    {
        const Gate gate(KvCryptoLock());
        done = EVP_CipherUpdate(static_cast<EVP_CIPHER_CTX*>(context->cipher), out, &n, in, 16) == 1;
    }
    if (!done || n != 16)
        throw KvError(42, "AES block", __FILE__, __LINE__);
}

} // namespace

KvAESContext::~KvAESContext()
{
    if (cipher == nullptr) return;
    const Gate gate(KvCryptoLock());
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(cipher));
}

int aes_encrypt_key(const unsigned char* key, int keyLength, KvAESContext* context)
{
    return SetKey(key, keyLength, context, true);
}

int aes_decrypt_key(const unsigned char* key, int keyLength, KvAESContext* context)
{
    return SetKey(key, keyLength, context, false);
}

void aes_encrypt(const unsigned char in[16], unsigned char out[16], KvAESContext* context)
{
    Block(in, out, context);
}

void aes_decrypt(const unsigned char in[16], unsigned char out[16], KvAESContext* context)
{
    Block(in, out, context);
}

void KvRandomBytes(unsigned char* out, int count)
{
    if (count <= 0) return;
    int done = 0;
    {
        const Gate gate(KvCryptoLock());
        done = RAND_bytes(out, count);
    }
    if (done != 1) throw KvError(42, "No random bytes", __FILE__, __LINE__);
}
