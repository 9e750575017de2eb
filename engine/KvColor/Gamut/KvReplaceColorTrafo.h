// The replace-colour transform: wraps a colour transform and replaces chosen colours by
// fixed ones. A spot rule maps every colour within a tolerance of a colour to a
// replacement; a gradient rule maps the colours along a line (a colour ramp, and its
// extension beyond either end) to the matching points of another line. Rules act
// before the wrapped transform (list 2, source colours), instead of it (list 1, source
// to destination) or after it (list 4, destination colours), on single colours and on
// 8- and 16-bit image planes, where each run of equal pixels is converted once.
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorTmpl.h"

class KvReplaceColorTrafo : public KvRefTrafo
{
public:
    // The list selectors of AddSpot / AddGradient and the bits of the mode.
    enum
    {
        kReplaceList = 1,
        kPreList = 2,
        kPostList = 4,
        kDefaultMode = 255,
    };

    struct Rule
    {
        int kind = 0; // 1 spot, 2 gradient
        KvVector srcColor;
        KvVector dstColor;
        KvVector srcDelta;
        KvVector dstDelta;
        double tolerance = 0.0;
        // 8-bit codes through the normalised type; the deltas are signed code
        // differences, so that falling gradients work on pixels as on colours.
        KvIntVector intSrc, intDst, intSrcDelta, intDstDelta;
        long long lengthSqr = 0;
        int tolerance8 = 0;
        void CalcIntData();
    };

    KvReplaceColorTrafo(KvTrafo* trafo, bool adopt);
    ~KvReplaceColorTrafo() override;
    KV_DECLARE_CAST(KvReplaceColorTrafo, KvRefTrafo)

    virtual void SetMode(int mode) { fMode = mode; }
    virtual int GetMode() const { return fMode; }
    virtual void Clear();
    // list 1, 2 or 4, else error 3 (nothing added).
    virtual void AddSpot(const KvVector& from, const KvVector& to, int list, double tolerance);
    // A spot rule from fromStart to toStart when start and end lie within the tolerance.
    virtual void AddGradient(const KvVector& fromStart, const KvVector& fromEnd,
                             const KvVector& toStart, const KvVector& toEnd, int list,
                             double tolerance);
    // Bit 1: Transform differs from expected; 2: the 8-bit path by more than 1 code;
    // 4: the 16-bit path by more than 255; 8: an error ended the test. 0: all agree.
    virtual int TestTransform(const KvVector& in, const KvVector& expected);
    // One rule on one colour; type 0 accepts any replacement type. Kind other than 1
    // or 2: error 1.
    virtual bool Replace(const Rule& rule, const KvVector& in, KvVector& out,
                         unsigned long type) const;
    // The same on pixel codes; outChannels 0 skips the replacement's channel check; a
    // null out only tests.
    virtual bool Replace8Bit(const Rule& rule, const unsigned char* in, unsigned char* out,
                             int inChannels, int outChannels) const;
    virtual bool Replace16Bit(const Rule& rule, const unsigned short* in, unsigned short* out,
                              int inChannels, int outChannels) const;

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    // A wrapped transform that matches 8 (16) bits itself, and at most 64 channels.
    bool CanMatch8() const override;
    bool CanMatch16() const override;
    // Without a wrapped transform or when it cannot match: error 2; mode 0 hands the
    // image to the wrapped transform.
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStep,
                      long* dstStep, KvProgress* progress) override;
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStep,
                       long* dstStep, KvProgress* progress) override;

    const KvArray<Rule>& GetRules(int list) const;

    // The transform options "ReplaceMode", "ReplaceSpot" and "ReplaceGradient" (keys
    // without regard to case) applied to this transform, checked as a transform handle's
    // options are (the mode by its option row, a rule by KvReadReplaceRule against the
    // wrapped transform). Returns 0, 3 for a value they refuse (with its message; a rule
    // without a wrapped transform too), -1 for another key.
    int ApplyOption(const KvString& key, const KvString& value);

private:
    template <class T> bool ReplacePixel(const Rule& rule, const T* in, T* out, int ni, int no) const;
    template <class T>
    void MatchPlanes(long count, T** src, T** dst, long* srcStep, long* dstStep,
                     KvProgress* progress);
    KvArray<Rule>& List(int list);

    int fMode = kDefaultMode;
    KvArray<Rule> fReplaceRules;
    KvArray<Rule> fPreRules;
    KvArray<Rule> fPostRules;
};

// One colour of a replace option at pos: a colour type name followed by one number per
// channel of the type; false (pos anywhere) when the text holds no such colour or a
// number is not finite.
bool KvReadReplaceColor(const KvString& text, long& pos, KvVector& colour);
// A whole "ReplaceSpot" (count 2) or "ReplaceGradient" (count 4) value: the colours, then
// up to two pairs "Mode" n and "Tolerance" t (defaults 0 and 1), each word once. 0 or
// error 3; a word given twice is named in repeated when it is given.
int KvParseReplaceOption(const KvString& value, int count, KvArray<KvVector>& colours,
                         int& list, double& tolerance, KvString* repeated = nullptr);
// A "ReplaceSpot" (spot) or "ReplaceGradient" value read as a rule around the transform
// inner, before anything holds it: readable (KvParseReplaceOption), a list 1, 2 or 4,
// its first colours of the type the list compares (inner's input for lists 1 and 2, its
// output for list 4) and the others of the type it puts in place (inner's output for
// lists 1 and 4, its input for list 2), a tolerance within the range of the compared
// type and every colour within its type's range (one
// past an end by rounding, or a hue past 360, is put back in range). Error 3 otherwise,
// its message naming who, the key and why.
void KvReadReplaceRule(const KvTrafo& inner, bool spot, const KvString& value, const char* who,
                       KvArray<KvVector>& colours, int& list, double& tolerance);
