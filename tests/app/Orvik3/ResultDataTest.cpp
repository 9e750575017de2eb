/*
 * Checks how a job's progress reports and quality text become what the table shows.
 * ConsoleProgress gets the job as its last argument, moves the job's bar and returns its
 * cancelCode, 0 until a test sets it. When it is called on a worker thread with progressRelay set,
 * the bar moves once the window's thread processes its events. setQuality is tested separately, by
 * the number it stores and the text and colour it gives the cell.
 */
#include "ResultData.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QCoreApplication>
#include <QLocale>
#include <QProgressBar>
#include <QTableWidget>
#include <QThread>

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

    // The expected values follow 100 * done / (total + 1), cut to a whole number: 100000 / 1001
    // gives 99 and 50000 / 1001 gives 49, so a complete count still stays below 100.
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

// On a worker the reports only go to the window: however many the engine makes while the
// window's thread is busy, one queued report arrives, with the latest value; the stop code
// is answered at once.
TEST(ResultDataTest, ReportsFromAWorkerReachTheBarOnceWithTheLatestValue)
{
    QTableWidget table;
    ResultData job(&table);
    QObject relay;
    job.progressRelay = &relay;
    const int before = job.progressBar->value();
    int changes = 0;
    QObject::connect(job.progressBar, &QProgressBar::valueChanged, [&changes] { ++changes; });
    // Both start at values the checks below reject, so an answer that was never written fails.
    unsigned long lastAnswer = 1;
    unsigned long stopAnswer = 0;
    QThread* worker = QThread::create([&] {
        for (long done = 0; done <= 10000; ++done)
            lastAnswer = ResultData::ConsoleProgress(done, 20000, &job);
        job.cancelCode = 56;
        stopAnswer = ResultData::ConsoleProgress(10000, 20000, &job);
    });
    worker->start();
    // wait() blocks this thread without running its event loop, so the queued report stays
    // undelivered until processEvents().
    worker->wait();
    delete worker;
    EXPECT_EQ(lastAnswer, 0u);
    EXPECT_EQ(stopAnswer, 56u);
    EXPECT_EQ(job.progressBar->value(), before) << "nothing is set from the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(job.progressBar->value(), 49);
    // A later report queues again.
    QThread* again = QThread::create([&job] { ResultData::ConsoleProgress(15000, 20000, &job); });
    again->start();
    again->wait();
    delete again;
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(job.progressBar->value(), 74);
}

TEST(ResultDataTest, QualityIsGradedByTheAverage)
{
    // The first of exactly two parts is graded: below 2 green, from 2 to below 3 yellow, from 3
    // red. Other text is shown unchanged in red and leaves quality at -1; "x/2" has two parts but
    // no number, so it stores 0 and is still red.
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
        // The table owns the item and deletes the one from the round before, so each job needs a
        // new one.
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
