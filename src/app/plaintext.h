// SPDX-License-Identifier: MIT
#ifndef PLAINTEXT_H
#define PLAINTEXT_H

#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

// How the window puts a message into a label or a box: always as plain
// text, never read as markup, and through OutsideText::shown(), so that no
// host id, device field, file name or file content that a message quotes can
// draw a link, swallow the text after it or turn it around.
namespace PlainText {

void setText(QLabel *label, const QString &text);
void setText(QMessageBox *box, const QString &text);

// A modal box with text, answered before this returns.
void showModal(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

} // namespace PlainText

#endif // PLAINTEXT_H
