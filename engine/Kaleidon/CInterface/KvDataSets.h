// Colour data handed across the engine's C interface: a data set names the colour
// type of its patches and a callback that writes the channel values of one patch. The
// number of patches is passed beside the record, one count for all sets of a call.
#pragma once

class KvMatrix;

extern "C"
{

    // Writes the channel values of patch index (0-based) into values; 0 on success.
    typedef unsigned long (*KvVectorDataProc)(int index, double* values, void* user);

    // The record the caller owns; the engine reads it only during the call that gets it.
    // Three pointer-sized fields in this order.
    struct KvVectorDataSet
    {
        long colorType;            // four-character colour-type code of the patches
        KvVectorDataProc callback; // fills one patch
        void* user;                // handed back to the callback unchanged
    };

    // Stores the three fields and returns set; a null set is ignored (and returned).
    KvVectorDataSet* KvInitVectorDataSet(KvVectorDataSet* set, long colorType,
                                         KvVectorDataProc callback, void* user);
}

// Most channels a data set may have: the size of the per-patch buffer.
constexpr int kKvMaxDataSetChannels = 36;

// The patches of a data set as a matrix: one row per channel of the set's colour
// type, one column per patch, typed with the set's colour type. A null set, a null
// callback or a count of 0 or less gives an empty matrix without calling anything.
// More than 36 channels, or a callback answering non-zero for a patch: error 23
// (DimMismatch); nothing is returned then.
KvMatrix KvDataProc2Matrix(int count, KvVectorDataSet* set);
