/*
 * Looks up style texts from its own copy of the style file, without needing the framework object.
 * The constructor finds the product name first, because both the settings store and the language
 * files are named after it; a language kept in that store then replaces the system's.
 */
#include "XMLController.h"
#include "StyleLookup.h"
#include "hvForkLocks.h"

#include <QLocale>
#include <QSettings>

#include <mutex>

XMLController::XMLController()
{
    language_ = QLocale::system().name().left(2);
    prefsPath_ = VtroStyle::prefsPath();
    contentsPath_ = VtroStyle::contentsPath();
    VtroStyle::loadStyleFile(contentsPath_, styleDoc_);
    product_ = findStyleElement("product");
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    QSettings store(QSettings::UserScope,
                    findStyleElement("vendor") + "." + findStyleElement("prefdomain"), product_);
    if (store.contains("language"))
        language_ = store.value("language").toString();
    else if (store.contains("languageCode"))
        language_ = store.value("languageCode").toString();
}

XMLController::~XMLController() = default;

QString XMLController::findStyleElement(QString name)
{
    QString result = VtroStyle::findInDocument(styleDoc_, name);
    // With product "Abc" and language "de", Abc_de.xml is tried next, then Abc_en.xml; the first
    // non-empty text wins.
    if (result.isEmpty())
        result = findCustomElement(name, product_ + "_" + language_ + ".xml");
    if (result.isEmpty())
        result = findCustomElement(name, product_ + "_en.xml");
    return result;
}

QString XMLController::findCustomElement(QString name, QString file)
{
    return VtroStyle::findInFile(contentsPath_, name, file);
}
