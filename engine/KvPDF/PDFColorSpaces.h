// PDF component values of a colour space to engine colour values.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvPDF/PDFObj.h"
#include "KvPDF/PDFStreams.h"

// 'CMYK', 'RGB ' and multi-colour types: min + v * (max - min) per channel; 'GRAY': the
// first value inverted first (PDF gray 1 is white); every other type: the values
// unchanged, typed with the space's type when the channel counts agree.
class PDF2ColorTrafo : public KvNorm2ColorTrafo
{
public:
    explicit PDF2ColorTrafo(const PDFObj& space, PDFTools::ColorTypeMemo* memo = nullptr);
    ~PDF2ColorTrafo() override;
    KvVector Transform(const KvVector& in) override;
};
