// SPDX-License-Identifier: MIT
#ifndef DIALOGANSWER_H
#define DIALOGANSWER_H

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers the next modal dialog named name: fills the fields (by object
// name), then presses OK, once.
class DialogAnswer : public QObject
{
public:
    DialogAnswer(const QString &name, QMap<QString, QString> fields)
        : m_name(name)
        , m_fields(std::move(fields))
    {
        // A modal dialog's exec() blocks the test but still runs an event loop, so a timer started
        // beforehand can reach the dialog from inside it.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // With no modal dialog, or one of another name, the timer keeps running and looks
            // again 10 ms later.
            if (!dialog || dialog->objectName() != m_name)
                return;
            for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
                auto *edit = dialog->findChild<QLineEdit *>(it.key());
                if (edit)
                    edit->setText(it.value());
                else
                    missing << it.key();
            }
            // Read once the fields are filled; empty if the dialog has no such label.
            shown = dialog->findChild<QLabel *>(QStringLiteral("deviceLabel"))
                ? dialog->findChild<QLabel *>(QStringLiteral("deviceLabel"))->text()
                : QString();
            answered = true;
            // Stopped before accept(), so a later dialog of the same name is left alone.
            m_timer.stop();
            dialog->accept();
        });
        m_timer.start(10);
    }

    bool answered = false;
    // Keys with no matching QLineEdit; the dialog is accepted regardless.
    QStringList missing;
    QString shown;

private:
    QString m_name;
    QMap<QString, QString> m_fields;
    QTimer m_timer;
};

#endif // DIALOGANSWER_H
