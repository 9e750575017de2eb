// Small colour transforms of the profiling toolbox.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvMath/KvMatrix.h"

// Bends hues inside the 90-degree sector of a chroma plane around a reference colour
// (a, b). With u along (a, b) in units of its length and v across it, colours with
// u > |v| get v shifted by (u - |v|)(1 - u) x angle; the shift vanishes on the sector
// edges, on the neutral axis and at the reference colour itself. CorrectInv undoes
// Correct exactly. Transform works on channels 1 and 2 of any colour.
class KvHueCorrectionTrafo : public KvColorTypeTrafo
{
public:
    // angle in degrees; flags bit 0: Transform applies CorrectInv instead of Correct.
    KvHueCorrectionTrafo(double a, double b, double angle, long flags);
    ~KvHueCorrectionTrafo() override;

    enum
    {
        kInverse = 1
    };

    void Init(double a, double b, double angle, long flags);

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    virtual void Correct(double& x, double& y);
    virtual void CorrectInv(double& x, double& y);

private:
    KvMatrix fM; // [[a, -b], [b, a]]: (1, 0) to (a, b)
    KvMatrix fMInv;
    double fAngle; // radians
    long fFlags;
};
