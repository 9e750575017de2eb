#pragma once

#include "KvIO/KvFilter.h"

#include <cstddef>
#include <vector>

class PDFBudget;

// The stream codecs of the PDF reader, registered by name in the engine's module registry
// when the library loads: "FlateDecode", "FlateEncode" (zlib), "LZWDecode",
// "PredictorDecode" (our own code), and "DCTDecode", "DCTEncode", "JPXDecode",
// "JPXEncode", which are present so documents open but do not decode image data (the
// colour analysis never needs pixels): reading or writing through them is error 1.
//
// Every decoder bounds what it delivers (PDFDecodeLimit) and never reads past its input;
// damaged data is PDF error 18.

// Most bytes one decoder delivers before it stops with a PDF error (256 MB unless set).
long long PDFDecodeLimit();
void PDFSetDecodeLimit(long long bytes);

// Base of the decoders: output is produced into a buffer by Produce() and handed out by
// Read; the delivered bytes are counted against the limit.
class PDFDecoder : public KvFilter
{
    KV_DECLARE_CAST(PDFDecoder, KvFilter)
    PDFDecoder();
    ~PDFDecoder() override;
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    long long GetPosition() override { return fDelivered; }
    void Attach(KvStream* stream, bool adopt) override;
    // The ledger that the memory of state buffers sized by the data (a predictor's
    // rows) is charged to, as bytes moved; none (the default) charges nothing.
    void SetBudget(PDFBudget* budget) { fBudget = budget; }

protected:
    // Charges the memory a state buffer is about to take, before it is taken, or the
    // bytes and work of a step (a predictor's row), as bytes moved.
    void ChargeMemory(size_t bytes);
    // Appends decoded bytes to fOut; sets fDone at the end of the data.
    virtual void Produce() = 0;
    virtual void Reset() {}
    // Up to count bytes of the attached stream.
    unsigned long ReadInput(unsigned char* dst, unsigned long count);
    [[noreturn]] void Damaged(const char* what);

    std::vector<unsigned char> fOut;
    size_t fOutPos = 0;
    bool fDone = false;
    long long fDelivered = 0;
    PDFBudget* fBudget = nullptr;
};

class FlateDecodeFilter : public PDFDecoder
{
public:
    void* Cast(const char* typeName) override;
    const char* GetTypeName() override { return "FlateDecode"; }
    FlateDecodeFilter();
    ~FlateDecodeFilter() override;
    void SetOption(int option) { fOption = option; }

protected:
    void Produce() override;
    void Reset() override;

private:
    struct State;
    State* fState;
    int fOption = 0;
};

class LZWDecodeFilter : public PDFDecoder
{
public:
    void* Cast(const char* typeName) override;
    const char* GetTypeName() override { return "LZWDecode"; }
    LZWDecodeFilter();
    void SetEarlyChange(int earlyChange) { fEarlyChange = earlyChange; }
    int GetEarlyChange() const { return fEarlyChange; }

protected:
    void Produce() override;
    void Reset() override;

private:
    int NextCode();
    int fEarlyChange = 1;
    unsigned long fBitBuffer = 0;
    int fBitCount = 0;
    int fCodeLength = 9;
    int fPrevious = -1;
    std::vector<int> fPrefix;
    std::vector<unsigned char> fSuffix;
    std::vector<int> fLength;
    bool fInputEnded = false;
};

// Undoes the PNG (10-15) and TIFF (2) predictors; predictor 1 passes the data through.
class PredictorDecodeFilter : public PDFDecoder
{
public:
    void* Cast(const char* typeName) override;
    const char* GetTypeName() override { return "PredictorDecode"; }
    // Sets (predictor, colours, columns, bits per component). Values outside what the
    // predictors define are PDF error 18 when data is read.
    void SetParameters(int predictor, int colors, int columns, int bitsPerComponent);
    int GetPredictor() const { return fPredictor; }
    int GetColors() const { return fColors; }
    int GetColumns() const { return fColumns; }
    int GetBitsPerComponent() const { return fBits; }
    // Bytes moved charged for every row undone besides its input bytes: the work of
    // reading and undoing a row, whatever its length.
    static constexpr long long kRowWorkBytes = 64;

protected:
    void Produce() override;
    void Reset() override;

private:
    int fPredictor = 1;
    int fColors = 1;
    int fColumns = 1;
    int fBits = 8;
    // Makes room for bytes in buffer, charging the capacity it grows by.
    void Grow(std::vector<unsigned char>& buffer, size_t bytes);
    std::vector<unsigned char> fRow;
    std::vector<unsigned char> fPrevRow;
};

class FlateEncodeFilter : public KvFilter
{
public:
    void* Cast(const char* typeName) override;
    const char* GetTypeName() override { return "FlateEncode"; }
    FlateEncodeFilter();
    ~FlateEncodeFilter() override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    // Flushes the compressed data, then ends the chain below.
    void End() override;

private:
    void Deflate(const unsigned char* src, unsigned long count, bool finish);
    struct State;
    State* fState;
    bool fEnded = false;
};

// The image codecs: present, but image data is neither decoded nor encoded.
class PDFImageCodecFilter : public KvFilter
{
public:
    explicit PDFImageCodecFilter(const char* name) : fName(name) {}
    void* Cast(const char* typeName) override;
    const char* GetTypeName() override { return fName; }
    void Read(void* dst, unsigned long count, unsigned long* got = nullptr) override;
    void Write(const void* src, unsigned long count, unsigned long* written = nullptr) override;
    void SetOption(int option) { fOption = option; }
    void SetupImage(int width, int height, int channels, long colorType, int quality);
    int fWidth = 0, fHeight = 0, fChannels = 0, fQuality = 0;
    long fColorType = 0;

private:
    const char* fName;
    int fOption = 0;
};

// Registers the eight modules (done once when the library loads; calling it again
// registers them again, for a registry that was emptied).
void PDFRegisterFilterModules();
