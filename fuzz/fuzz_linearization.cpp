// Reads arbitrary text as a linearization (LinearizationText). A read either fails with
// error 3 and leaves the curves as they were, or gives curves of finite values that apply
// without a crash, to finite results, and (when there is at least one) whose text reads
// back to curves of the same sample counts and values.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVectorLinearization.h"

#include "FuzzSupport.h"

namespace
{

bool SameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    // Values are read at single precision and printed with six decimals.
    return std::fabs(a - b) <= 1e-6 + 1e-6 * std::fabs(a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    KvVectorLinearization lin;
    lin.SetDim(2);
    lin.SetCurves(2.0);
    try
    {
        lin.SetString(text);
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 3, "the linearization reader raises an undocumented error");
        Check(lin.GetDim() == 2 && lin.GetCurve(1).IsGammaCurve(),
              "a refused text changed the curves");
        return 0;
    }
    const int n = lin.GetDim();
    for (int i = 0; i < n; ++i)
    {
        const KvCurveLinearization& c = lin.GetCurve(i);
        Check(c.GetDim() >= 0, "a text gave a coded curve");
        const KvVector values = c.GetInterpolationCurve();
        for (int k = 0; k < values.GetDim(); ++k)
            Check(std::isfinite(values[k]), "a text gave a curve value that is no number");
        try
        {
            Check(std::isfinite(c.Linearize(0.5)), "a read curve gives no number");
            Check(std::isfinite(c.DeLinearize(0.5)), "a read curve's inverse gives no number");
        }
        catch (const KvError& e)
        {
            // A gamma read as 0 or below is refused where it is used.
            Check(e.GetErr() == 3 && c.GetDim() == 1, "a read curve fails to apply");
        }
    }
    // No curves write as "0 ", which the reader refuses by design.
    if (n == 0) return 0;
    KvVectorLinearization back;
    back.SetString(lin.GetString());
    Check(back.GetDim() == n, "the written text holds another number of curves");
    for (int i = 0; i < n; ++i)
    {
        const KvVector a = lin.GetCurve(i).GetInterpolationCurve();
        const KvVector b = back.GetCurve(i).GetInterpolationCurve();
        Check(a.GetDim() == b.GetDim(), "a curve changed its sample count in a round trip");
        for (int k = 0; k < a.GetDim(); ++k)
            Check(SameValue(a[k], b[k]), "a curve changed its values in a round trip");
    }
    return 0;
}
