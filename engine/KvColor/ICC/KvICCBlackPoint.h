// Black-point detection of a profile (KvICCProfile::CalcPCSBlackPoint,
// CalcDCSBlackPoint, CalcSrcBlackPointBPC, CalcDstBlackPointBPC and their earlier
// variants): the constants and the one step that tests reach directly.
#pragma once

// The largest L* a detected black point may have.
constexpr double kKvBlackPointMaxL = 50.0;
// Straightness tolerance of the round trip, in L*.
constexpr double kKvBlackPointStraightTolerance = 4.0;
// Below this the quadratic coefficient of the shadow fit counts as zero.
constexpr double kKvBlackPointQuadraticZero = 1e-10;

// The L* where the fitted shadow curve t = c0 + c1 L + c2 L^2 reaches 0, clamped to
// 0..kKvBlackPointMaxL: a straight line gives -c0 / c1 (50 when it is flat above 0,
// 0 when flat at or below 0); a parabola without a real root gives 0.
double KvBlackPointFromShadowFit(double c0, double c1, double c2);
