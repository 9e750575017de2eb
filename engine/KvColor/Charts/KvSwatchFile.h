// Photoshop colour swatch files ("aco"): the colour record of one swatch and its
// conversion to and from an engine colour. The chart reads and writes the files
// (KvColorChart::ReadFromACOFile, WriteToACOFile).
#pragma once

class KvVector;

class KvPhotoShopImageResource
{
public:
    // Colour space ids of a record.
    enum
    {
        kSpaceRGB = 0,
        kSpaceHSB = 1,
        kSpaceCMYK = 2,
        kSpaceLab = 7,
        kSpaceGray = 8,
    };

    // One colour as the file holds it: the colour space id and four 16-bit words.
    struct DisplayInfo
    {
        unsigned short colorSpace;
        unsigned short w, x, y, z;
    };

    // The engine colour of a record; an empty vector for a colour space not listed.
    static KvVector GetDisplayInfoColor(const DisplayInfo& record);
    // The record of a colour: RGB, HSV, CMYK, Lab and GRAY directly, any other type as
    // CMYK. Lab and gray are stored x 100, truncated towards zero (and limited to the
    // word).
    static void SetDisplayInfoColor(DisplayInfo& record, const KvVector& colour);
};
