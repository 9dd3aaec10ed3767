// SPDX-License-Identifier: MIT
#ifndef NOTICEBOX_H
#define NOTICEBOX_H

#include <QObject>
#include <QString>

class QMessageBox;
class QWidget;

// The window's boxes: the notice box, non-modal so that intake goes on
// while the operator reads it, which gathers what one search has to tell
// (lost replies, a full list, why nothing was found); and the modal
// "Error" box. Both show their text as plain text, through PlainText.
class NoticeBox : public QObject
{
    Q_OBJECT

public:
    // The boxes are window's children.
    explicit NoticeBox(QWidget *window);

    // Shows text in the notice box, after what it tells already unless it
    // tells that too; the box is made when first needed.
    void showNotice(const QString &text);
    // What the notice box tells, each notice of this search in turn;
    // empty when there was none.
    QString text() const;
    // A new search: the box goes, and its next notice stands alone.
    void clear();
    // A modal "Error" box, answered before this returns.
    void showError(const QString &text);

private:
    QWidget *m_window;
    QMessageBox *m_box = nullptr;
};

#endif // NOTICEBOX_H
