// The profiling dialog's drop target: a small picture that accepts dropped files and
// reports their local paths.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

class DropLabel : public QWidget
{
    Q_OBJECT
public:
    explicit DropLabel(QWidget* parent = nullptr);

    void Init();
    void SetText(const QString& value);
    void SetPixmap(QPixmap value);
    void SetMargin(int value);
    void UpdateLabel();

    QLabel* label = nullptr;
    QString text;
    int margin = 0;
    QPixmap pixmap;

signals:
    void dropFile(const QStringList& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
