#pragma once

#include "KvMath/KvRandom.h"

class KvString;

// The engine's reversible scrambler. It is obfuscation, not encryption: it hides text
// and bytes from casual reading by adding a key stream drawn from a KvRandom whose
// seed is known to every build. Anyone holding the engine can undo it. Nothing may use
// it to protect a secret (passwords, keys, personal data); use real cryptography for
// that.
//
// The constants below are fixed once, here, for every build: scrambled data written
// by one build (profile information tags, data base files) must be read back by
// every other. Never change them.

// Seed of a new scrambler.
constexpr int kKvScramblerDefaultSeed = 0x2C5E7A31;
// Lowest bit of the 8-bit field of the generator state that forms a modifier.
constexpr int kKvScramblerMethod1Shift = 16;
constexpr int kKvScramblerMethod2Shift = 8;
// Multiplier of the 31-bit hash.
constexpr unsigned int kKvScramblerHashMultiplier = 31u;
// The seed of the self-checking form is the hash with these masks applied, so that
// each of its four bytes is printable: first and last byte in 0x20..0x7F, the middle
// two in 0x40..0x7F.
constexpr unsigned int kKvScramblerAutoSeedKeep = 0x5F3F3F5Fu;
constexpr unsigned int kKvScramblerAutoSeedSet = 0x20404020u;

class KvEncryption
{
public:
    KvEncryption();
    virtual ~KvEncryption() = default;

    // Method 1 or 2: which bits of the generator state form the modifiers.
    virtual void SetMethod(int method);
    virtual int GetMethod();
    virtual void SetSeed(int seed);
    virtual int GetSeed();
    // Each byte plus (Encrypt) or minus (Decrypt) the next modifier, modulo 256.
    // A null pointer does nothing.
    virtual void Encrypt(void* bytes, long n);
    // Rotates the text in place: bytes below 32 stay, 32..127 stay printable ASCII,
    // 128..255 stay in their range. One modifier is drawn for every byte.
    virtual void Encrypt(KvString& text);
    virtual void Decrypt(void* bytes, long n);
    virtual void Decrypt(KvString& text);

    // h = h * multiplier + byte over all bytes (32-bit wrapping), then h & 0x7FFFFFFF.
    static long CalcHashCode(const void* bytes, long n);
    static long CalcHashCode(const KvString& text);

    // Scrambles a text so that it carries its own seed (4 printable bytes at its end,
    // derived from the hash of the plain text).
    static void AutoEncrypt(KvString& text);
    // Undoes AutoEncrypt and returns true; a text that was not made by AutoEncrypt (or
    // was changed afterwards) is left unchanged and gives false.
    static bool AutoDecrypt(KvString& text);

protected:
    // Advances the generator and takes the 8-bit modifier of the method; another
    // method is error 1 (UndefProc).
    int NextModifier();
    // The text rotation (forward) or its reverse.
    void Rotate(KvString& text, bool forward);

    KvRandom generator;
    int method;
};
