#include "ResultData.h"

#include <QBrush>
#include <QCoreApplication>
#include <QMetaObject>
#include <QProgressBar>
#include <QTableWidget>
#include <QThread>

void (*ResultData::workerProgressHook)(const ResultData* job) = nullptr;

ResultData::ResultData(QTableWidget* table_)
    : quality(-1.0), removeMark(false), progressBar(new QProgressBar(table_)), table(table_),
      qualityItem(nullptr), cancelCode(0), profiler(nullptr), fileSpec(nullptr)
{
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setRange(0, 100);
    // The bar shows once it is the cell widget of the job's row; until then it would lie
    // over the table's header.
    progressBar->hide();
}

ResultData::~ResultData() = default;

unsigned long ResultData::ConsoleProgress(long done, long total, void* job)
{
    auto* record = static_cast<ResultData*>(job);
    const QCoreApplication* app = QCoreApplication::instance();
    const bool windowThread = !app || QThread::currentThread() == app->thread();
    if (!record) {
        if (windowThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return 0;
    }
    const int value = static_cast<int>(static_cast<float>(done) * 100.0f / static_cast<float>(total + 1));
    if (windowThread) {
        if (record->progressBar)
            record->progressBar->setValue(value);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return static_cast<unsigned long>(record->cancelCode.load());
    }
    if (workerProgressHook)
        workerProgressHook(record);
    // The engine reports thousands of times: a report already on its way to the window
    // carries the newest value when it arrives, so no second one is queued.
    record->reportedProgress.store(value);
    if (record->progressRelay && !record->reportPosted.exchange(true))
        QMetaObject::invokeMethod(
            record->progressRelay, [record] { record->showReportedProgress(); }, Qt::QueuedConnection);
    return static_cast<unsigned long>(record->cancelCode.load());
}

void ResultData::showReportedProgress()
{
    // Cleared before the value is read: a report after the read queues the next one.
    reportPosted.store(false);
    const int value = reportedProgress.load();
    if (value >= 0 && progressBar)
        progressBar->setValue(value);
}

void ResultData::setQuality(QString text)
{
    const QStringList parts = text.split(QLatin1Char('/'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    bool parsed = false;
    if (parts.size() == 2) {
        quality = parts.at(0).toDouble(&parsed);
        if (!parsed)
            quality = 0.0;
        if (!text.isEmpty())
            text = QString::number(quality, 'g', 6) + QStringLiteral(" ") + QChar(0x0394) +
                   QStringLiteral("E");
    } else {
        quality = -1.0;
    }
    if (qualityItem) {
        qualityItem->setData(Qt::DisplayRole, text);
        Qt::GlobalColor colour = Qt::red;
        if (parsed && quality < 2.0)
            colour = Qt::darkGreen;
        else if (parsed && quality < 3.0)
            colour = Qt::darkYellow;
        qualityItem->setData(Qt::ForegroundRole, QBrush(colour));
    }
}
