#include "DropLabel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

DropLabel::DropLabel(QWidget* parent) : QWidget(parent)
{
    Init();
}

void DropLabel::Init()
{
    if (!label)
        label = new QLabel(text, this);
    else
        label->setText(text);
    setAcceptDrops(true);
}

void DropLabel::SetText(const QString& value)
{
    text = value;
    UpdateLabel();
}

void DropLabel::SetPixmap(QPixmap value)
{
    pixmap = value;
    UpdateLabel();
}

void DropLabel::SetMargin(int value)
{
    margin = value;
    UpdateLabel();
}

void DropLabel::UpdateLabel()
{
    if (!label)
        return;
    // A label shows either text or a picture: the picture, when there is one, wins.
    label->setText(text);
    if (!pixmap.isNull())
        label->setPixmap(pixmap);
    label->setMargin(margin);
    label->setAlignment(Qt::AlignCenter);
    label->resize(size());
}

void DropLabel::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropLabel::dropEvent(QDropEvent* event)
{
    // File-reference URLs ("/.file/id=...") exist only on the Finder's side; here they
    // cannot be resolved and pass on unchanged, like every other local path.
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        files.append(url.toLocalFile());
    event->acceptProposedAction();
    emit dropFile(files);
}
