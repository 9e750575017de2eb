// The source name the calculator's errors carry.
#pragma once

constexpr const char* kSource = "KaleidonProfiler";
