// Profiles whose colour work sits in one 'mft2' A2B0 tag, built from engine
// transforms: abstract profiles (XYZ to XYZ), profiles of any class filled from one or
// three transforms or from a chart (named colours), and device links with their
// profile sequence tags. The classes only assemble tags; writing is the profile's.
#pragma once

#include "KvColor/ICC/KvICCProfile.h"

class KvColorChart;
class KvMatrixData;
class KvProgress;
class KvString;
class KvTrafo;

class KvICCProfileAbst : public KvICCProfile
{
public:
    // Class 'abst', colour space and PCS 'XYZ '.
    KvICCProfileAbst();
    ~KvICCProfileAbst() override;

    // The 3x3 matrix as the whole colour change: 2-entry curves, 2 grid points.
    void FillXYZMatrix(KvMatrixData& m);
    // t as the A2B0 tag with 256-entry curves and grid points; null does nothing.
    void Fill(KvTrafo* t, int grid, KvProgress* progress);
};

class KvICCProfileAuto : public KvICCProfile
{
public:
    KvICCProfileAuto();
    ~KvICCProfileAuto() override;

    // t as the A2B0 tag, its channel-wise ends moved into the curves; the grid is the
    // grid type's size for the source channel count. Null does nothing.
    void Fill(KvTrafo* t, int gridType, int inEntries, int outEntries, KvProgress* progress);
    // core into the CLUT, inputCurves and outputCurves into the curves (any may be
    // null: a plain conversion); grid is a point count. No readable source or
    // destination type: error 3.
    void Fill(KvTrafo* core, KvTrafo* inputCurves, KvTrafo* outputCurves, int grid,
              int inEntries, int outEntries, KvProgress* progress);
    // Named-colour profile ('nmcl', 'ncl2') from the chart's device and CIE values.
    void SetColors(const KvColorChart& chart);
    // An empty 'pseq' tag (count 0).
    void AddSequenceDescTag();

private:
    void SetLinkClass(unsigned long src, unsigned long dst);
};

class KvICCProfileLink : public KvICCProfile
{
public:
    // Class 'link'.
    KvICCProfileLink();
    ~KvICCProfileLink() override;

    // An empty 'pseq' tag (count 0).
    virtual void AddSequenceDescTag();
    // A 'psid' tag with a record for each non-null profile; all null: nothing.
    virtual void AddProfileSequenceIdentifierTag(KvICCProfile* p1, KvICCProfile* p2,
                                                 KvICCProfile* p3);
    // A 'psid' tag with a record (zero ID, file name) for each text naming an existing
    // file; none does: nothing.
    virtual void AddProfileSequenceIdentifierTagNames(const KvString& s1, const KvString& s2,
                                                      const KvString& s3);
};
