#pragma once

#include "KvIO/KvFilter.h"

// The text stream: a filter over a stream that reads bytes, words and lines (CR, LF,
// CR LF and LF CR all end a line), keeps a small stack of saved positions for
// look-ahead, and writes text with optional line wrapping. Reads and positioning go
// to the attached stream. Answers as "KvFilter"; IsPositionable stays false although
// positioning works whenever the attached stream can.
class KvXStream : public KvFilter
{
public:
    enum
    {
        kMaxSavedPositions = 10
    };

    KvXStream(KvStream* stream, bool adopt);

    // Also empties the stack of saved positions.
    void Attach(KvStream* stream, bool adopt) override;
    // Without an attached stream: error 8 (EOFReached).
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void SetPosition(long long offset, eKvFileSeekMode mode) override;
    long long GetPosition() override;
    // Without an attached stream nothing happens. With a line length set the column
    // follows the bytes written.
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;

    // The next byte 0..255, or -1 at the end of the data or when the read fails.
    virtual int ReadChar();
    // Pushes the position; an 11th entry is error 5 (BufferError).
    virtual void SavePosition();
    // Pops the newest entry and seeks there; an empty stack is error 5.
    virtual void RestorePosition();
    // Reads words until one equals word and returns 0 with the stream just after it.
    // Error 9 (NotFound) when the data ends first or a read fails (words of 100 bytes
    // or more included); a null word is error 3.
    virtual long Search(const char* word);
    // Reads the next word into buffer (size bytes, zero included); separators are the
    // bytes 0, tab, LF, CR and blank. The separator that ended the word, or at the end
    // of the data the last byte read (0 when none), goes to *terminator. With quoted,
    // a word that starts with a double quote runs to the next unescaped double quote
    // (both stored, backslash escapes). An empty word means that the data has ended.
    // A word that does not fit is error 6 (BufferTooSmall). Returns the word's length.
    virtual long ReadWord(void* buffer, unsigned long size, char* terminator, bool quoted);
    // Reads the next line into buffer (null: the line is skipped), without its line
    // end, zero-terminated. size bytes without a line end: error 6 with a buffer; the
    // call just returns without one. Returns the number of bytes of the line read.
    virtual long ReadLine(void* buffer, unsigned long size);
    // Writes text, starting a new line first when it would pass the line length.
    virtual void WriteString(const char* text);
    // printf rules in the C locale, at most 4093 characters, then WriteString.
    virtual void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void vPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Writes the string's bytes without the wrapping test.
    virtual void WriteStr(const KvString& text);
    // 0: no wrapping.
    virtual void SetLineLength(unsigned long length);
    // Characters written since the last line end (followed only with a line length).
    virtual unsigned long GetColumn();

private:
    // Reads one byte through the attached stream; false at the end of the data.
    bool Next(unsigned char& byte);

    long long fSaved[kMaxSavedPositions];
    int fSavedCount;
    unsigned long long fColumn;
    unsigned long long fLineLength;
};
