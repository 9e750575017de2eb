/*
 * These tests check that KvEncryption restores what it scrambled, for raw bytes, for text and for
 * the automatic form. In the first two, one object encrypts and a second one with the same method
 * and seed decrypts, so no other state may be needed. Text keeps its length and the class of each
 * byte, while the automatic form appends four characters and needs no method or seed from the
 * caller. A failed automatic decryption must return false and leave its input unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvEncryption.h"

namespace file_KvEncryptionTest
{

namespace
{
// Passing the length keeps embedded zero bytes, which a plain C string constructor would cut off.
KvString Bytes(const std::string& s)
{
    return KvString(s.data(), static_cast<long>(s.size()));
}

std::string Std(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// The samples cover empty and one-byte text, control characters, bytes from 0x80 up, an embedded
// zero and a long run of one character. The explicit 9 keeps the part after the zero.
const std::string kTexts[] = {
    "",
    "a",
    "Profile=\"Orvik\"\n{\n\tInk=300\r\n}\n",
    std::string("bytes \x01\x1f\x7f\x80\xff and UTF-8 \xc3\xa4\xe2\x82\xac"),
    std::string("with\0zero", 9),
    std::string(5000, 'x'),
};
} // namespace

TEST(KvEncryption, HashCode)
{
    EXPECT_EQ(KvEncryption::CalcHashCode(KvString("")), 0);
    EXPECT_EQ(KvEncryption::CalcHashCode(KvString("A")), 'A');
    EXPECT_EQ(KvEncryption::CalcHashCode(nullptr, 10), 0);
    EXPECT_NE(KvEncryption::CalcHashCode(KvString("abc")),
              KvEncryption::CalcHashCode(KvString("abd")));
    // A long run of 0xFF bytes drives the hash high; the result must still lie in 0 to 0x7FFFFFFF,
    // even where long has 64 bits.
    const long h = KvEncryption::CalcHashCode(KvString(std::string(1000, '\xff').c_str()));
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 0x7FFFFFFF);
}

TEST(KvEncryption, BytesRoundTrip)
{
    for (int method : {1, 2})
    {
        unsigned char data[256];
        for (int i = 0; i < 256; ++i)
            data[i] = static_cast<unsigned char>(i);
        KvEncryption e;
        e.SetMethod(method);
        e.SetSeed(4711);
        e.Encrypt(data, 256);
        int unchanged = 0;
        for (int i = 0; i < 256; ++i)
            unchanged += data[i] == i;
        // Some bytes may map to themselves by chance, about one in 256 for random output, so the
        // test allows up to 15.
        EXPECT_LT(unchanged, 16);
        KvEncryption d;
        d.SetMethod(method);
        d.SetSeed(4711);
        d.Decrypt(data, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(data[i], i);
    }
    KvEncryption e;
    e.Encrypt(nullptr, 10); // nothing
    // SetMethod accepts the unknown method 3 without throwing; the error comes when Encrypt is
    // called.
    e.SetMethod(3);
    unsigned char b = 0;
    EXPECT_THROW(e.Encrypt(&b, 1), KvError);
}

TEST(KvEncryption, TextRotationKeepsByteClasses)
{
    for (int method : {1, 2})
    {
        for (const std::string& text : kTexts)
        {
            KvString s = Bytes(text);
            KvString shared = s; // a copy sharing the buffer stays unchanged
            KvEncryption e;
            e.SetMethod(method);
            e.SetSeed(99);
            e.Encrypt(s);
            ASSERT_EQ(s.length(), static_cast<long>(text.size()));
            EXPECT_EQ(Std(shared), text);
            const std::string scrambled = Std(s);
            for (size_t i = 0; i < text.size(); ++i)
            {
                // Unsigned copies matter here: where char is signed, bytes from 0x80 up would be
                // negative and count as control characters.
                const unsigned char c = text[i], x = scrambled[i];
                if (c < 32)
                {
                    ASSERT_EQ(x, c);
                }
                else if (c < 128)
                {
                    ASSERT_TRUE(x >= 32 && x < 128);
                }
                else
                {
                    ASSERT_GE(x, 128);
                }
            }
            // Short texts are exempt because an empty one cannot change and a single character may
            // map to itself.
            if (text.size() > 20)
            {
                EXPECT_NE(scrambled, text);
            }
            KvEncryption d;
            d.SetMethod(method);
            d.SetSeed(99);
            d.Decrypt(s);
            EXPECT_EQ(Std(s), text);
        }
    }
}

TEST(KvEncryption, AutoForm)
{
    for (const std::string& text : kTexts)
    {
        KvString s = Bytes(text);
        KvEncryption::AutoEncrypt(s);
        ASSERT_EQ(s.length(), static_cast<long>(text.size()) + 4);
        const std::string scrambled = Std(s);
        // The four added characters must be printable or 0x7F, so the result gains no control or
        // high bytes.
        for (size_t i = text.size(); i < scrambled.size(); ++i)
        {
            const unsigned char c = scrambled[i];
            EXPECT_TRUE(c >= 0x20 && c <= 0x7F);
        }
        EXPECT_TRUE(KvEncryption::AutoDecrypt(s));
        EXPECT_EQ(Std(s), text);

        // Any changed byte is noticed and leaves the text as it was.
        KvString tampered = Bytes(scrambled);
        if (!text.empty())
        {
            // The choice guarantees a real change: 'A' becomes 'B' and any other byte becomes 'A'.
            tampered[0L] = static_cast<char>(tampered[0L] == 'A' ? 'B' : 'A');
            const std::string before = Std(tampered);
            EXPECT_FALSE(KvEncryption::AutoDecrypt(tampered));
            EXPECT_EQ(Std(tampered), before);
        }
    }
    KvString plain("Ink=300");
    EXPECT_FALSE(KvEncryption::AutoDecrypt(plain));
    EXPECT_EQ(plain, "Ink=300");
    // Three characters cannot even hold the four added ones, so the length has to be checked
    // before they are read.
    KvString shortText("abc");
    EXPECT_FALSE(KvEncryption::AutoDecrypt(shortText));
    EXPECT_EQ(shortText, "abc");
}

} // namespace file_KvEncryptionTest
