// The error codes (of a KvError) the engine's sources raise by name, defined once so that
// every source uses the same ones.
#pragma once

constexpr unsigned long kUndefProc = 1;
constexpr unsigned long kUnexpectedErr = 2;
constexpr unsigned long kArgErr = 3;
constexpr unsigned long kMemFullErr = 4;
constexpr unsigned long kIndexError = 7;
constexpr unsigned long kWrongDataType = 10;
constexpr unsigned long kFormatErr = 19;
constexpr unsigned long kDivZero = 22;
constexpr unsigned long kDimMismatch = 23;
