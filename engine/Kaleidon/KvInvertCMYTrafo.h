// Two small transforms of the calculator on CMY percent values: KvInvertCMYTrafo
// turns the first three channels x into 100 - x; KvCMYXToRGBXTrafo turns them into
// RGB 0..255 (255 - 2.55 x). Further channels pass unchanged.
#pragma once

#include "KvColor/KvColorTrafo.h"

class KvInvertCMYTrafo : public KvDefaultColorTrafo
{
public:
    // Source and destination type both type.
    explicit KvInvertCMYTrafo(unsigned long type);
    ~KvInvertCMYTrafo() override;
    KvVector Transform(const KvVector& x) override;
};

class KvCMYXToRGBXTrafo : public KvDefaultColorTrafo
{
public:
    explicit KvCMYXToRGBXTrafo(unsigned long type);
    ~KvCMYXToRGBXTrafo() override;
    KvVector Transform(const KvVector& x) override;
    // Not channel-wise unless property 1 was set explicitly.
    int GetProperty(int index) override;
};
