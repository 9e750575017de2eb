// Colour data handed across the engine's C interface: a data set (KvVectorDataSet, in
// the public header) names the colour type of its patches and a callback that writes
// the channel values of one patch. The number of patches is passed beside the record,
// one count for all sets of a call.
#pragma once

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvDataGate.h"

class KvMatrix;

// Most channels a data set may have: the size of the per-patch buffer.
constexpr int kKvMaxDataSetChannels = 36;
// Most values (patches times channels) a data set may hand over: 2^24, 128 MB of
// matrix, far beyond any chart (36 channels of 466,000 patches).
constexpr long long kKvMaxDataSetValues = 1ll << 24;

// The patches of a data set as a matrix: one row per channel of the set's colour
// type, one column per patch, typed with the set's colour type. A null set, a null
// callback or a count of 0 or less gives an empty matrix without calling anything.
// A type of no channels (0, 'junk', a misspelt 'mc0a'): error 10 "<name>: typed <type>,
// which is no colour type".
// More than 36 channels, more than kKvMaxDataSetValues values (refused before anything
// is allocated or called), a callback answering non-zero for a patch, or a value that
// is not a finite number (NaN, infinity): error 23 (DimMismatch), naming name (the set),
// the patch (from 1) and the field (its CGATS name, "LAB_L"); nothing is returned then.
// A record (set) that is, or runs into, the object of a handle of the interface is
// refused first, before a word of it is read: error 3 "<name>: the record is a live <kind>
// handle, no data set" (KvRefuseHandleRecord, for a caller that reads the record itself).
KvMatrix KvDataProc2Matrix(int count, KvVectorDataSet* set, const char* name = nullptr);
void KvRefuseHandleRecord(const KvVectorDataSet* set, const char* name);

// The same, and, when the set holds patches, checked for its role by the data gate
// (KvCheckDataSet, KvColor/KvDataGate.h) before it is handed on: error 10 naming name,
// the patch and the field. A null set or a count of 0 gives the empty matrix unchecked;
// a set without a callback for a count above 0 can give none of its patches: error 10
// "<name>: no callback for <count> patches" (KvRefuseSetWithoutCallback). With device, the device values measured by this (measured) set: its paper must be
// lighter than every solid (KvCheckPaperLighterThanSolids).
KvMatrix KvDataProc2Matrix(int count, KvVectorDataSet* set, KvDataRole role, const char* name,
                           const KvMatrix* device = nullptr);
[[noreturn]] void KvRefuseSetWithoutCallback(int count, const char* name);
