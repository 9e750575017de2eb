// The settings of the "DeviceLink" profile kind as read from the calculator's options,
// kept apart from the link build so that each conversion can be checked on its own.
#pragma once

#include "KvCore/KvString.h"

class QuillProfiler;

struct QuillDeviceLinkSettings
{
    int intent = 0;
    int intent2 = 0;
    int colorDifference = -1;
    double chromaFactor = 1.0;
    double intentMix = 0.0; // as read; the link gets it times 0.01
    int quality = 0;
    int linkMode = 1;
    int blackPointMode = 0;
    long exceptions = 0;
    KvString exceptionColors;
    long optimizeExceptions = 0;
    // The bits of both words set for a link from a profile to itself, not asked for.
    long sameProfileExceptions = 0;
    double exceptionRange = 0.01;
    double replaceCMY = 0.0;
    double addBlack = 0.0;
    double addCMY = 0.0;
    double bypassBlack = 100.0;
    double inkRange = 0.2;
    double inkRangeClipping = 1.0;
    long preferBlack = 0;
    bool inkSave = false;
    long saveProfiles = 0;

    // The exception bits the link keeps, from every option that sets them: "DLExceptions"
    // with "DLOptimizeExceptions" OR-ed in, and those of a link from a profile to itself.
    long Kept() const { return exceptions | optimizeExceptions; }
    // The bits of Kept() the options ask for.
    long Asked() const { return Kept() & ~sameProfileExceptions; }
    // The option that sets bit, for messages.
    const char* Setter(long bit) const
    {
        return (exceptions & bit) != 0 || (optimizeExceptions & bit) == 0 ? "DLExceptions"
                                                                          : "DLOptimizeExceptions";
    }

    // Reads every setting; grid is the A2B0 grid of the source, dstCreator the header
    // creator of the destination profile (0 without one), sameProfile whether source and
    // destination name the same profile. Stored defaults are recorded in the store.
    void Read(QuillProfiler& profiler, int grid, unsigned long dstCreator, bool sameProfile);

    // Link quality from "DLQuality" q and the A2B0 grid.
    static int Quality(int q, int grid);
    // The chroma compression factor of "ChromaCompression" c.
    static double ChromaFactor(int c);
    // Default black-point mode of a link mode.
    static int BlackPointMode(int mode);
};
