// The chart-file dispatch's procedures for CxF3 documents (kind 28, and text whose root
// element is "cc:CxF" or "CxF"); KvChartFiles.cpp registers them.
#pragma once

#include "KvColor/Charts/KvChartFiles.h"

void KvReadCxFChartFile(KvColorChart& chart, const KvFileSpec& fileSpec);
bool KvReadCxFChartText(KvColorChart& chart, const KvString& text, int fileKind);
void KvWriteCxFChartFile(const KvColorChart& chart, const KvFileSpec& fileSpec);
