// SPDX-License-Identifier: MIT
#ifndef LISTCOMPARISON_H
#define LISTCOMPARISON_H

#include "core/list/founddevice.h"
#include "core/survey/devicecomparison.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class DeviceTableModel;
class QAction;

// The window's comparison with a saved list: the list's name, what each
// listed device is against it (the table model's marks), the saved devices
// not found (the model's missing rows, once a whole search has been
// compared), the line that sums it up (textChanged()), and the actions
// that start and stop it, Stop enabled only while comparing.
class ListComparison : public QObject
{
    Q_OBJECT

public:
    explicit ListComparison(DeviceTableModel *model, QObject *parent = nullptr);

    // Compares listed, the devices listed now, with the list read from
    // path; settled when no search runs, else what is missing is told when
    // it ends. False, with *error, when the file holds no list this tool
    // saves; nothing changes then.
    bool start(const QString &path, const QList<FoundDevice> &listed, bool settled, QString *error);
    // start() with saved devices already read, named name (a site's).
    void startWith(const QList<FoundDevice> &saved, const QString &name,
                   const QList<FoundDevice> &listed, bool settled);
    // Every listed row plain again, the missing ones gone.
    void stop();
    bool isComparing() const { return !m_listName.isEmpty(); }
    // "Compare with saved list..." (Ctrl+O), which the window answers with
    // a file dialog, and "Stop comparing"; the window adds them to itself
    // and to the table's menu.
    QAction *compareAction() const { return m_compare; }
    QAction *stopAction() const { return m_stop; }

    // The device listed at row, against the saved list; a saved device it
    // is no longer missing.
    void listed(int row, const FoundDevice &found);
    // The list was emptied: every saved device is missing again, told when
    // the next search ends.
    void cleared();
    // A search ended: the counts stand for it, the missing rows show.
    void searchEnded();
    // The survey bar's line; empty when not comparing.
    QString text() const;

signals:
    void textChanged(const QString &text);

private:
    void tell();

    DeviceTableModel *m_model;
    // The saved list's file name; empty when not comparing.
    QString m_listName;
    DeviceComparison m_comparison;
    // Whether the counts stand for a whole search.
    bool m_settled = false;
    // Rows listed in a burst are summed up once.
    QTimer m_timer;
    QAction *m_compare;
    QAction *m_stop;
};

#endif // LISTCOMPARISON_H
