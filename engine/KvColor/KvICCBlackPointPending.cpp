// Placeholders for the black points a profile computes through its own transforms,
// until the black-point detection is built: each is error 1 (UndefProc), so the
// rendering codes that need them (9, 10 and the XYZ renderings) fail clearly instead
// of working with a wrong black. The black-point detection replaces this file.
#include "KvColor/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"

KvVector KvICCProfile::CalcPCSBlackPoint(int, int) const
{
    throw KvError(1, "black-point detection not available", __FILE__, __LINE__);
}

KvVector KvICCProfile::CalcSrcBlackPointBPC(int, KvVector*, bool) const
{
    throw KvError(1, "black-point detection not available", __FILE__, __LINE__);
}

KvVector KvICCProfile::CalcDstBlackPointBPC(int, KvVector*, bool) const
{
    throw KvError(1, "black-point detection not available", __FILE__, __LINE__);
}
