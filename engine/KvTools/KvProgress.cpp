#include "KvTools/KvProgress.h"

#include <cmath>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvSystem/KvSystem.h"

namespace
{
// The wait between two reports of a timed progress (milliseconds).
constexpr long kTimedStepMs = 50;
} // namespace

void KvProgress::DoStatus(const KvString&) {}

void KvProgressEx::DoTimedProgress(double target, long milliseconds)
{
    if (progress >= target) return;
    if (milliseconds > 49)
    {
        // The time counted is the time waited for, 50 ms a step, not the clock: a busy
        // machine makes the steps slower, never fewer, so the reports stay the same.
        const double from = progress;
        long waited = 0;
        do
        {
            KvSystem::Delay(kTimedStepMs);
            waited += kTimedStepMs;
            double t = static_cast<double>(waited) / static_cast<double>(milliseconds);
            t = t > 1.0 ? 1.0 : t;
            DoProgress((1.0 - t) * from + t * target);
        } while (waited < milliseconds);
    }
    DoProgress(target);
}

KvLoopProgress::KvLoopProgress(KvProgress* progress, long count, double from, double span)
    : fProgress(progress), fCount(count > 0 ? count : 0),
      fPoints(count < kPoints ? (count > 0 ? count : 0) : kPoints), fFrom(from), fSpan(span)
{
}

void KvLoopProgress::Reached(long done)
{
    if (fProgress == nullptr) return;
    // done * points >= k * count, in long: count and points stay far below its range.
    while (fNext <= fPoints && done * fPoints >= fNext * fCount)
    {
        const double local = static_cast<double>(fNext) / static_cast<double>(fPoints);
        ++fNext;
        fProgress->DoProgress(fFrom + fSpan * local);
    }
}

KvSubProgress::KvSubProgress(KvProgress* parent_, double min_, double max_)
    : parent(parent_), min(min_), max(max_)
{
}

void KvSubProgress::DoProgress(double fraction)
{
    progress = fraction;
    if (parent) parent->DoProgress(GetProgress());
}

void KvSubProgress::DoStatus(const KvString& text)
{
    if (parent) parent->DoStatus(text);
}

double KvSubProgress::GetProgress()
{
    return min + progress * (max - min);
}

void KvSubProgress::SetMinMax(double min_, double max_)
{
    min = min_;
    max = max_;
}

void KvSubProgress::GetMinMax(double& min_, double& max_) const
{
    min_ = min;
    max_ = max;
}

void KvSubProgress::SetNextMax(double next)
{
    const double f = progress;
    double start;
    if (min > f && max > f)
        start = min < max ? min : max;
    else if (min < f && max < f)
        start = min > max ? min : max;
    else
        start = f;
    min = start;
    max = next;
    DoProgress(0.0);
}

void KvSubProgress::ClearSteps()
{
    steps.Clear();
}

void KvSubProgress::AddStep(double weight)
{
    if (steps.GetCount() == 0) steps.AddBack(0.0);
    steps.AddBack(weight);
}

void KvSubProgress::NormalizeSteps()
{
    const int n = steps.GetCount();
    if (n < 2) return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        sum += steps[i];
        steps[i] = sum;
    }
    // All weights 0: leave the running sums (all 0) rather than dividing by 0.
    if (sum == 0.0) return;
    for (int i = 0; i < n; ++i)
        steps[i] = steps[i] / sum;
}

void KvSubProgress::SetStep(int step)
{
    currentStep = step;
    const KvArray<double>& s = steps;
    SetMinMax(s[step], s[step + 1]);
}

void KvSubProgress::NextStep()
{
    ++currentStep;
    if (currentStep >= steps.GetCount() - 1)
    {
        SetMinMax(1.0, 1.0);
        return;
    }
    const KvArray<double>& s = steps;
    SetMinMax(s[currentStep], s[currentStep + 1]);
}

int KvSubProgress::GetStepCount()
{
    return steps.GetCount() - 1;
}

KvCallBackProgress::KvCallBackProgress(KvProgressCallBack callback_, void* user_)
    : callback(callback_), user(user_)
{
}

void KvCallBackProgress::DoProgress(double fraction)
{
    progress = fraction;
    if (!callback) return;
    const double scaled = fraction * 1000.0;
    // Truncated toward zero; a fraction that is not a finite number reports 0.
    const long done =
        std::isfinite(scaled) && std::fabs(scaled) < 1e15 ? static_cast<long>(scaled) : 0;
    const unsigned long answer = callback(done, 1000, user);
    if (answer != 0) throw KvError(answer, nullptr, __FILE__, __LINE__);
}
