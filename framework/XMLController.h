// A self-contained style lookup for classes without a framework object at hand.
#pragma once

#include <QDomDocument>
#include <QObject>
#include <QString>

class XMLController : public QObject {
    Q_OBJECT
public:
    XMLController();
    ~XMLController() override;

    QString findStyleElement(QString name);
    QString findCustomElement(QString name, QString file);

    QString contentsPath_;
    QString prefsPath_;
    QString product_;
    QDomDocument styleDoc_;
    QString language_;
};
