#include "ResultData.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QLocale>
#include <QProgressBar>
#include <QTableWidget>

namespace file_ResultDataTest
{

namespace {

TEST(ResultDataTest, ProgressStaysBelowHundredAndReturnsTheStopCode)
{
    QTableWidget table;
    ResultData job(&table);
    EXPECT_EQ(job.quality, -1.0);
    EXPECT_EQ(job.progressBar->parent(), &table);
    EXPECT_EQ(job.progressBar->maximum(), 100);

    EXPECT_EQ(ResultData::ConsoleProgress(1000, 1000, &job), 0u);
    EXPECT_EQ(job.progressBar->value(), 99);
    EXPECT_EQ(ResultData::ConsoleProgress(500, 1000, &job), 0u);
    EXPECT_EQ(job.progressBar->value(), 49);
    ResultData::ConsoleProgress(10, 10, &job); // 1000 / 11
    EXPECT_EQ(job.progressBar->value(), 90);
    job.cancelCode = 56;
    EXPECT_EQ(ResultData::ConsoleProgress(10, 1000, &job), 56u);
    EXPECT_EQ(job.progressBar->value(), 0) << "the bar still moves when stopping";
    EXPECT_EQ(ResultData::ConsoleProgress(10, 1000, nullptr), 0u);
}

TEST(ResultDataTest, QualityIsGradedByTheAverage)
{
    struct Case
    {
        const char* text;
        double quality;
        const char* shown;
        Qt::GlobalColor colour;
    };
    const Case cases[] = {
        {"1.23456789/2.5", 1.23456789, "1.23457 \u0394E", Qt::darkGreen},
        {"1.9/2.5 \u0394E", 1.9, "1.9 \u0394E", Qt::darkGreen},
        {"2/4.1", 2.0, "2 \u0394E", Qt::darkYellow},
        {"2.999/9", 2.999, "2.999 \u0394E", Qt::darkYellow},
        {"3/7.2", 3.0, "3 \u0394E", Qt::red},
        {"NA", -1.0, "NA", Qt::red},
        {"", -1.0, "", Qt::red},
        {"1/2/3", -1.0, "1/2/3", Qt::red},
        {"x/2", 0.0, "0 \u0394E", Qt::red},
    };
    // A German desktop changes nothing: "0.5" is a number, the shown text uses ".".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTableWidget table(1, 5);
    for (const Case& c : cases) {
        ResultData job(&table);
        job.qualityItem = new QTableWidgetItem;
        table.setItem(0, 4, job.qualityItem);
        job.setQuality(QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(job.quality, c.quality) << c.text;
        EXPECT_EQ(job.qualityItem->text(), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(job.qualityItem->foreground().color(), QColor(c.colour)) << c.text;
    }
    QLocale::setDefault(QLocale::c());

    ResultData noCell(&table);
    noCell.setQuality("1.5/2");
    EXPECT_EQ(noCell.quality, 1.5) << "graded without a cell";
}

} // namespace

} // namespace file_ResultDataTest
