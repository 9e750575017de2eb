// Readers of the option texts of the ink-split and linearization links: blank-separated
// tokens, numbers read the same in every locale. A malformed text is error 3 (ArgErr);
// nothing is half read.
#pragma once

#include <cstddef>
#include <vector>

class KvString;
class KvVector;

struct QuillInkSplitChannels
{
    int src = 0;
    int dst = 0;
    std::vector<int> pairs; // source, destination, source, destination, ...
};

struct QuillInkSplitCurve
{
    int src = 0;
    int dst = 0;
    double a = 0, b = 0, c = 0, d = 0; // "Auto" is -1
};

// "InkSplitChannels": source and destination channel count (1..15) and pairs of channel
// indices within them.
QuillInkSplitChannels QuillParseInkSplitChannels(const KvString& text);
// "InkSplitCurves": records of source, destination and four values (numbers or "Auto");
// equal channels take b for c and d. A record whose values cannot give its curves
// (QuillInkSplitCurveProblem) is error 3 naming it.
std::vector<QuillInkSplitCurve> QuillParseInkSplitCurves(const KvString& text);
// Record i (from 0) of an "InkSplitCurves" text as written, its six tokens.
KvString QuillInkSplitCurveText(const KvString& text, std::size_t record);
// Why a record read cannot give the curves it asks for, or the empty text: each value
// at most 100; explicit values with the dark maximum above the dark start and, for two
// channels, the light end below twice the light maximum, and a light peak before the
// dark start that stands for less than a solid tone.
KvString QuillInkSplitCurveProblem(const QuillInkSplitCurve& r);
// A "LinearizationTVIChannel" text: pairs of tone value and increase in percent, at
// least two, the first and the last increase 0; tones and increases as fractions.
void QuillParseTVIPairs(const KvString& text, KvVector& tones, KvVector& increases);
// Why a "LinearizationTVIChannel" text is no such target, naming the pair at fault (its
// number and text), or the empty text: 2 to 1024 pairs of numbers, the first and the last
// increase 0, tones and aims (tone + increase) rising within 0..100 %, and an aim curve
// that rises between them. The option's row and the parser above share it.
KvString QuillTVIPairsProblem(const KvString& text);

// The tone value increase target of one channel: tones 0, 0.25, 0.5, 0.75, 1 with
// increases 0, a, b, c, 0 from entry channel of tvi50 (b, 0 when missing), tvi25 (a,
// else 0.75 b) and tvi75 (c, else 0.75 b), in percent; a channel text with numbers
// replaces both (QuillParseTVIPairs). The aim curve the target makes (tone + increase
// between the points, as the linearization builds it) must rise over the whole range:
// one that reaches 100 % before the end, stays at 0 % or bends back is error 3 naming
// the options, the channel and the tone.
// Why the aim curve of increases a, b and c (percent) at 25, 50 and 75 % cannot be
// followed (as QuillTVITarget finds it), or the empty text.
KvString QuillTVIQuartersProblem(double a, double b, double c);
void QuillTVITarget(const KvString& tvi50, const KvString& tvi25, const KvString& tvi75,
                    const KvString& channelText, int channel, KvVector& tones,
                    KvVector& increases);

// The table grid of an ink-limit link of the given channels (1..15). Its limiter weighs
// every node over the 2^n combinations of the n inks, so a table of N nodes costs N x 2^n
// such terms; the link holds at most 2^30 of them, the work of the table of the corners of
// 15 channels (2 points each, 32,768 nodes), so that every channel count has a grid that
// fits: at most 2^(30 - n) nodes. asked is "GridA2B0" (below 2: none given): a grid past
// the budget is error 3 naming the option, the channels and the nodes. Else the preset's
// points, fewer where they pass the budget (never fewer than 2): a default is never
// refused.
int QuillInkLimitLinkGrid(int channels, int preset, long asked);
// The most nodes of an ink-limit link's table of the given channels.
double QuillInkLinkMostNodes(int channels);
