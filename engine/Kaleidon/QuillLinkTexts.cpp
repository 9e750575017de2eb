#include "Kaleidon/QuillLinkTexts.h"

#include <cmath>
#include <cstring>

#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvVector.h"

namespace
{
constexpr int kMaxChannels = 15;
constexpr int kMaxTVIPairs = 1024;

std::vector<KvString> Tokens(const KvString& text)
{
    std::vector<KvString> out;
    long pos = 0;
    for (;;)
    {
        KvString t = text.ReadString(pos, false);
        if (t.isEmpty()) break;
        out.push_back(t);
    }
    return out;
}

// A plain decimal number: sign, digits with at most one point (or comma), exponent.
bool IsNumber(const KvString& t)
{
    const char* s = t.c_str();
    const char* end = s + t.length();
    if (s < end && (*s == '+' || *s == '-')) ++s;
    int digits = 0;
    bool point = false;
    for (; s < end && ((*s >= '0' && *s <= '9') || *s == '.' || *s == ','); ++s)
    {
        if (*s == '.' || *s == ',')
        {
            if (point) return false;
            point = true;
        }
        else
            ++digits;
    }
    if (digits == 0) return false;
    if (s < end && (*s == 'e' || *s == 'E'))
    {
        ++s;
        if (s < end && (*s == '+' || *s == '-')) ++s;
        int exp = 0;
        for (; s < end && *s >= '0' && *s <= '9'; ++s)
            ++exp;
        if (exp == 0) return false;
    }
    return s == end && std::isfinite(t.atof());
}

double Number(const KvString& t, const char* what, int line)
{
    if (!IsNumber(t)) throw KvError(3, what, "KaleidonProfiler", line);
    return t.atof();
}

int Channel(const KvString& t, int count, const char* what)
{
    const double v = Number(t, what, 0);
    if (v != std::floor(v) || v < 0 || v >= count) throw KvError(3, what, "KaleidonProfiler", 0);
    return static_cast<int>(v);
}
} // namespace

QuillInkSplitChannels QuillParseInkSplitChannels(const KvString& text)
{
    static const char* const kWhat = "malformed ink-split channels";
    const std::vector<KvString> t = Tokens(text);
    if (t.size() < 2 || t.size() % 2 != 0) throw KvError(3, kWhat, "KaleidonProfiler", 0);
    QuillInkSplitChannels r;
    r.src = Channel(t[0], kMaxChannels + 1, kWhat);
    r.dst = Channel(t[1], kMaxChannels + 1, kWhat);
    if (r.src < 1 || r.dst < 1) throw KvError(3, kWhat, "KaleidonProfiler", 0);
    for (size_t i = 2; i < t.size(); i += 2)
    {
        r.pairs.push_back(Channel(t[i], r.src, kWhat));
        r.pairs.push_back(Channel(t[i + 1], r.dst, kWhat));
    }
    return r;
}

KvString QuillInkSplitCurveProblem(const QuillInkSplitCurve& r)
{
    // Every value is a percentage of ink.
    const char* const names[4] = {"dark start", "dark maximum", "light maximum", "light end"};
    const double values[4] = {r.a, r.b, r.c, r.d};
    for (int k = 0; k < 4; ++k)
        if (values[k] > 100)
            return KvString::printf("the %s %g lies above 100 %%", names[k], values[k]);
    if (r.a < 0 || r.b < 0 || r.c < 0 || r.d < 0) return KvString();
    // Explicit curves: the dark ink ramps from its start to its maximum.
    if (!(r.b > r.a))
        return KvString::printf("the dark maximum %g does not lie above the dark start %g", r.b,
                                r.a);
    if (r.src == r.dst) return KvString();
    // The light curve is m(l) = h l^2 + g l with m(1) = end, g = 0.02 max (plus a root
    // when the end lies below the maximum, so that it peaks there), h = end - g. The dark
    // ink, (l - t m)/(1 - t m) scaled, rises from its start only while h < 0: an end at
    // twice the maximum or more (h >= 0) leaves the light ink alone the whole tone, and
    // the dark ink stays at 0 or jumps to its maximum at once (0 4 0 100 30 60 printed no
    // dark cyan, 0 4 0 100 40 100 jumped from 0 to 100 between 82 % and 84 %). An end
    // between the maximum and twice it is sound: the light ink then rises all the way to
    // its end (0 4 10 50 20 30 ends the light ink at 30).
    // Without a light maximum (g = 0) the light ink is m = end l^2, and an end of 100
    // makes it the solid tone alone at full input (1 - t m = 0 there).
    if (r.c == 0 && r.d >= 100)
        return KvString::printf("the light end %g without a light maximum lets the light ink "
                                "alone make the solid tone (the dark ink would not reach its "
                                "maximum)",
                                r.d);
    if (r.c > 0 && r.d >= 2 * r.c)
        return KvString::printf("the light end %g lies at or above twice the light maximum %g "
                                "(the light ink alone would make the whole tone, and the dark "
                                "ink would not rise to its maximum)",
                                r.d, r.c);
    // The dark ink starts where the light ink alone gives the tone of the dark start: a
    // light amount stands for the tone 1/t = m(s)/s of it. A light curve that peaks before
    // the start and falls towards it would make its peak stand for more than a solid
    // tone (t m > 1), and the dark ink would print before its start, up to a solid.
    if (r.a > 0 && r.c > 0)
    {
        double g = 0.02 * r.c;
        if (r.d < r.c) g += std::sqrt(0.0004 * r.c * (r.c - r.d));
        const double h = r.d / 100 - g, s = r.a / 100;
        const double peakAt = g / (-2 * h), atStart = h * s * s + g * s;
        const double tone = 100.0 * (r.c / 100) / (atStart / s);
        if (peakAt < s && !(tone < 100.0 - 1.0e-7))
            return KvString::printf("the light ink peaks at its maximum %g before the dark start "
                                    "%g and is down to %.3g there, so that its peak would stand "
                                    "for a tone of %.4g %%, more than a solid",
                                    r.c, r.a, 100.0 * atStart, tone);
    }
    return KvString();
}

KvString QuillInkSplitCurveText(const KvString& text, std::size_t record)
{
    const std::vector<KvString> t = Tokens(text);
    KvString out;
    for (size_t i = 6 * record; i < 6 * record + 6 && i < t.size(); ++i)
        out += (out.isEmpty() ? "" : " ") + t[i];
    return out;
}

std::vector<QuillInkSplitCurve> QuillParseInkSplitCurves(const KvString& text)
{
    static const char* const kWhat = "malformed ink-split curves";
    const std::vector<KvString> t = Tokens(text);
    if (t.size() % 6 != 0) throw KvError(3, kWhat, "KaleidonProfiler", 0);
    std::vector<QuillInkSplitCurve> out;
    for (size_t i = 0; i < t.size(); i += 6)
    {
        QuillInkSplitCurve c;
        c.src = Channel(t[i], kMaxChannels, kWhat);
        c.dst = Channel(t[i + 1], kMaxChannels, kWhat);
        double* v[4] = {&c.a, &c.b, &c.c, &c.d};
        for (int k = 0; k < 4; ++k)
        {
            *v[k] = t[i + 2 + k] == "Auto" ? -1.0 : Number(t[i + 2 + k], kWhat, 0);
            // Only "Auto" takes a value from the measurement data; a negative number is no
            // value of a curve.
            if (*v[k] < 0 && t[i + 2 + k] != "Auto")
                throw KvError(3,
                              KvString::printf("\"InkSplitCurves\" record %s %s %s %s %s %s: "
                                               "a negative value (\"Auto\" takes it from the "
                                               "measurement data)",
                                               t[i].c_str(), t[i + 1].c_str(), t[i + 2].c_str(),
                                               t[i + 3].c_str(), t[i + 4].c_str(),
                                               t[i + 5].c_str())
                                  .c_str(),
                              "KaleidonProfiler", 0);
        }
        if (c.src == c.dst) c.c = c.d = c.b;
        const KvString problem = QuillInkSplitCurveProblem(c);
        if (!problem.isEmpty())
            throw KvError(3,
                          KvString::printf("\"InkSplitCurves\" record %s %s %s %s %s %s: %s",
                                           t[i].c_str(), t[i + 1].c_str(), t[i + 2].c_str(),
                                           t[i + 3].c_str(), t[i + 4].c_str(),
                                           t[i + 5].c_str(), problem.c_str())
                              .c_str(),
                          "KaleidonProfiler", 0);
        out.push_back(c);
    }
    return out;
}

namespace
{
KvString TVIAimCurveProblem(const KvVector& tones, const KvVector& increases);
} // namespace

KvString QuillTVIPairsProblem(const KvString& text)
{
    const std::vector<KvString> t = Tokens(text);
    if (t.size() < 4 || t.size() % 2 != 0 || t.size() > 2 * kMaxTVIPairs)
        return KvString::printf("%d numbers, not 2 to %d pairs", static_cast<int>(t.size()),
                                kMaxTVIPairs);
    const int n = static_cast<int>(t.size() / 2);
    KvVector x(n), y(n);
    for (int i = 0; i < n; ++i)
    {
        const KvString& tone = t[2 * static_cast<size_t>(i)];
        const KvString& increase = t[2 * static_cast<size_t>(i) + 1];
        if (!IsNumber(tone) || !IsNumber(increase))
            return KvString::printf("pair %d \"%s %s\" is not two numbers", i + 1,
                                    KvEchoText(tone.c_str(), 40).c_str(),
                                    KvEchoText(increase.c_str(), 40).c_str());
        x(i) = tone.atof() * 0.01;
        y(i) = increase.atof() * 0.01;
    }
    // The curve runs through tone + increase at every inner tone: tones and aims rise
    // strictly and stay within 0..100 %, else the curve folds back or clips.
    for (int i = 0; i < n; ++i)
    {
        const double aim = x(i) + y(i);
        const char* problem = nullptr;
        if ((i == 0 || i == n - 1) && y(i) != 0)
            problem = i == 0 ? "the first increase is not 0 (a target starts and ends at 0)"
                             : "the last increase is not 0 (a target starts and ends at 0)";
        else if (x(i) < 0 || x(i) > 1)
            problem = "a tone outside 0..100 %";
        else if (i > 0 && x(i) <= x(i - 1))
            problem = "a tone that does not rise";
        else if (aim < 0 || aim > 1)
            problem = "an aim (tone + increase) outside 0..100 %";
        else if (i > 0 && aim <= x(i - 1) + y(i - 1))
            problem = "an aim (tone + increase) that does not rise";
        if (problem != nullptr)
            return KvString::printf(
                "pair %d \"%s %s\": %s", i + 1,
                KvEchoText(t[2 * static_cast<size_t>(i)].c_str(), 40).c_str(),
                KvEchoText(t[2 * static_cast<size_t>(i) + 1].c_str(), 40).c_str(), problem);
    }
    return TVIAimCurveProblem(x, y);
}

void QuillParseTVIPairs(const KvString& text, KvVector& tones, KvVector& increases)
{
    const KvString problem = QuillTVIPairsProblem(text);
    if (!problem.isEmpty())
        throw KvError(3,
                      KvString::printf("LinearizationTVIChannel \"%s\": %s",
                                       KvEchoText(text.c_str(), 200).c_str(), problem.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    const std::vector<KvString> t = Tokens(text);
    const int n = static_cast<int>(t.size() / 2);
    KvVector x(n), y(n);
    for (int i = 0; i < n; ++i)
    {
        x(i) = t[2 * static_cast<size_t>(i)].atof() * 0.01;
        y(i) = t[2 * static_cast<size_t>(i) + 1].atof() * 0.01;
    }
    tones = x;
    increases = y;
}

namespace
{
// Entry i of the numbers of a text, or fallback when the text has fewer.
double Entry(const KvString& text, int i, double fallback)
{
    const std::vector<KvString> t = Tokens(text);
    if (i < 0 || static_cast<size_t>(i) >= t.size()) return fallback;
    return Number(t[static_cast<size_t>(i)], "a tone value increase is no number", 3773);
}

// Why the aim curve of tones and increases (as the linearization builds it, through tone +
// increase at every inner tone, clamped to 0..100 %) cannot be followed, or the empty
// text: between the given points it may pass 100 % early, dip below 0 % or bend back,
// and the linearization would then print the solid (or the paper) over a whole range.
// Every sample must lie above the one before.
KvString TVIAimCurveProblem(const KvVector& tones, const KvVector& increases)
{
    const int m = tones.GetDim();
    KvVector x(m), y(m);
    for (int i = 0; i < m; ++i)
    {
        x[i] = tones[i];
        y[i] = i > 0 && i < m - 1 ? tones[i] + increases[i] : tones[i];
    }
    KvCurveLinearization curve;
    curve.CalcToneCurve(x, y, kCurveSamples);
    const KvVector s = curve.GetInterpolationCurve();
    const int n = s.GetDim();
    auto tone = [n](int i) { return 100.0 * i / (n - 1); };
    for (int i = 1; i < n; ++i)
    {
        if (s[i] > s[i - 1]) continue;
        if (s[i - 1] >= 1.0)
            return KvString::printf("the aim reaches 100 %% at the tone of %.1f %% and stays "
                                    "there to the end",
                                    tone(i - 1));
        if (s[i] <= 0.0)
        {
            int k = i;
            while (k + 1 < n && s[k + 1] <= 0.0)
                ++k;
            return KvString::printf("the aim stays at 0 %% up to the tone of %.1f %%", tone(k));
        }
        return KvString::printf("the aim %s at the tone of %.1f %% (%.3f %% after %.3f %%)",
                                s[i] < s[i - 1] ? "falls" : "stops rising", tone(i), 100 * s[i],
                                100 * s[i - 1]);
    }
    return KvString();
}
} // namespace

KvString QuillTVIQuartersProblem(double a, double b, double c)
{
    KvVector x(5, 0, 0.0, 0.25, 0.5, 0.75), y(5, 0, 0.0, a * 0.01, b * 0.01, c * 0.01);
    x(4) = 1.0;
    y(4) = 0.0;
    return TVIAimCurveProblem(x, y);
}

void QuillTVITarget(const KvString& tvi50, const KvString& tvi25, const KvString& tvi75,
                    const KvString& channelText, int channel, KvVector& tones, KvVector& increases)
{
    KvVector x, y;
    KvString asked;
    if (!Tokens(channelText).empty())
    {
        asked = KvString::printf("\"LinearizationTVIChannel%d\" \"%s\"", channel,
                                 KvEchoText(channelText.c_str(), 200).c_str());
        const KvString problem = QuillTVIPairsProblem(channelText);
        if (!problem.isEmpty())
            throw KvError(3, KvString::printf("%s: %s", asked.c_str(), problem.c_str()).c_str(),
                          "KaleidonProfiler", __LINE__);
        QuillParseTVIPairs(channelText, x, y);
    }
    else
    {
        const double b = Entry(tvi50, channel, 0.0) * 0.01;
        const double a = Entry(tvi25, channel, b * 100 * 0.75) * 0.01;
        const double c = Entry(tvi75, channel, b * 100 * 0.75) * 0.01;
        x = KvVector(5, 0, 0.0, 0.25, 0.5, 0.75);
        x(4) = 1.0;
        y = KvVector(5, 0, 0.0, a, b, c);
        asked = KvString::printf("\"LinearizationTVI25\", \"LinearizationTVI\", "
                                 "\"LinearizationTVI75\" of channel %d (increases %g, %g, %g "
                                 "at 25, 50, 75 %%)",
                                 channel, a * 100, b * 100, c * 100);
    }
    const KvString problem = TVIAimCurveProblem(x, y);
    if (!problem.isEmpty())
        throw KvError(3, KvString::printf("%s: %s", asked.c_str(), problem.c_str()).c_str(),
                      "KaleidonProfiler", __LINE__);
    tones = x;
    increases = y;
}
