/*
 * Builds a fixed-size widget with a tool button above a small text label, and reports what the
 * user does with it as signals carrying index. Clicks on the button and left presses elsewhere on
 * the widget send clickPresetButton, while dropped URLs send dropPresetButton with their local
 * paths. setPreset lets one widget serve another preset, and an icon given by name passes through
 * iconFile before its picture is used.
 */
#include "DropButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

namespace {
const int kLine = 12;
}

DropButton::DropButton(const QString& name_, int index_, QWidget* parent)
    : QWidget(parent), toolButton(nullptr), index(index_), name(name_), text(name_)
{
    setUp();
}

DropButton::DropButton(const QString& name_, int index_, int, QWidget* parent)
    : QWidget(parent), toolButton(nullptr), index(index_), name(name_)
{
    setUp();
}

QString DropButton::labelText(const QString& text)
{
    const QStringList w = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    const qsizetype n = w.size();
    QStringList lines;
    if (n < 2) {
        lines << text.left(kLine) << text.mid(kLine);
    } else {
        // k is the index of the next word not yet placed. The last word is kept off the first
        // line, so "ISO Coated v2" becomes "ISO Coated" and "v2".
        qsizetype k = 1;
        for (;;) {
            QString piece = w[k - 1];
            if (piece.size() > kLine) {
                lines << piece.left(kLine);
                piece = piece.mid(kLine);
            }
            while (k < n - 1 && piece.size() + 1 + w[k].size() <= kLine) {
                piece += QLatin1Char(' ') + w[k];
                ++k;
            }
            lines << piece;
            // Once a second line exists, the next word joins it whether it fits or not. "Coated
            // Offset Glossy Paper" thus gets "Offset Glossy", 13 characters, which is cut below to
            // "Offset Gl..."; that overflow is what marks the dropped "Paper".
            if (lines.size() >= 2) {
                lines.last() += QLatin1Char(' ') + w[k];
                break;
            }
            if (k == n - 1) {
                lines << w[k];
                break;
            }
            ++k;
        }
    }
    if (lines.size() >= 2 && lines.last().size() > kLine)
        lines.last() = lines.last().left(9) + QStringLiteral("...");
    return lines.join(QLatin1Char('\n'));
}

void DropButton::setUp()
{
    const QString lines = labelText(text);
    setMinimumSize(81, 100);
    setMaximumSize(81, 100);
    toolButton = new QToolButton(this);
    toolButton->setFixedSize(81, 71);
    connect(toolButton, &QToolButton::clicked, this, &DropButton::clickedToolBtn);
    label = new QLabel(lines, this);
    label->setToolTip(name);
    label->setGeometry(0, toolButton->height(), width(), 30);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    // 11-pixel text, set as a font: a style sheet of its own would make every button's
    // label parse and polish a sheet of its own on the window's thread.
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    setAcceptDrops(true);
}

void DropButton::setPreset(const QString& name_, int index_)
{
    index = index_;
    // text is compared too because the second constructor leaves it empty: the same name must then
    // still fill the label.
    if (name_ == name && text == name_)
        return;
    name = name_;
    text = name_;
    label->setText(labelText(text));
    label->setToolTip(name);
}

std::atomic<unsigned> DropButton::iconLookups{0};

QString DropButton::iconFile(const QString& folder, const QString& icon)
{
    ++iconLookups;
    if (icon.isEmpty() || icon.contains(QLatin1Char('/')) || icon.contains(QLatin1Char('\\')) ||
        icon == QLatin1String(".") || icon == QLatin1String(".."))
        return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // The real path is resolved without opening anything; only a regular file is opened.
    const QString real = QFileInfo(root + QLatin1Char('/') + icon).canonicalFilePath();
    // Both paths have their links resolved, and the "/" after root keeps a sibling such as
    // "/x/Resources2" from passing for "/x/Resources".
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return QString();
    return real;
}

QIcon DropButton::buttonIcon(const QString& icon)
{
    // Relative to the process's current folder, so icons are found only while Resources lies
    // beside that folder.
    const QString folder = QStringLiteral("../Resources");
    QString file = iconFile(folder, icon);
    if (file.isEmpty())
        file = iconFile(folder, QStringLiteral("default.png"));
    return file.isEmpty() ? QIcon() : QIcon(file);
}

void DropButton::setButtonIcon(QString icon)
{
    if (icon.isEmpty())
        return;
    setButtonIcon(buttonIcon(icon));
}

void DropButton::setButtonIcon(const QIcon& icon)
{
    toolButton->setIcon(icon);
    toolButton->setIconSize(QSize(70, 80));
}

void DropButton::clickedToolBtn() { emit clickPresetButton(index); }

// Reached for presses the tool button does not take, such as those on the label. It reports at the
// press, the tool button at the release.
void DropButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clickPresetButton(index);
}

void DropButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DropButton::dropEvent(QDropEvent* event)
{
    // File managers on Linux hand over plain file URLs; there are no file-reference
    // URLs to resolve.
    QStringList paths;
    // A URL that names no local file gives an empty string, so the list may hold empty entries.
    for (const QUrl& url : event->mimeData()->urls())
        paths << url.toLocalFile();
    event->acceptProposedAction();
    emit dropPresetButton(index, paths);
}
