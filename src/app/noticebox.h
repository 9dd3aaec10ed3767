// SPDX-License-Identifier: MIT
#ifndef NOTICEBOX_H
#define NOTICEBOX_H

#include <QObject>
#include <QString>
#include <QStringList>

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
    // The most notices the box tells at once: a Repeat left running while
    // the box is open tells each cycle's, and the latest are kept.
    static constexpr int maxNotices = 8;

    // Shows text in the notice box, after what it tells already unless it
    // tells that very notice too; the box is made when first needed.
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
    // What the box tells, each notice as shown, the latest maxNotices.
    QStringList m_notices;
    // Notices told earlier and let go for the bound.
    int m_dropped = 0;
};

#endif // NOTICEBOX_H
