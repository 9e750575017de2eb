#pragma once

#include "KvColor/ICC/KvICCTag.h"

// The text tags of a profile. Texts enter and leave as UTF-8; the ASCII parts (and the
// copyright's 'text') hold 7-bit bytes, the ScriptCode part Mac Roman, the Unicode parts
// UTF-16 big-endian (a character above U+FFFF as a surrogate pair, counted as two units).

// The text with every character outside 7-bit ASCII written as one '?': the form of
// the format's ASCII fields (an 8-bit byte there reads as another character, or as a
// broken one, in every other program).
KvString KvICCSevenBitText(const KvString& text);
// A header signature (creator, manufacturer, model) from text: its first four characters,
// each one outside 7-bit ASCII as '?', blanks filling a shorter text ("abcé" gives 'abc?',
// where the first four bytes used to end inside the é); 0 for an empty text.
unsigned long KvICCSignatureOfText(const KvString& text);

// Type 'desc': the version 2 description with an ASCII, a Unicode and a ScriptCode
// part.
class KvICCDescriptionTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCDescriptionTag, KvICCTag)

    explicit KvICCDescriptionTag(icTagSignature sig = 'desc');
    // Replaces the data with a complete description for the text.
    void SetText(const KvString& text);
    // The Unicode part when there is one, else the ASCII part. Data too short for its
    // counts: error 31 (InvalidICCTag).
    KvString GetText();

    void SwapData() override;
    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;
    KvString GetInfo() override;
};

// Type 'mluc': multi-localised Unicode text (version 4).
class KvICCMLUCTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCMLUCTag, KvICCTag)

    explicit KvICCMLUCTag(icTagSignature sig = 'desc');
    // One record holding the text; language is a code like 'deDE' (language in the
    // first two, country in the last two characters), 0 standing for 'enUS'.
    void SetText(const KvString& text, unsigned long language);
    // The first record's string; no record or a string outside the element is error
    // 31 (InvalidICCTag).
    KvString GetText();

    void SwapData() override;
    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;
    KvString GetInfo() override;

    // Converts 'mluc' data of size bytes at p (without type and reserved word) from
    // the order it is in to the other, in place. fromHost tells whether the numbers
    // are in host order now. Too short for its records: error 31.
    static void SwapMLUCData(unsigned char* p, unsigned long size, bool fromHost);
};

// Type 'text': a NUL-terminated ASCII text.
class KvICCTextTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCTextTag, KvICCTag)

    explicit KvICCTextTag(icTagSignature sig = 'cprt');
    // The data without its closing NUL.
    KvString GetText();
    // The text's bytes and a NUL, file order.
    void SetText(const KvString& text);

    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;
    KvString GetInfo() override;
};

// Type 'csed': a description the engine reads but never writes.
class KvCSEDTag : public KvICCTag
{
    KV_DECLARE_CAST(KvCSEDTag, KvICCTag)

    explicit KvCSEDTag(icTagSignature sig = 'desc');
    KvString GetText();
    // The tag cannot be changed: error 1 (UndefProc).
    void SetText(const KvString& text);

    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;
    KvString GetInfo() override;
};
