// Transform handles of the C interface: create them, tell their dimensions and
// colour types, convert one colour, free them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvReplaceColorTrafo.h"
#include "KvColor/ICC/KvICCConcatenation.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvFiniteCheck.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"

// --- the handle class ---------------------------------------------------------------------

void* KvKDNTrafo::NewTrafoRef(KvTrafo* trafo, bool owned)
{
    if (trafo == nullptr) return nullptr;
    KvKDNTrafo* handle = nullptr;
    try
    {
        handle = new KvKDNTrafo();
    }
    catch (...)
    {
        if (owned) trafo->Delete();
        throw;
    }
    handle->fTrafo.Set(trafo, owned);
    try
    {
        KvAddHandle(handle, KvHandleKind::kTrafo, sizeof(*handle));
    }
    catch (...)
    {
        delete handle;
        throw;
    }
    return handle;
}

void KvKDNTrafo::DeleteTrafoRef(void* handle)
{
    // A handle of another kind, or one freed before, is left alone.
    KvReleaseHandle(handle, KvHandleKind::kTrafo,
                    [](void* h) { delete static_cast<KvKDNTrafo*>(h); });
}

KvTrafo* KvKDNTrafo::GetTrafo(void* handle, const char* className)
{
    if (handle == nullptr || !KvIsHandle(handle, KvHandleKind::kTrafo)) return nullptr;
    KvTrafo* trafo = static_cast<KvKDNTrafo*>(handle)->fTrafo.Get();
    if (trafo == nullptr || className == nullptr) return trafo;
    return trafo->Cast(className) != nullptr ? trafo : nullptr;
}

bool KvKDNTrafo::IsEmpty(const KvTrafo& trafo)
{
    return typeid(trafo) == typeid(KvTrafo);
}

KvTrafo* KvKDNTrafo::HeldTrafo(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kTrafo, who);
    KvTrafo* trafo = GetTrafo(handle, nullptr);
    if (trafo == nullptr || IsEmpty(*trafo))
        throw KvError(45,
                      KvString::printf("%s: the transform handle holds no transform", who).c_str(),
                      "KvKaleidon", __LINE__);
    RefuseConvertingNothing(trafo, who);
    return trafo;
}

void KvKDNTrafo::RefuseConvertingNothing(KvTrafo* trafo, const char* who)
{
    if (trafo == nullptr) return;
    const int in = trafo->GetSrcDim(), out = trafo->GetDstDim(0);
    if (in >= 1 && out >= 1) return;
    // What fills it, for the two kinds a fresh handle of which holds no channels.
    const char* fill = "";
    if (trafo->Cast("KvMCMergeLinkGenericTrafo") != nullptr)
        fill = " (fill it with KvDLTrafos2MCLink16 or KvDLProfiles2MCLink16 first)";
    else if (trafo->Cast("KvLinkGenericTrafo") != nullptr)
        fill = " (bake it with KvColorTrafo2Link16 or load it with KvLoadLink16 first)";
    throw KvError(3,
                  KvString::printf("%s: the transform handle holds %s of %d input and %d output "
                                   "channels, which converts nothing%s",
                                   who, Describe(trafo).c_str(), in, out, fill)
                      .c_str(),
                  "KvKaleidon", __LINE__);
}

KvString KvKDNTrafo::Describe(KvTrafo* trafo)
{
    if (trafo == nullptr || IsEmpty(*trafo)) return "no transform";
    if (trafo->Cast("KvMCMergeLinkGenericTrafo") != nullptr) return "a multi-channel link";
    if (trafo->Cast("KvLinkGenericTrafo") != nullptr) return "a link";
    if (trafo->Cast("KvColorLinearization") != nullptr) return "a linearization";
    return KvString("a transform (") + trafo->GetTypeName() + ")";
}

KvTrafo* KvKDNTrafo::HeldTrafoOf(void* handle, const char* className, const char* expected,
                                 const char* make, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kTrafo, who);
    KvTrafo* trafo = GetTrafo(handle, nullptr);
    if (trafo != nullptr && trafo->Cast(className) != nullptr) return trafo;
    // A handle stays the kind it was made as: replacement colours ("ReplaceSpot",
    // "ReplaceGradient") wrap its transform, and the functions of that kind work on the
    // wrapped one. The rules stay on the handle; the wrapper's answers (channels, image
    // matching) are asked anew, since the call may bake or load the wrapped one again.
    if (auto* wrapper = trafo != nullptr
                            ? static_cast<KvReplaceColorTrafo*>(trafo->Cast("KvReplaceColorTrafo"))
                            : nullptr)
    {
        KvTrafo* inner = wrapper->GetRefTrafo();
        if (inner != nullptr && inner->Cast(className) != nullptr)
        {
            wrapper->SetProperty(-1, -1);
            return inner;
        }
        trafo = inner != nullptr ? inner : trafo;
    }
    throw KvError(3,
                  KvString::printf("%s: the handle holds %s, not %s (make one with %s)", who,
                                   Describe(trafo).c_str(), expected, make)
                      .c_str(),
                  "KvKaleidon", __LINE__);
}

void KvKDNTrafo::SetTrafo(void* handle, KvTrafo* trafo, bool owned)
{
    if (handle == nullptr || !KvIsHandle(handle, KvHandleKind::kTrafo)) return;
    static_cast<KvKDNTrafo*>(handle)->fTrafo.Set(trafo, owned);
}

namespace
{

// Most channels a custom transform exchanges with its callback.
constexpr int kCustomChannels = 16;

bool IsRenderingCode(int intent)
{
    return KvIsRenderingCode(intent);
}

// Most profiles one chain of files reads (more is refused by the chain itself).
constexpr int kMaxChainFiles = 10;

// The arguments of a chain of count profiles (files or handles): at least one, none of
// them null, and a rendering code for each; 3 otherwise.
template <class T>
void CheckChain(int count, T* const* items, const char* itemsName, const int* intents,
                const char* who)
{
    if (count < 1) throw KvError(3, (KvString(who) + ": no profile to chain").c_str(), "KvTrafo", __LINE__);
    // The arrays are the caller's: an engine object given as one is refused before an
    // entry is read (its members are handles, checked by kind below and by the caller).
    if (KvRefuseHandleInput(items, who, itemsName, static_cast<size_t>(count) * sizeof(T*)) != 0 ||
        KvRefuseHandleInput(intents, who, "intents", static_cast<size_t>(count) * sizeof(int)) != 0)
        throw KvGetLastError();
    if (items == nullptr) return; // the chain's own answer
    for (int i = 0; i < count; ++i)
    {
        if (items[i] == nullptr)
            throw KvError(
                3,
                KvString::printf("%s: profile %d: a profile of the chain is null", who, i).c_str(),
                "KvTrafo", __LINE__);
        if (intents != nullptr && !IsRenderingCode(intents[i]))
            throw KvError(
                3,
                KvString::printf("%s: intents[%d] %d is no rendering intent", who, i, intents[i])
                    .c_str(),
                "KvTrafo", __LINE__);
    }
}

// The call whose result a custom transform's callback values are taken into on this
// thread (KvCallbackValuesRoad), or null.
thread_local const char* tCallbackValuesRoad = nullptr;

// The transform behind a custom transform handle: the caller's callback converts each
// colour through two buffers of 16 values. Its class name is that of KvTrafo.
class KvCallbackTrafo : public KvTrafo
{
public:
    KvCallbackTrafo(int srcDim, int dstDim, unsigned long srcType, unsigned long dstType,
                    KvCustomTrafoProc fn, void* user)
        : fSrcDim(srcDim), fDstDim(dstDim), fSrcType(srcType), fDstType(dstType), fFn(fn),
          fUser(user)
    {
    }

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fDstDim; }
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fDstType; }

    KvVector Transform(const KvVector& colour) override
    {
        if (colour.GetDim() != fSrcDim)
            throw KvError(3, "custom transform: wrong number of channels", "KvKaleidon",
                          __LINE__);
        double in[kCustomChannels] = {};
        double out[kCustomChannels] = {};
        for (int i = 0; i < fSrcDim; ++i)
            in[i] = colour[i];
        const unsigned long r = fFn(in, out, fUser);
        if (r != 0) throw KvError(r, "custom transform: the callback failed", "KvKaleidon", __LINE__);
        KvVector values(fDstDim, fDstType, out);
        if (tCallbackValuesRoad != nullptr) CheckValues(values, tCallbackValuesRoad);
        return values;
    }

    // Each value a number, and within its destination type's range with the data gate's
    // margin where the type has one.
    void CheckValues(const KvVector& values, const char* who) const
    {
        const bool ranged =
            KvColorType::IsColorSpace(fDstType) && KvColorType::GetDim(fDstType) == fDstDim;
        for (int c = 0; c < fDstDim && c < values.GetDim(); ++c)
        {
            const double v = values[c];
            double lo = -HUGE_VAL, hi = HUGE_VAL;
            if (ranged) KvColorType::GetValueRange(fDstType, c, lo, hi);
            const double slack = ranged ? 1e-4 * (hi - lo) : 0.0;
            if (std::isfinite(v) && v >= lo - slack && v <= hi + slack) continue;
            const KvString limits = ranged ? KvString::printf("not within %g to %g of '%s'", lo, hi,
                                                              KvString().FromSig(fDstType).c_str())
                                           : KvString("not a finite number");
            throw KvError(10,
                          KvString::printf("%s: the custom transform's callback gave value %d of "
                                           "%d as %s, %s",
                                           who, c + 1, fDstDim,
                                           KvRefusedNumberText(v, lo, hi).c_str(), limits.c_str())
                              .c_str(),
                          "KvKaleidon", __LINE__);
        }
    }

private:
    int fSrcDim;
    int fDstDim;
    unsigned long fSrcType;
    unsigned long fDstType;
    KvCustomTrafoProc fFn;
    void* fUser;
};

// The built-in conversion of a custom transform handle made without a callback: a colour
// is held to its source type's value range first (with the data gate's margin), as the
// profiles' tables hold theirs; the plain formulas would carry L* 500 to RGB 2392.
class KvRangedConversion : public KvDefaultColorTrafo
{
public:
    KvRangedConversion(unsigned long srcType, unsigned long dstType)
        : KvDefaultColorTrafo(srcType, dstType), fType(srcType)
    {
    }

    KvVector Transform(const KvVector& colour) override
    {
        if (KvColorType::GetDim(fType) == colour.GetDim())
            for (int c = 0; c < colour.GetDim(); ++c)
            {
                const double v = colour[c];
                double lo = 0.0, hi = 0.0;
                KvColorType::GetValueRange(fType, c, lo, hi);
                const double slack = 1e-4 * (hi - lo);
                if (!(hi > lo) || (v >= lo - slack && v <= hi + slack)) continue;
                throw KvError(10,
                              KvString::printf("custom transform: the colour given has value %d "
                                               "of %d as %s, not within %g to %g of '%s'",
                                               c + 1, colour.GetDim(),
                                               KvRefusedNumberText(v, lo, hi).c_str(), lo, hi,
                                               KvString().FromSig(fType).c_str())
                                  .c_str(),
                              "KvKaleidon", __LINE__);
            }
        return KvDefaultColorTrafo::Transform(colour);
    }
    bool IsThreadSafe() const override { return true; }

private:
    unsigned long fType;
};

// The transform of another handle, as a transform built over it holds it (the
// exception transform, a chain of handles): shared, so that baking, loading or
// recalculating that handle reaches the wrapper too, but only as long as it keeps the
// channels and colour types the wrapper was built for. The wrapper reports those; a
// handle changed to another shape is refused (34) before anything is converted, every
// channel count asked first, as the multi-channel link refuses a changed member.
class KvFollowedTrafo : public KvTrafo
{
public:
    KvFollowedTrafo(KvTrafo* inner, const char* wrapper)
        : fInner(inner, false), fWrapper(wrapper), fShape(ShapeOf(*inner))
    {
    }

    int GetSrcDim() const override { return Checked().srcDim; }
    int GetDstDim(int) const override { return Checked().dstDim; }
    unsigned long GetSrcType() const override { return Checked().srcType; }
    unsigned long GetDstType(unsigned long) const override { return Checked().dstType; }

    KvVector Transform(const KvVector& colour) override
    {
        Checked();
        return fInner->Transform(colour);
    }
    bool IsThreadSafe() const override { return fInner->IsThreadSafe(); }
    KvMatrix TransformMatrix(const KvMatrix& in, KvProgress* progress) override
    {
        Checked();
        return fInner->TransformMatrix(in, progress);
    }
    bool CanMatch8() const override { return fInner->CanMatch8(); }
    bool CanMatch16() const override { return fInner->CanMatch16(); }
    void Match8(long width, long height, unsigned char* src, unsigned char* dst, int srcExtra,
                int dstExtra, KvProgress* progress) override
    {
        Checked();
        fInner->Match8(width, height, src, dst, srcExtra, dstExtra, progress);
    }
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override
    {
        Checked();
        fInner->MatchPlanes8(count, src, dst, srcStride, dstStride, progress);
    }
    void Match16(long width, long height, unsigned short* src, unsigned short* dst, int srcExtra,
                 int dstExtra, KvProgress* progress) override
    {
        Checked();
        fInner->Match16(width, height, src, dst, srcExtra, dstExtra, progress);
    }
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress* progress) override
    {
        Checked();
        fInner->MatchPlanes16(count, src, dst, srcStride, dstStride, progress);
    }

private:
    struct Shape
    {
        int srcDim = 0;
        int dstDim = 0;
        unsigned long srcType = 0;
        unsigned long dstType = 0;
        bool operator==(const Shape&) const = default;
    };

    static Shape ShapeOf(KvTrafo& t)
    {
        const unsigned long srcType = t.GetSrcType();
        return Shape{t.GetSrcDim(), t.GetDstDim(0), srcType, t.GetDstType(srcType)};
    }

    static KvString Text(const Shape& s)
    {
        return KvString::printf("%d channels ('%s') from %d ('%s')", s.dstDim,
                                KvColorType::GetName(s.dstType).c_str(), s.srcDim,
                                KvColorType::GetName(s.srcType).c_str());
    }

    const Shape& Checked() const
    {
        const Shape now = ShapeOf(*fInner.Get());
        if (now == fShape) return fShape;
        throw KvError(34,
                      KvString::printf("%s: its transform gives %s, but it was built over %s "
                                       "(a transform was changed since the %s was built: "
                                       "build it again)",
                                       fWrapper, Text(now).c_str(), Text(fShape).c_str(), fWrapper)
                          .c_str(),
                      "KvKaleidon", __LINE__);
    }

    KvSmartPtr<KvTrafo> fInner;
    const char* fWrapper;
    Shape fShape;
};

} // namespace

// Not exported: reached through the plug-in dispatch table only.
__attribute__((visibility("hidden"))) void* KvConcatenateTrafos(void* t1, void* t2, void* t3,
                                                                void* t4, void* t5, void* t6)
{
    return KvQuietFrame<void*>(nullptr,
                               [&]
                               {
                                   KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
                                   // A freed, foreign or busy handle: null, and the
                                   // last error names it.
                                   // A link never baked or loaded in the chain: null
                                   // too, not a chain whose every conversion fails.
                                   for (void* h : {t1, t2, t3, t4, t5, t6})
                                       if (h != nullptr)
                                       {
                                           KvCheckHandle(h, KvHandleKind::kTrafo,
                                                         "KvConcatenateTrafos");
                                           KvTrafo* t = KvKDNTrafo::GetTrafo(h, nullptr);
                                           if (t != nullptr && !KvKDNTrafo::IsEmpty(*t))
                                               KvKDNTrafo::RefuseConvertingNothing(
                                                   t, "KvConcatenateTrafos");
                                       }
                                   for (void* h : {t1, t2, t3, t4, t5, t6})
                                       if (KvTrafo* t = KvKDNTrafo::GetTrafo(h, nullptr))
                                           list->AddBack(new KvFollowedTrafo(t, "chain of transforms"),
                                                         true);
                                   return KvKDNTrafo::NewTrafoRef(list.Get(), false);
                               });
}

// --- exported functions ----------------------------------------------------------------

extern "C" void* KvNewKvTrafoRef(void)
{
    return KvQuietFrame<void*>(nullptr,
                               [] { return KvKDNTrafo::NewTrafoRef(new KvTrafo(), true); });
}

extern "C" void KvFreeKvTrafoRef(void* trafo)
{
    KvQuietFrame(0,
                 [&]
                 {
                     KvKDNTrafo::DeleteTrafoRef(trafo);
                     return 0;
                 });
}

extern "C" long KvGetTrafoSrcDim(void* trafo)
{
    return KvQuietFrame<long>(0,
                              [&]() -> long
                              {
                                  // A dead or busy handle answers 0 and leaves its message.
                                  KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvGetTrafoSrcDim");
                                  KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, nullptr);
                                  return t != nullptr ? t->GetSrcDim() : 0;
                              });
}

extern "C" long KvGetTrafoDstDim(void* trafo)
{
    return KvQuietFrame<long>(0,
                              [&]() -> long
                              {
                                  // A dead or busy handle answers 0 and leaves its message.
                                  KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvGetTrafoDstDim");
                                  KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, nullptr);
                                  return t != nullptr ? t->GetDstDim(0) : 0;
                              });
}

extern "C" long KvGetTrafoSrcType(void* trafo)
{
    return KvQuietFrame<long>(0,
                              [&]() -> long
                              {
                                  // A dead or busy handle answers 0 and leaves its message.
                                  KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvGetTrafoSrcType");
                                  KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, nullptr);
                                  return t != nullptr ? static_cast<long>(t->GetSrcType()) : 0;
                              });
}

extern "C" long KvGetTrafoDstType(void* trafo)
{
    return KvQuietFrame<long>(0,
                              [&]() -> long
                              {
                                  // A dead or busy handle answers 0 and leaves its message.
                                  KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvGetTrafoDstType");
                                  KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, nullptr);
                                  return t != nullptr ? static_cast<long>(t->GetDstType(0)) : 0;
                              });
}

extern "C" long KvDoTrafo(void* trafo, const double* in, double* out)
{
    return KvCallFrame(
        [&]() -> long
        {
            // The handle first (a null, freed or busy one is named as such), then the colour.
            KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvDoTrafo");
            if (in == nullptr || out == nullptr) return KvArgError("KvDoTrafo: no colour");
            if (const long r = KvRefuseHandleOutput(out, "KvDoTrafo", "out")) return r;
            KvTrafo* t = KvKDNTrafo::HeldTrafo(trafo, "KvDoTrafo");
            const int n = t->GetSrcDim();
            if (const long r = KvRefuseHandleInput(
                    in, "KvDoTrafo", "in", static_cast<size_t>(n > 0 ? n : 1) * sizeof(double)))
                return r;
            // The caller's array holds exactly the destination dimension the handle
            // reports, taken before converting: a transform that changes its channels
            // while it converts never has more values written than that.
            const int m = t->GetDstDim(0);
            if (const long r = KvRefuseHandleOutput(
                    out, "KvDoTrafo", "out", static_cast<size_t>(m > 0 ? m : 1) * sizeof(double)))
                return r;
            KvVector colour(n, t->GetSrcType(), in);
            KvCheckFiniteRange("KvDoTrafo: the colour given", colour, -HUGE_VAL, HUGE_VAL, 3);
            // A linearization's curves span its type's range: a calculated curve holds its
            // end values beyond it, and the identity of a new handle (or a gamma) does the
            // same, so device values outside the range are clipped alike on every one.
            if (t->Cast("KvColorLinearization") != nullptr &&
                KvColorType::IsColorSpace(colour.GetType()) &&
                KvColorType::GetDim(colour.GetType()) == n)
                for (int i = 0; i < n; ++i)
                {
                    double lo = 0.0, hi = 0.0;
                    KvColorType::GetValueRange(colour.GetType(), i, lo, hi);
                    if (lo < hi) colour.Value(i) = std::clamp(colour.Value(i), lo, hi);
                }
            KvVector result;
            {
                const KvCallbackValuesRoad road("KvDoTrafo");
                t->TransformVectorData(colour, result);
            }
            if (result.GetDim() != m || t->GetDstDim(0) != m)
                throw KvError(23,
                              KvString::printf("KvDoTrafo: the transform gave %d values for the "
                                               "%d channels it reports",
                                               result.GetDim(), m)
                                  .c_str(),
                              "KvKaleidon", __LINE__);
            // A colour that became no number is a failure, not a result.
            KvCheckFiniteRange("KvDoTrafo: the converted colour", result, -HUGE_VAL, HUGE_VAL);
            for (int i = 0; i < result.GetDim(); ++i)
                out[i] = result[i];
            return 0;
        });
}

extern "C" long KvGetICCProfileTrafo(void** out, void* iccProfile, int toPCS, int intent)
{
    if (out == nullptr) return KvArgError("KvGetICCProfileTrafo: no out");
    if (const long r = KvRefuseHandleOutput(out, "KvGetICCProfileTrafo", "out", sizeof(void*)))
        return r;
    // Null on every failure, a null profile included, as the chains below answer: what
    // *out held before is never mistaken for a result of this call.
    *out = nullptr;
    if (iccProfile == nullptr) return KvArgError("KvGetICCProfileTrafo: no profile");
    if (const long r = KvRefuseRenderingCode(intent, "KvGetICCProfileTrafo", "intent")) return r;
    return KvCallFrame(
        [&]() -> long
        {
            const KvICCProfile& profile = KvHeldProfile(iccProfile, "KvGetICCProfileTrafo");
            KvTrafo* trafo = toPCS != 0 ? profile.NewDCS2PCSTrafo(intent, -3, nullptr)
                                        : profile.NewPCS2DCSTrafo(intent, -3, nullptr);
            // The transform reads the profile's tags in place: a call on it uses the profile.
            std::vector<const void*> held{iccProfile};
            void* handle = KvKDNTrafo::NewTrafoRef(trafo, true);
            KvSetHeldHandles(handle, KvHandleKind::kTrafo, std::move(held));
            *out = handle;
            return 0;
        });
}

namespace
{

// A chain of profile files as one transform: it starts in srcType when that is given
// and ends in dstType when that is given (a CIE end converts to another CIE type; any
// other difference is 10). Refusals name the function the caller called (who) and the
// file by its place in the chain.
long ConcatProfileFiles(const char* who, void** out, unsigned long srcType, unsigned long dstType,
                        int count, KvFileSpec** files, int* intents)
{
    if (out == nullptr) return KvArgError(KvString::printf("%s: no out", who).c_str());
    if (const long r = KvRefuseHandleOutput(out, who, "out", sizeof(void*))) return r;
    *out = nullptr;
    // A type of either end is "not given" (0) or a colour space.
    for (const unsigned long type : {srcType, dstType})
        if (type != 0 && !KvColorType::IsColorSpace(type))
            return KvArgError(KvString::printf("%s: no colour type", who).c_str());
    return KvCallFrame(
        [&]() -> long
        {
            // Beyond ten files the chain refuses the count before it reads an entry.
            if (count <= kMaxChainFiles) CheckChain(count, files, "files", intents, who);
            if (count <= kMaxChainFiles && files != nullptr)
                for (int i = 0; i < count; ++i)
                {
                    const KvString entry = KvString::printf("%s: profile %d", who, i);
                    KvCheckHandle(files[i], KvHandleKind::kFileSpec, entry.c_str());
                }
            KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
            if (srcType != 0) list->AddBack(new KvDefaultColorTrafo(srcType, srcType), true);
            KvICCConcatenation::CatICCFileList(list.Get(), count, files, intents, 0);
            const unsigned long end = list->GetDstType(srcType);
            if (dstType != 0 && dstType != end)
            {
                if (!KvColorType::IsCIESpace(dstType) || !KvColorType::IsCIESpace(end))
                    throw KvError(
                        10, KvString::printf("%s: the chain does not end in dstType", who).c_str(),
                        __FILE__, __LINE__);
                list->AddBack(new KvDefaultColorTrafo(0, dstType), true);
            }
            *out = KvKDNTrafo::NewTrafoRef(list.Get(), false);
            return 0;
        });
}

} // namespace

extern "C" long KvConcatICCProfilesEx(void** out, unsigned long srcType, unsigned long dstType,
                                      int count, KvFileSpec** files, int* intents)
{
    return ConcatProfileFiles("KvConcatICCProfilesEx", out, srcType, dstType, count, files,
                              intents);
}

extern "C" long KvConcatICCProfiles(void** out, int count, KvFileSpec** files, int* intents)
{
    return ConcatProfileFiles("KvConcatICCProfiles", out, 0, 0, count, files, intents);
}

extern "C" long KvConcatICCProfileRefs(void** out, int count, void** iccProfiles, int* intents)
{
    if (out == nullptr) return KvArgError("KvConcatICCProfileRefs: no out");
    if (const long r = KvRefuseHandleOutput(out, "KvConcatICCProfileRefs", "out", sizeof(void*)))
        return r;
    *out = nullptr;
    return KvCallFrame(
        [&]() -> long
        {
            CheckChain(count, iccProfiles, "iccProfiles", intents, "KvConcatICCProfileRefs");
            std::vector<KvICCProfile*> profiles;
            if (iccProfiles != nullptr)
                for (int i = 0; i < count; ++i)
                {
                    const KvString who = KvString::printf("KvConcatICCProfileRefs: profile %d", i);
                    profiles.push_back(&KvHeldProfile(iccProfiles[i], who.c_str()));
                }
            KvICCProfile* none = nullptr;
            KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
            KvICCConcatenation::CatProfileList(
                list.Get(), count,
                iccProfiles == nullptr ? nullptr : (profiles.empty() ? &none : profiles.data()),
                intents, 0);
            // The chain reads the profiles' tags in place: a call on it uses them.
            std::vector<const void*> held;
            if (iccProfiles != nullptr) held.assign(iccProfiles, iccProfiles + count);
            void* handle = KvKDNTrafo::NewTrafoRef(list.Get(), false);
            KvSetHeldHandles(handle, KvHandleKind::kTrafo, std::move(held));
            *out = handle;
            return 0;
        });
}

extern "C" void* KvNewCustomTrafoRef(int srcDim, int dstDim, unsigned long srcType,
                                     unsigned long dstType, KvCustomTrafoProc fn, void* user)
{
    return KvQuietFrame<void*>(
        nullptr,
        [&]() -> void*
        {
            // Types and counts are checked alike with and without a callback, before anything
            // is made. A type given is a colour type the engine knows (0 leaves the side
            // untyped): an unknown one would reach a profile's header unchecked.
            for (const auto& [type, side] :
                 {std::pair<unsigned long, const char*>(srcType, "source"),
                  std::pair<unsigned long, const char*>(dstType, "destination")})
            {
                if (type != 0 && !KvColorType::IsColorSpace(type))
                {
                    KvArgError(KvString::printf("KvNewCustomTrafoRef: the %s's colour type '%s' "
                                                "is no colour type",
                                                side, KvString().FromSig(type).c_str())
                                   .c_str());
                    return nullptr;
                }
                // The default conversion goes from one colour type to another.
                if (type == 0 && fn == nullptr)
                {
                    KvArgError(KvString::printf("KvNewCustomTrafoRef: without a callback the %s "
                                                "needs a colour type",
                                                side)
                                   .c_str());
                    return nullptr;
                }
            }
            // The callback exchanges values through buffers of 16: refused before any
            // buffer could be filled past its end.
            for (const auto& [dim, side] : {std::pair<int, const char*>(srcDim, "source"),
                                            std::pair<int, const char*>(dstDim, "destination")})
                if (dim < 0 || dim > kCustomChannels)
                {
                    KvArgError(KvString::printf("KvNewCustomTrafoRef: the %s has %d channels, "
                                                "not 0 (its colour type's) to %d",
                                                side, dim, kCustomChannels)
                                   .c_str());
                    return nullptr;
                }
            // A channel count given beside a colour type is that type's count: five outputs
            // typed as four inks met every later call with an internal or no reason.
            auto contradicts = [](int dim, unsigned long type, const char* side)
            {
                if (dim == 0 || !KvColorType::IsColorSpace(type) ||
                    KvColorType::GetDim(type) <= 0 || dim == KvColorType::GetDim(type))
                    return false;
                KvArgError(KvString::printf("KvNewCustomTrafoRef: the %s has %d channels, its "
                                            "colour type '%s' %d",
                                            side, dim, KvString().FromSig(type).c_str(),
                                            KvColorType::GetDim(type))
                               .c_str());
                return true;
            };
            if (contradicts(srcDim, srcType, "source") ||
                contradicts(dstDim, dstType, "destination"))
                return nullptr;
            if (fn == nullptr)
                return KvKDNTrafo::NewTrafoRef(new KvRangedConversion(srcType, dstType), true);
            if (srcDim == 0 && KvColorType::IsColorSpace(srcType))
                srcDim = KvColorType::GetDim(srcType);
            if (dstDim == 0 && KvColorType::IsColorSpace(dstType))
                dstDim = KvColorType::GetDim(dstType);
            // No dimension given and no colour type to take it from.
            if (srcDim == 0 || dstDim == 0)
            {
                KvArgError("KvNewCustomTrafoRef: no channel count and no colour type");
                return nullptr;
            }
            if (srcDim > kCustomChannels || dstDim > kCustomChannels)
            {
                KvArgError(KvString::printf("KvNewCustomTrafoRef: more than %d channels (a colour "
                                            "type of %d and %d)",
                                            kCustomChannels, srcDim, dstDim)
                               .c_str());
                return nullptr;
            }
            return KvKDNTrafo::NewTrafoRef(
                new KvCallbackTrafo(srcDim, dstDim, srcType, dstType, fn, user), true);
        });
}

// The transform followed by a colour exception for its source and destination types; the
// source colour reaches the exception through a reference-vector transform in front.
extern "C" void* KvNewExceptionTrafoRef(void* trafo, long exceptions, double rangePercent,
                                        const char* exceptionColors)
{
    return KvQuietFrame<void*>(
        nullptr,
        [&]() -> void*
        {
            KvTrafo* t = KvKDNTrafo::HeldTrafo(trafo, "KvNewExceptionTrafoRef");
            // The range is the percentage of "DLExceptionRange": the same row holds it.
            KvString message;
            if (KvCheckOption("DLExceptionRange", rangePercent, &message, kOptLink) != 0)
            {
                KvArgError(("KvNewExceptionTrafoRef: " + message).c_str());
                return nullptr;
            }
            // The exception word is the 32-bit flag word of "DLExceptions" (every bit a
            // flag): a negative word or one with bits beyond 32 names no exceptions.
            if (KvCheckOption("DLExceptions", static_cast<double>(exceptions), &message,
                              kOptLink) != 0)
            {
                KvArgError(("KvNewExceptionTrafoRef: " + message).c_str());
                return nullptr;
            }
            const unsigned long srcType = t->GetSrcType();
            const unsigned long dstType = t->GetDstType(srcType);
            // Snapping output channels to the ends of their range is meant for device
            // values (inks to 0 and 100, RGB to 0 and 255): a CIE colour would lose every a*
            // and b* up to 1, a cyan becoming a neutral grey.
            if ((exceptions & KvColorException::kClipToEdge) != 0 &&
                !KvColorType::IsDeviceSpace(dstType))
            {
                KvArgError(KvString::printf("KvNewExceptionTrafoRef: ClipToEdge (0x10000) snaps "
                                            "device values to the ends of their range; the "
                                            "transform gives '%s'",
                                            KvColorType::GetName(dstType).c_str())
                               .c_str());
                return nullptr;
            }
            KvSmartPtr<KvColorException> e(new KvColorException(srcType, dstType), true);
            e->SetExceptions(exceptions);
            e->SetExceptionRange(rangePercent * 0.01);
            // The text's refusals name this call and its argument.
            try
            {
                e->SetExceptionColors(exceptionColors != nullptr ? exceptionColors : "");
            }
            catch (const KvError& refused)
            {
                throw KvError(refused.GetErr(),
                              KvString::printf("KvNewExceptionTrafoRef: exceptionColors: %s",
                                               refused.GetMessage() != nullptr
                                                   ? refused.GetMessage()
                                                   : "the text is refused")
                                  .c_str(),
                              "KvTrafoFunctions", __LINE__);
            }
            KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
            list->AddBack(new KvSetRefVectorTrafo(e.Get(), false), true);
            list->AddBack(new KvFollowedTrafo(t, "exception transform"), true);
            list->AddBack(e.Get(), false);
            return KvKDNTrafo::NewTrafoRef(list.Get(), false);
        });
}

KvCallbackValuesRoad::KvCallbackValuesRoad(const char* who) noexcept : fOuter(tCallbackValuesRoad)
{
    tCallbackValuesRoad = who;
}

KvCallbackValuesRoad::~KvCallbackValuesRoad()
{
    tCallbackValuesRoad = fOuter;
}
