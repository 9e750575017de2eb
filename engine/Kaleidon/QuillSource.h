// The source the profiler's errors and traces name.
#pragma once

constexpr const char* kSource = "KaleidonProfiler";
