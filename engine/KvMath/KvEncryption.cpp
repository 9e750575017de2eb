/*
 * Shifts bytes by a stream of modifiers drawn from a seeded generator, and shifts them back when
 * the same stream is replayed. The Encrypt and Decrypt members advance one generator by a step per
 * byte, so the seed, the method and the order and length of calls must match on both sides.
 * AutoEncrypt and AutoDecrypt use a scrambler of their own and carry the seed in the text.
 */
#include "KvMath/KvEncryption.h"

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

namespace
{
// The same text gives the same seed, which is what AutoDecrypt relies on for its check.
int AutoSeed(const KvString& text)
{
    const unsigned int h = static_cast<unsigned int>(KvEncryption::CalcHashCode(text));
    return static_cast<int>((h & kKvScramblerAutoSeedKeep) | kKvScramblerAutoSeedSet);
}
} // namespace

KvEncryption::KvEncryption() : generator(kKvScramblerDefaultSeed), method(1) {}

void KvEncryption::SetMethod(int m)
{
    method = m;
}

int KvEncryption::GetMethod()
{
    return method;
}

// Undoing with the same object needs the seed set again first, since the generator has moved on by
// one step per byte.
void KvEncryption::SetSeed(int seed)
{
    generator.SetSeed(seed);
}

int KvEncryption::GetSeed()
{
    return generator.GetSeed();
}

// An unknown method is noticed here, not in SetMethod. A state of 0x12345678 gives 0x34 with
// method 1 and 0x56 with method 2.
int KvEncryption::NextModifier()
{
    int shift;
    if (method == 1)
        shift = kKvScramblerMethod1Shift;
    else if (method == 2)
        shift = kKvScramblerMethod2Shift;
    else
        throw KvError(1, "Unknown scrambler method", __FILE__, __LINE__);
    return (generator.NextSeed() >> shift) & 0xFF;
}

void KvEncryption::Encrypt(void* bytes, long n)
{
    if (!bytes) return;
    auto* p = static_cast<unsigned char*>(bytes);
    // The cast wraps modulo 256: 250 + 10 becomes 4, and Decrypt takes 4 - 10 back to 250.
    for (long i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(p[i] + NextModifier());
}

void KvEncryption::Decrypt(void* bytes, long n)
{
    if (!bytes) return;
    auto* p = static_cast<unsigned char*>(bytes);
    for (long i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(p[i] - NextModifier());
}

void KvEncryption::Encrypt(KvString& text)
{
    Rotate(text, true);
}

void KvEncryption::Decrypt(KvString& text)
{
    Rotate(text, false);
}

void KvEncryption::Rotate(KvString& text, bool forward)
{
    long length = 0;
    char* bytes = text.Get(&length);
    if (!bytes) return;
    for (long i = 0; i < length; ++i)
    {
        // Drawn before the byte is looked at, so that bytes left alone use up a modifier too and
        // both directions stay in step.
        const int m = NextModifier();
        const int c = static_cast<unsigned char>(bytes[i]);
        int r = c;
        // Byte 122 with modifier 200 gives (90 + 200) % 96 + 32 = 34, and back (2 + 96 - 8) % 96 +
        // 32 = 122. Adding 96 keeps the left side of % from going negative.
        if (c >= 32 && c < 128)
            r = forward ? (c - 32 + m) % 96 + 32 : (c - 32 + 96 - m % 96) % 96 + 32;
        else if (c >= 128)
            r = forward ? (c - 128 + m) % 128 + 128 : (c - 128 + 128 - m % 128) % 128 + 128;
        bytes[i] = static_cast<char>(r);
    }
    // Every byte keeps its class, so no zero byte appears or disappears; the length is
    // set again for texts that hold zero bytes of their own.
    text.SetLength(static_cast<int>(length));
}

long KvEncryption::CalcHashCode(const void* bytes, long n)
{
    if (!bytes) return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    unsigned int h = 0;
    for (long i = 0; i < n; ++i)
        h = h * kKvScramblerHashMultiplier + p[i];
    return static_cast<long>(h & 0x7FFFFFFFu);
}

long KvEncryption::CalcHashCode(const KvString& text)
{
    return CalcHashCode(text.c_str(), text.length());
}

void KvEncryption::AutoEncrypt(KvString& text)
{
    // The seed must come from the plain text, before Encrypt changes it.
    const int seed = AutoSeed(text);
    KvEncryption scrambler;
    scrambler.SetMethod(1);
    scrambler.SetSeed(seed);
    scrambler.Encrypt(text);
    const unsigned int s = static_cast<unsigned int>(seed);
    // Highest byte first by shifting, so the tail does not depend on the machine's byte order.
    const char tail[4] = {static_cast<char>(s >> 24), static_cast<char>(s >> 16),
                          static_cast<char>(s >> 8), static_cast<char>(s)};
    for (char c : tail)
        text += c;
}

bool KvEncryption::AutoDecrypt(KvString& text)
{
    const long length = text.length();
    if (length < 4) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const unsigned int s = (static_cast<unsigned int>(bytes[length - 4]) << 24) |
                           (static_cast<unsigned int>(bytes[length - 3]) << 16) |
                           (static_cast<unsigned int>(bytes[length - 2]) << 8) |
                           static_cast<unsigned int>(bytes[length - 1]);
    const int seed = static_cast<int>(s);
    KvString plain(text.c_str(), length - 4);
    KvEncryption scrambler;
    scrambler.SetMethod(1);
    scrambler.SetSeed(seed);
    scrambler.Decrypt(plain);
    // The seed made from the recovered text must equal the one in the tail; text is assigned only
    // after that.
    if (AutoSeed(plain) != seed) return false;
    text = plain;
    return true;
}
