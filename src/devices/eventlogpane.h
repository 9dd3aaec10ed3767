// SPDX-License-Identifier: MIT
#ifndef EVENTLOGPANE_H
#define EVENTLOGPANE_H

#include "core/output/watchlog.h"

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

// The rows of the event log pane: the core's WatchLog, its texts shown as
// they are (OutsideText::escaped()), never as markup.
class WatchLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Event, Device, Changes, ColumnCount };

    explicit WatchLogModel(QObject *parent = nullptr);

    const WatchLog &log() const { return m_log; }
    void add(qint64 msSinceEpoch, const QList<DeviceTracker::Event> &events);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    WatchLog m_log;
};

// Under the table while a watch runs or has run: what happened, event by
// event, in a pane that folds away to its title line (and is no more than
// that until its first event), with the log's Save (text or CSV) and Clear.
class EventLogPane : public QWidget
{
    Q_OBJECT

public:
    explicit EventLogPane(QWidget *parent = nullptr);

    const WatchLog &log() const { return m_model->log(); }
    void add(qint64 msSinceEpoch, const QList<DeviceTracker::Event> &events);
    // The watch's state, beside the title.
    void setStatus(const QString &text);
    bool isExpanded() const;
    void setExpanded(bool expanded);

    // Writes the log to path, as CSV or as text; on failure an "Error" box
    // that names the file and the system's reason.
    bool saveLog(const QString &path, bool csv);

private:
    void updateTitle();
    void updateView();
    void saveSlot();

    WatchLogModel *m_model;
    QToolButton *m_title;
    QLabel *m_status;
    QPushButton *m_save;
    QPushButton *m_clear;
    QTableView *m_view;
};

#endif // EVENTLOGPANE_H
