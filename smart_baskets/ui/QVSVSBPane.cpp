#include "smart_baskets/ui/QVSVSBPane.h"

#include "smart_baskets/ui/QVSVSBPaneParts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QVSVSBPane::QVSVSBPane(QWidget* parent, const QString& objectName, const QString& titleKey) : QWidget(parent)
{
    setObjectName(objectName);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(4, 4, 4, 8);
    layout_->setSpacing(4);
    viewNameFld = new QLabel(sb_parts::text(titleKey), this);
    viewNameFld->setObjectName(QStringLiteral("viewNameFld"));
    viewNameFld->setAlignment(Qt::AlignCenter);
    QFont bold = viewNameFld->font();
    bold.setBold(true);
    viewNameFld->setFont(bold);
    // The pane's title strip in the pane colour.
    viewNameFld->setAutoFillBackground(true);
    QPalette strip = viewNameFld->palette();
    strip.setColor(QPalette::Window, QColor::fromRgbF(0.4118f, 0.5098f, 0.6706f));
    strip.setColor(QPalette::WindowText, Qt::white);
    viewNameFld->setPalette(strip);
    viewNameFld->setMargin(3);
    layout_->addWidget(viewNameFld);
}

QString QVSVSBPane::paneName() const
{
    return viewNameFld->text();
}

QString QVSVSBPane::rowSentence(const QList<QWidget*>& controls)
{
    QStringList words;
    for (QWidget* control : controls) {
        if (!control || control->isHidden())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            words.append(button->text());
        else if (auto* popup = qobject_cast<QComboBox*>(control))
            words.append(popup->currentText());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            words.append(edit->text().isEmpty() ? QString() : QStringLiteral("“%1”").arg(edit->text()));
        else if (auto* label = qobject_cast<QLabel*>(control))
            words.append(label->text());
    }
    words.removeAll(QString());
    return words.join(u' ');
}
