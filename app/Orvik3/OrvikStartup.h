// The steps of the program's start-up that main runs after Orvik3App::Init.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;
class QSettings;
class QTranslator;

// A file in the executable's folder.
QString exeFolderFile(const QString& name);
// "../Resources/<vendor> <product>.ppf" after the style file.
QString factoryPresetFileName();
// The user-interface language: the stored "Language", or, when that is empty, the code
// of the system language (de, en, es, fr, it, ja, zh; any other gives en), which is then
// stored.
QString chooseLanguage(QSettings* preferences, QLocale::Language systemLanguage);
// Installs "qt_<code>.qm", the framework's "libVtroFramework/VtroFramework_<code>.qm"
// and "Orvik_<code>.qm" from folder, each falling back to its "en" file when missing; the
// program's file is searched first. The translators are children of the application
// object; the three are returned for callers that remove them.
void installTranslators(QCoreApplication* app, const QString& code, const QString& folder,
                        QTranslator** qtTranslator = nullptr, QTranslator** appTranslator = nullptr,
                        QTranslator** frameworkTranslator = nullptr);
// The organisation domain: the framework's "vendor" and "prefdomain" joined by ".".
QString organisationDomain();
// Binds the engine from "../Frameworks/vtProfiler" behind the executable's folder.
bool bindEngine();
// The box shown when the engine cannot be bound.
void showEngineMissing();
