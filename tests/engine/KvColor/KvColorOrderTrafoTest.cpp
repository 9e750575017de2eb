#include <gtest/gtest.h>

#include <vector>

#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvColorOrderTrafoTest
{

namespace
{
// A CMYK printer whose device channels carry yellow, cyan, magenta and black in that
// order.
class ShuffledPrinter : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& d) override
    {
        return AnalyticCMYKModel::Transform(KvVector(4, 'CMYK', d[1], d[2], d[0], d[3]));
    }
};

std::vector<int> Order(const KvColorOrderTrafo& t)
{
    return std::vector<int>(t.GetOrder().begin(), t.GetOrder().end());
}
} // namespace

TEST(KvColorOrderTrafo, InitByTrafoAndByDataFindTheShuffledChannels)
{
    ShuffledPrinter printer;
    const KvMatrix device = KvGetColorGrid(KvSig("CMYK"), 3);
    KvMatrix measured(3, device.Width(), 'Lab ');
    for (int i = 0; i < device.Width(); ++i)
        measured.SetColVector(i, printer.Transform(device.GetColVector(i)));

    KvColorOrderTrafo byTrafo, byData;
    byTrafo.InitByTrafo(&printer);
    byData.InitByData(device, measured);
    const std::vector<int> expected = {1, 2, 0};
    EXPECT_EQ(Order(byTrafo), expected);
    EXPECT_EQ(Order(byData), expected);

    // Process values put into the device's places print as the process colour.
    AnalyticCMYKModel process;
    const KvVector cmyk(4, 'CMYK', 10, 20, 30, 40);
    const KvVector placed = byData.Transform(cmyk);
    EXPECT_EQ(placed[0], 30);
    EXPECT_EQ(placed[1], 10);
    EXPECT_EQ(placed[2], 20);
    EXPECT_EQ(placed[3], 40);
    EXPECT_LT(printer.Transform(placed).Distance(process.Transform(cmyk)), 1e-12);

    // An ordinary printer needs no reordering; a null transform clears the order.
    byTrafo.InitByTrafo(&process);
    EXPECT_TRUE(Order(byTrafo).empty());
    byData.InitByTrafo(nullptr);
    EXPECT_TRUE(Order(byData).empty());
}

} // namespace file_KvColorOrderTrafoTest
