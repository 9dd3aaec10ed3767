// SPDX-License-Identifier: MIT
#ifndef MODALCATCHER_H
#define MODALCATCHER_H

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers every modal message box while it lives, and remembers what each
// said as "title: text" and how it read its text, so code that reports
// through boxes can be tested.
class ModalCatcher : public QObject
{
    Q_OBJECT
public:
    explicit ModalCatcher(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::answer);
        m_timer.start(20);
    }

    QStringList seen;
    // Each box's text format, in the order of seen.
    QList<Qt::TextFormat> formats;

private slots:
    void answer()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            formats << box->textFormat();
            box->done(QMessageBox::Ok);
        }
    }

private:
    QTimer m_timer;
};

#endif // MODALCATCHER_H
