// One preset of the main window's preset tables: a picture button with the preset's
// icon and its name broken into short lines beneath. A click, or files dropped on it,
// tell the main window which preset was picked.
#pragma once

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <atomic>

class QLabel;
class QToolButton;

class DropButton : public QWidget
{
    Q_OBJECT
public:
    DropButton(const QString& name, int index, QWidget* parent);
    // The second form's number is not read; its label stays empty.
    DropButton(const QString& name, int index, int unused, QWidget* parent);

    // Shows the icon of that name from "../Resources" at 70 x 80 (iconFile), else
    // "default.png"; an empty name changes nothing.
    void setButtonIcon(QString icon);
    // The same with the icon already made (buttonIcon): buttons of one icon share it.
    void setButtonIcon(const QIcon& icon);
    // The icon setButtonIcon shows for that name (a null icon when neither it nor
    // "default.png" is found).
    static QIcon buttonIcon(const QString& icon);
    // How many icon files iconFile has looked up in the file system (the tests count them).
    static std::atomic<unsigned> iconLookups;
    // The file of the icon named: a regular file inside the folder, by a plain name (no
    // separator, no "." or ".."), whose real path (links followed) stays in the folder.
    // Empty for any other name or file (a FIFO, a device, a folder, a path out of it), so
    // that nothing else is ever opened for a preset's icon.
    static QString iconFile(const QString& folder, const QString& icon);
    // Makes the button that of another preset: its name (the label and its tool tip) and
    // its place, which the signals carry.
    void setPreset(const QString& name, int index);
    // The name broken into label lines of at most 12 characters.
    static QString labelText(const QString& text);

    QToolButton* toolButton;
    int index;
    QString name;
    QString text;

signals:
    void dropPresetButton(int preset, QStringList data);
    void clickPresetButton(int preset);

public slots:
    void clickedToolBtn();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setUp();
    QLabel* label = nullptr;
};
