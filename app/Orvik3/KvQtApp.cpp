/*
 * Opens the settings on first request and reads the three preset orders from them; the orders then
 * live in memory until StorePresetOrder rewrites the whole group, which the destructor does a last
 * time.
 */
#include "KvQtApp.h"

#include <QSettings>

KvQtApp* KvQtApp::mInstance = nullptr;

KvQtApp::KvQtApp(int& argc, char** argv) : QApplication(argc, argv), mPreferences(nullptr)
{
    if (!mInstance)
        mInstance = this;
    // QApplication has already removed the options it recognises from argc and argv; argv[0] is
    // skipped.
    for (int i = 1; i < argc; ++i)
        mArguments.append(QString::fromLocal8Bit(argv[i]));
}

KvQtApp::~KvQtApp()
{
    if (mPreferences) {
        // Writes through mPreferences, so it has to precede the delete.
        StorePresetOrder();
        delete mPreferences;
        mPreferences = nullptr;
    }
    if (mInstance == this)
        mInstance = nullptr;
}

QSettings* KvQtApp::GetPreferences()
{
    if (mPreferences)
        return mPreferences;
    mPreferences = new QSettings();
    mPreferences->beginGroup(QStringLiteral("PresetOrder"));
    for (int g = 0; g < 3; ++g) {
        mPreferences->beginGroup(QString::number(g));
        for (int k = 0;; ++k) {
            const QString key = QString::number(k);
            // Keys 0, 1 and 3 give two names: reading stops at the missing 2.
            if (!mPreferences->contains(key))
                break;
            mPresetOrder[g].append(mPreferences->value(key).toString());
        }
        mPreferences->endGroup();
    }
    mPreferences->endGroup();
    // The group now holds exactly what was read: keys behind a gap are dropped at once.
    StorePresetOrder();
    return mPreferences;
}

void KvQtApp::StorePresetOrder()
{
    if (!mPreferences)
        return;
    // Without this, an order cut from three names to two would keep its old key 2 and read it
    // back.
    mPreferences->remove(QStringLiteral("PresetOrder"));
    mPreferences->beginGroup(QStringLiteral("PresetOrder"));
    for (int g = 0; g < 3; ++g) {
        mPreferences->beginGroup(QString::number(g));
        for (int i = 0; i < mPresetOrder[g].size(); ++i)
            mPreferences->setValue(QString::number(i), mPresetOrder[g].at(i));
        mPreferences->endGroup();
    }
    mPreferences->endGroup();
    mPreferences->sync();
}

int KvQtApp::OnInit() { return 1; }

int KvQtApp::OnExit() { return 0; }
