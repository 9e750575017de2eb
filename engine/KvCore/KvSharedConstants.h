// Numbers several of the engine's sources use, defined once so that every source uses the
// same ones.
#pragma once

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
// The D50 white of the engine (XYZ, Y = 100), which the 5000 K daylight yields under both
// observers.
constexpr double kD50X = 96.42;
constexpr double kD50Y = 100.0;
constexpr double kD50Z = 82.49;
// Samples of a tone curve.
constexpr int kCurveSamples = 256;
// Device values of a chart that agree this closely in every channel are one patch
// measured again.
constexpr double kRepeatTolerance = 0.1;
