// SPDX-License-Identifier: MIT
#include "plaintext.h"

#include "core/output/outsidetext.h"

#include <QLabel>

namespace PlainText {

// Puts messages into labels and boxes, setting the plain-text format before the text so that Qt
// does not guess at markup. showModal() goes through the same setText().
void setText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(OutsideText::shown(text));
}

void setText(QMessageBox *box, const QString &text)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(OutsideText::shown(text));
}

void showModal(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // Built with an empty text, so that the message enters only through setText().
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
    setText(&box, text);
    box.exec();
}

} // namespace PlainText
