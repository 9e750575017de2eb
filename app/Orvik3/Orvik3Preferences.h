// The preferences dialog: user-interface language, where profiles are written, their
// ICC version and size, and the preferred rendering intent, kept in the program's
// settings store.
#pragma once

#include "ui_PreferencesDialog.h"

#include <QDialog>

class Orvik3Preferences : public QDialog, public Ui_PreferencesDialog
{
    Q_OBJECT
public:
    explicit Orvik3Preferences(QWidget* parent, Qt::WindowFlags flags = {});

    QString language;
    int saveMode = 0;
    QString savePath;
    int iccVersion = 0;
    int profileSize = 2;
    QString renderingIntent;

public slots:
    void DoReactToToggle();
    void DoSaveSettings();
    void DoChangeTranslation(int index);
    void ShowAdminWarning();
    void DoOpenDirDialog();

private:
    void loadSettings();
    void updateUI();
    void addTranslationsToList();
    void updateApp();
};
