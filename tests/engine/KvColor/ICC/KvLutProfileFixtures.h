// Small printer and device-link profiles with 'mft2' tables for the tests of the
// profile manipulations and the profile filters: smooth tables whose dark end needs
// ink in every channel while PCS white (a grid node) needs none, and whose single
// channels are 0 at many nodes, so that a minimum dot shows where it applies.
#pragma once

#include <algorithm>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace manipfixtures
{
inline double Clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// Device (normalised) to Lab (normalised): lightness falls with the ink coverage; with
// flatShadows it reaches its darkest at 2/3 coverage, as on a press whose shadows fill in.
class DeviceToLab : public KvTrafo
{
public:
    explicit DeviceToLab(int in, bool flatShadows = false) : fIn(in), fFlat(flatShadows) {}
    int GetSrcDim() const override { return fIn; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& x) override
    {
        double cov = 0.0;
        for (int c = 0; c < fIn; ++c)
            cov += x[c] * (c == 3 ? 0.4 : 0.6 / 3);
        KvVector y(3, KvColorType::Dim2NormSpace(3));
        y[0] = 1.0 - 0.9 * Clamp01(fFlat ? 1.5 * cov : cov);
        y[1] = 0.5 + 0.1 * (x[1 % fIn] - x[0]);
        y[2] = 0.5 + 0.1 * (x[2 % fIn] - x[1 % fIn]);
        return y;
    }

private:
    int fIn;
    bool fFlat;
};

// Lab (normalised) to ink (normalised): no ink at white, channels 0..2 shifted by a*
// and b* so that each is 0 on part of the grid, black only in the dark half. For
// 'RGB ' the ink is turned into RGB (1 - ink).
class LabToDevice : public KvTrafo
{
public:
    explicit LabToDevice(unsigned long type) : fType(type) {}
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return KvColorType::GetDim(fType); }
    KvVector Transform(const KvVector& x) override
    {
        const int n = KvColorType::GetDim(fType);
        const double dark = 1.0 - x[0];
        KvVector y(n, KvColorType::Dim2NormSpace(n));
        const double ink[4] = {Clamp01(0.8 * dark + 0.6 * (0.5 - x[1])),
                               Clamp01(0.8 * dark + 0.6 * (x[1] - 0.5)),
                               Clamp01(0.8 * dark + 0.6 * (0.5 - x[2])), Clamp01(1.2 * dark - 0.4)};
        for (int c = 0; c < n; ++c)
            y[c] = fType == 'RGB ' ? 1.0 - ink[c % 3] : ink[c % 4];
        return y;
    }

private:
    unsigned long fType;
};

// Device to device for a link: channel c of the output follows input channel c, less
// 24 % so that light inputs give no ink and the first grid step of 5 only 1.3 %.
class DeviceToDevice : public KvTrafo
{
public:
    explicit DeviceToDevice(int n) : fN(n) {}
    int GetSrcDim() const override { return fN; }
    int GetDstDim(int) const override { return fN; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(fN, KvColorType::Dim2NormSpace(fN));
        for (int c = 0; c < fN; ++c)
            y[c] = Clamp01((x[c] - 0.24) / 0.76);
        return y;
    }

private:
    int fN;
};

inline KvICCLutTag* NewLut(icTagSignature sig, unsigned long src, unsigned long dst, int grid,
                           KvTrafo& core)
{
    KvICCLutTag* tag = new KvICCLutTag('mft2', sig);
    tag->NewLut16Data(KvColorType::GetDim(src), KvColorType::GetDim(dst), 256, 256, grid);
    tag->InitLut(src, dst);
    tag->FillLutLut(&core, nullptr);
    return tag;
}

// A printer profile of the device space with all six LUT tags (PCS 'Lab ').
inline KvSmartPtr<KvICCProfile> NewPrinter(unsigned long space, int grid = 5,
                                           bool flatShadows = false)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = static_cast<unsigned int>(space);
    p->Header().pcs = 'Lab ';
    DeviceToLab forward(KvColorType::GetDim(space), flatShadows);
    LabToDevice inverse(space);
    for (int k = 0; k < 3; ++k)
    {
        p->AddTag(NewLut('A2B0' + k, space, 'Lab ', grid, forward), true);
        p->AddTag(NewLut('B2A0' + k, 'Lab ', space, grid, inverse), true);
    }
    return p;
}

// A device link of the space onto itself with an 'A2B0' table.
inline KvSmartPtr<KvICCProfile> NewLink(unsigned long space, int grid = 5)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = 'link';
    p->Header().colorSpace = static_cast<unsigned int>(space);
    p->Header().pcs = static_cast<unsigned int>(space);
    DeviceToDevice core(KvColorType::GetDim(space));
    p->AddTag(NewLut('A2B0', space, space, grid, core), true);
    return p;
}

// The raw data of a tag, to compare tables before and after an edit.
inline std::vector<unsigned char> TagBytes(KvICCProfile& p, icTagSignature sig)
{
    KvICCTag* tag = p.GetTag(sig, false);
    if (tag == nullptr) return {};
    unsigned long size = 0;
    const unsigned char* data =
        static_cast<const unsigned char*>(tag->GetData(size, KvGetEndian()));
    return std::vector<unsigned char>(data, data + size);
}
} // namespace manipfixtures
