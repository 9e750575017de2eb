#include "Platform/KvAESBlock.h"

#include "KvCore/KvError.h"
#include "KvSystem/KvForkLocks.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <thread>

#include <sys/random.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

// Every call into the crypto library is made with its gate held (KvCryptoLock): the
// library keeps process-wide locks of its own (its tables of algorithms, names and
// providers), which a child of fork() would otherwise find held by a thread of its
// parent that was inside the library at the fork. The gate covers the engine's own
// threads only: a thread of the program's own may be inside the library at a fork (a TLS
// connection, a hash), holding those locks, and a child that took one would wait for
// ever. So the engine's calls that a child may make take none of them:
//   - the library is started and the three AES ciphers are fetched once, kept to the end
//     of the process, before the first fork (the fork's prepare step starts them) or at
//     the first use. A cipher named by its legacy getter (EVP_aes_128_ecb) would be looked
//     up again in the library's tables, under their locks, by every key set-up; a fetched
//     one is used as it is: setting a key, a block, a context made and freed take no lock
//     of the library (counted with the library's locks wrapped: eight read locks and two
//     run-once guards per key set-up before, none after);
//   - random bytes come from the kernel (getrandom), not from the library's generator,
//     whose shared state is reseeded under its lock in every forked child.
namespace
{

// The library's exit handler (OPENSSL_cleanup) frees its tables and locks while another
// thread of the engine may still be inside the library. On its first use the engine starts
// the library without that handler; but a program that started the library itself
// before has the handler registered, and that start is the one that counts. So the engine
// also puts a handler of its own on the library's list of exit handlers, which runs at the
// start of the cleanup, whoever registered the cleanup and whenever it runs: it waits for
// the engine's calls in flight to end and marks the library stopped, so that no later call
// of the engine reaches the freed state: a later call on another thread waits for the end
// of the process; one on the thread that ran the cleanup (an exit handler that uses the
// engine), or in a child forked since, fails with a KvError. None of them holds the gate,
// so a fork made after the cleanup (its prepare step takes the gate) goes through. If the
// library was stopped before the engine's first use, every use fails with a KvError.
std::atomic<bool> gStopped{false}; // set with the gate held; read with it held, or as a hint
std::atomic<std::thread::id> gStopper{};
std::atomic<pid_t> gStoppedIn{0};   // the process whose cleanup ran
bool gUsable = false;               // set and read only with the gate held
bool gStarted = false;              // set and read only with the gate held
EVP_CIPHER* gAES[3] = {};           // 128, 192 and 256 bits; fetched once, never freed

void StopCrypto()
{
    const KvForkLockGuard<std::mutex> hold(KvCryptoLock()); // the calls in flight end first
    gStopper.store(std::this_thread::get_id());
    gStoppedIn.store(getpid());
    gStopped.store(true);
}

// True when this thread ran the library's cleanup: taking the gate would wait on itself.
bool StoppedHere()
{
    return gStopped.load() && gStopper.load() == std::this_thread::get_id();
}

// A call that finds the library stopped lets the gate go; then, on the thread that ran the
// cleanup or in a child forked since, it fails; on any other thread it waits for the end
// of the process.
void AfterTheStop(std::unique_lock<std::mutex>& hold)
{
    hold.unlock();
    if (StoppedHere() || getpid() != gStoppedIn.load())
        throw KvError(42, "Crypto library stopped", __FILE__, __LINE__);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// With the gate held, once: starts the library without its exit handler, registers the
// engine's own handler and fetches the ciphers.
void StartWithTheGateHeld()
{
    if (gStarted) return;
    gStarted = true;
    // fork: called with the crypto gate held (its callers hold KvCryptoLock())
    gUsable = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1 && OPENSSL_atexit(StopCrypto) == 1;
    const char* const names[3] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"};
    for (int i = 0; i < 3 && gUsable; ++i)
    {
        // fork: called with the crypto gate held (its callers hold KvCryptoLock())
        gAES[i] = EVP_CIPHER_fetch(nullptr, names[i], nullptr);
        gUsable = gAES[i] != nullptr;
    }
}

// Before every fork (the prepare step, no lock of the engine held yet): the library is
// started and the ciphers fetched in the parent, so that a child never does it. Not once
// the library's cleanup has run.
void StartBeforeFork()
{
    if (gStopped.load()) return;
    const KvForkLockGuard<std::mutex> hold(KvCryptoLock());
    StartWithTheGateHeld();
}
const bool kCryptoStartedBeforeFork = KvRegisterForkStatic(&StartBeforeFork);

// The gate held, the library started (on the first use at the latest).
struct Gate
{
    KvForkLockHeld held; // first: counted before the take, until after the release
    std::unique_lock<std::mutex> hold;
    explicit Gate(std::mutex& gate) : hold(Enter(gate))
    {
        if (gStopped.load()) AfterTheStop(hold);
        StartWithTheGateHeld();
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
    const EVP_CIPHER* cipher = keyLength == 16   ? gAES[0]
                               : keyLength == 24 ? gAES[1]
                               : keyLength == 32 ? gAES[2]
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
    const KvForkLockHeld held;
    // fork: counted by held
    std::unique_lock<std::mutex> hold(KvCryptoLock());
    if (gStopped.load())
    {
        if (getpid() != gStoppedIn.load()) return; // a child's: gone with the library
        AfterTheStop(hold);
    }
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
    // The kernel's generator: no lock in this process, sound in a forked child.
    for (int done = 0; done < count;)
    {
        const ssize_t n = getrandom(out + done, static_cast<size_t>(count - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw KvError(42, "No random bytes", __FILE__, __LINE__);
        done += static_cast<int>(n);
    }
}
