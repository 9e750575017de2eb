#include "Platform/KvAESBlock.h"

#include "KvCore/KvError.h"
#include "KvSystem/KvForkLocks.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// Every call into the crypto library is made with its gate held (KvCryptoLock): the
// library keeps process-wide locks of its own (its random generator, its tables of
// algorithms), which a child of fork() would otherwise find held by a thread of its
// parent that was inside the library at the fork.
namespace
{

// The library's exit handler (OPENSSL_cleanup) frees its tables and locks while another
// thread of the engine may still be inside the library. On its first use the engine starts
// the library without that handler; but a program that started the library itself
// before has the handler registered, and that start is the one that counts. So the engine
// also puts a handler of its own on the library's list of exit handlers, which runs at the
// start of the cleanup, whoever registered the cleanup and whenever it runs: it waits for
// the engine's calls in flight to end and then holds the gate until the process ends, so
// that no later call of the engine reaches the freed state. A later call on another
// thread waits for the end of the process; one on the thread that runs the cleanup (an
// exit handler that uses the engine) fails with a KvError. If the library was stopped
// before the engine's first use, every use fails with a KvError.
std::atomic<bool> gStopped{false};
std::atomic<std::thread::id> gStopper{};
bool gUsable = false; // set and read only with the gate held

void StopCrypto()
{
    KvCryptoLock().lock(); // held until the process ends
    gStopper.store(std::this_thread::get_id());
    gStopped.store(true);
}

// True when this thread ran the library's cleanup: taking the gate would wait on itself.
bool StoppedHere()
{
    return gStopped.load() && gStopper.load() == std::this_thread::get_id();
}

// The gate held; on the first use the library is started without its exit handler and
// the engine's own handler is registered.
struct Gate
{
    std::lock_guard<std::mutex> hold;
    explicit Gate(std::mutex& gate) : hold(Enter(gate))
    {
        static bool started = false; // set and read only with the gate held
        if (!started)
        {
            started = true;
            // fork: called with the crypto gate held (the caller passes KvCryptoLock())
            gUsable = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 && OPENSSL_atexit(StopCrypto) == 1;
        }
        if (!gUsable) throw KvError(42, "Crypto library stopped", __FILE__, __LINE__);
    }
    static std::mutex& Enter(std::mutex& gate)
    {
        if (StoppedHere()) throw KvError(42, "Crypto library stopped", __FILE__, __LINE__);
        return gate;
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
    if (cipher == nullptr || StoppedHere()) return; // after the cleanup the context is gone with the library
    const std::lock_guard<std::mutex> hold(KvCryptoLock());
    if (gUsable) EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(cipher));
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
