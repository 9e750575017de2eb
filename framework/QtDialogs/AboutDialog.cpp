/*
 * Builds the about box in two stages: setupUi creates the widgets with placeholder texts, then the
 * constructor adds the background and the picture. setParameters replaces the placeholders with
 * the real product data, so it belongs after construction. The widgets hang below the dialog as Qt
 * children and are destroyed with it.
 */
#include "AboutDialog.h"
#include "DialogSupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

void Ui_AboutDialog::setupUi(QDialog* d)
{
    // VtroDialogs::setBackground builds its style sheet selector from this object name, so it has
    // to be set before that call.
    d->setObjectName("AboutDialog");
    d->resize(280, 200);
    d->setMinimumSize(280, 200);
    d->setMaximumSize(280, 200);
    // Created before layoutWidget so that it lies beneath it: later siblings are stacked above
    // earlier ones.
    back = new QLabel(d);
    back->setObjectName("back");
    back->setGeometry(0, 0, 280, 200);
    layoutWidget = new QWidget(d);
    layoutWidget->setObjectName("layoutWidget");
    // Leaves a margin of 12 on each side: 280 - 2 * 12 = 256 wide and 200 - 2 * 12 = 176 high.
    layoutWidget->setGeometry(12, 12, 256, 176);
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; addLayout below hands it to verticalLayout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    label = new QLabel(layoutWidget);
    label->setObjectName("label");
    label->setMinimumSize(64, 64);
    label->setMaximumSize(64, 64);
    // The picture is stretched to the fixed 64 x 64 box, so one that is not square loses its
    // proportions.
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(label);
    verticalLayout->addLayout(horizontalLayout);
    // Each call appends its label to verticalLayout, so the order of the calls is the order from
    // top to bottom.
    auto textLabel = [&](const char* name, int points, bool bold) {
        QLabel* l = new QLabel(layoutWidget);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setPointSize(points);
        f.setBold(bold);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(l);
        return l;
    };
    label_2 = textLabel("label_2", 13, true);
    label_3 = textLabel("label_3", 10, false);
    // The version line (with the engine's version and build) is longer than the dialog is
    // wide: it wraps instead of being cut at both sides.
    label_3->setWordWrap(true);
    label_4 = textLabel("label_4", 10, false);
    label_4->setWordWrap(true);
    retranslateUi(d);
}

void Ui_AboutDialog::retranslateUi(QDialog* d)
{
    d->setWindowTitle(QCoreApplication::translate("AboutDialog", "About"));
    // The third argument is the disambiguation the translation is looked up with. Running this
    // method again puts the placeholders back over whatever setParameters has set.
    label_2->setText(QCoreApplication::translate("AboutDialog", "Vendor Product", "OEM_TAG"));
    label_3->setText(QCoreApplication::translate("AboutDialog", "Version"));
    label_4->setText(QCoreApplication::translate("AboutDialog", "Copyright", "OEM_TAG"));
}

AboutDialog::AboutDialog(QWidget* parent, QString picturePath)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setupUi(this);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    VtroDialogs::setBackground(this, back);
    label->setPixmap(QPixmap(picturePath));
    setWindowIcon(QIcon(picturePath));
}

void AboutDialog::setParameters(QString vendor, QString product, QString version, QString build,
                                QString engineVersion, QString copyright)
{
    label_2->setText(vendor + " " + product);
    QString text = tr("Version") + ": " + version + ", build " + build + "\n";
    // With version 2.1, build 40 and engine version 7 the label reads "Version: 2.1, build 40"
    // and, on the next line, "Profiler version: 7". An empty engineVersion drops the second part.
    if (!engineVersion.isEmpty())
        text += tr("Profiler version: ") + engineVersion;
    label_3->setText(text);
    label_4->setTextFormat(Qt::RichText);
    label_4->setText(copyright);
}
