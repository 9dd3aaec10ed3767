// SPDX-License-Identifier: MIT
#include "eventlogpane.h"

#include "core/io/filewriter.h"
#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"
#include "filedialogs.h"
#include "plaintext.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// Shows the events of a watch as table rows and lets the operator fold, save or empty them. Events
// reach EventLogPane::add(), which hands them to the model and then refreshes the title line; the
// model keeps them in its WatchLog and works out a cell's text when the view asks. The title, the
// buttons' states and the table's visibility are derived from that log, so a change to it has to
// be followed by updateTitle(), which calls updateView() in turn. Device and change texts come
// from the network and pass through OutsideText on their way to the view.
WatchLogModel::WatchLogModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void WatchLogModel::add(qint64 msSinceEpoch, const QList<DeviceTracker::Event> &events)
{
    // Returning before the reset leaves the view untouched when a search brought no events.
    if (events.isEmpty())
        return;
    // One search's events at once, at most every few seconds: a reset costs
    // less than telling the dropped rows and the added ones apart.
    beginResetModel();
    m_log.add(msSinceEpoch, events);
    endResetModel();
}

void WatchLogModel::clear()
{
    beginResetModel();
    m_log.clear();
    endResetModel();
}

int WatchLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_log.size();
}

int WatchLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WatchLogModel::data(const QModelIndex &index, int role) const
{
    // A row at or past the log's end gives no data, so an index kept from before a clear() does
    // not read beyond the entries.
    if (!index.isValid() || index.row() >= m_log.size())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const WatchLog::Entry &entry = m_log.at(index.row());
    QString text;
    switch (index.column()) {
    // Both roles return from here and skip the escaping below: the text is made from a number, not
    // from what a device sent. The cell shows the local time of day without its date.
    case Time:
        if (role == Qt::ToolTipRole)
            return WatchLog::timeText(entry.msSinceEpoch);
        return QDateTime::fromMSecsSinceEpoch(entry.msSinceEpoch)
            .toString(QStringLiteral("HH:mm:ss"));
    case Event:
        return DeviceChange::name(entry.kind);
    case Device: {
        QStringList parts { entry.mac, entry.ip, entry.typeName, entry.name };
        // Empty parts go before the join, so a device without an address reads "MAC  type  name"
        // with one gap, not two, after the MAC.
        parts.removeAll(QString());
        text = parts.join(QStringLiteral("  "));
        break;
    }
    case Changes:
        text = WatchLog::changesText(entry);
        break;
    default:
        return QVariant();
    }
    // From the network: each control character seen, not obeyed. A tooltip
    // takes text without a tag for plain, so the escaped text is marked rich
    // and its blanks kept: "&" reads as itself, markup as its characters.
    return role == Qt::ToolTipRole
        ? QVariant(QStringLiteral("<qt><p style=\"white-space:pre\">%1</p></qt>")
                       .arg(OutsideText::html(text)))
        : QVariant(OutsideText::escaped(text));
}

QVariant WatchLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return tr("Time");
    case Event:
        return tr("Event");
    case Device:
        return tr("Device");
    case Changes:
        return tr("What changed");
    default:
        return QVariant();
    }
}

// Builds the pane unfolded; the closing updateTitle() gives it its first title and, with an empty
// log, disables both buttons and hides the table.
EventLogPane::EventLogPane(QWidget *parent)
    : QWidget(parent)
    , m_model(new WatchLogModel(this))
    , m_title(new QToolButton(this))
    , m_status(new QLabel(this))
    , m_save(new QPushButton(tr("Save log..."), this))
    , m_clear(new QPushButton(tr("Clear log"), this))
    , m_view(new QTableView(this))
{
    setObjectName(QStringLiteral("eventLogPane"));
    m_title->setObjectName(QStringLiteral("eventLogTitle"));
    m_title->setCheckable(true);
    // Set before toggled is connected below, so setExpanded() does not run on a half-built pane.
    m_title->setChecked(true);
    m_title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_title->setArrowType(Qt::DownArrow);
    m_title->setAutoRaise(true);
    m_status->setObjectName(QStringLiteral("eventLogStatus"));
    m_save->setObjectName(QStringLiteral("saveLogBtn"));
    m_clear->setObjectName(QStringLiteral("clearLogBtn"));
    m_view->setObjectName(QStringLiteral("eventLogView"));
    m_view->setAccessibleName(tr("Event log"));
    m_view->setAccessibleDescription(
        tr("What the watch saw, one event a row: time, event, device, changes"));
    m_status->setAccessibleName(tr("Watch status"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Long texts stay on one line; the fixed height below is worked out from the default row
    // height.
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for their usual texts at any scale: a time, "changed", a
    // MAC, an address, a type and a name.
    const QFontMetrics metrics(m_view->font());
    // Slack for each sample width, taken from the font so that it grows along with the samples.
    const int padding = metrics.horizontalAdvance(QStringLiteral("MM"));
    m_view->setColumnWidth(WatchLogModel::Time,
                           metrics.horizontalAdvance(QStringLiteral("00:00:00")) + padding);
    m_view->setColumnWidth(WatchLogModel::Event,
                           metrics.horizontalAdvance(QStringLiteral("changed")) + padding);
    m_view->setColumnWidth(WatchLogModel::Device,
                           metrics.horizontalAdvance(QStringLiteral(
                               "AA:BB:CC:DD:EE:FF  255.255.255.255  TVX100P(WTX)  WTX-00000"))
                               + padding);
    // A glance at the latest events, six lines of them; the table keeps the room.
    m_view->setFixedHeight(m_view->horizontalHeader()->sizeHint().height()
                           + 6 * m_view->verticalHeader()->defaultSectionSize()
                           + 2 * m_view->frameWidth());

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(m_title);
    // The stretch gives the status the spare width and keeps the buttons at the far end.
    head->addWidget(m_status, 1);
    head->addWidget(m_save);
    head->addWidget(m_clear);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(head);
    layout->addWidget(m_view);

    connect(m_title, &QToolButton::toggled, this, &EventLogPane::setExpanded);
    connect(m_save, &QPushButton::clicked, this, &EventLogPane::saveSlot);
    // The model's reset reaches the view but not the pane, so the title and buttons are refreshed
    // by hand.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model->clear();
        updateTitle();
    });
    updateTitle();
}

// The scroll position has to be read before the model's reset, which changes the rows and with
// them the bar's range. A bar with nothing to scroll has its value at its maximum, so the first
// events count as being at the end.
void EventLogPane::add(qint64 msSinceEpoch, const QList<DeviceTracker::Event> &events)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // The newest event stays in sight, unless the operator scrolled up to read.
    const bool atEnd = bar->value() == bar->maximum();
    m_model->add(msSinceEpoch, events);
    if (atEnd)
        m_view->scrollToBottom();
    updateTitle();
}

void EventLogPane::setStatus(const QString &text) { PlainText::setText(m_status, text); }

// The title button's checked state is the one record of folding, with no second flag to keep in
// step.
bool EventLogPane::isExpanded() const { return m_title->isChecked(); }

// Serves both the button's toggled signal and direct calls. On an open pane, setExpanded(false)
// turns the arrow and unchecks the button, whose signal runs this method again; that nested run
// finds the button already matching, so it goes no deeper, and both runs update the view to the
// same state.
void EventLogPane::setExpanded(bool expanded)
{
    m_title->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (m_title->isChecked() != expanded)
        m_title->setChecked(expanded);
    updateView();
}

void EventLogPane::updateView()
{
    // Until its first event the pane is its title line: the table keeps the room.
    const WatchLog &log = m_model->log();
    m_view->setVisible(isExpanded() && (log.size() > 0 || log.dropped() > 0));
}

void EventLogPane::updateTitle()
{
    const WatchLog &log = m_model->log();
    // The count is passed as %n so that a translation can pick its plural form. With 3 events kept
    // and 2 dropped, the title reads "Event log: 3 events, 2 older dropped".
    QString title = tr("Event log: %n events", nullptr, log.size());
    if (log.dropped() > 0)
        title += tr(", %1 older dropped").arg(log.dropped());
    m_title->setText(title);
    // Saving needs entries to write, while clearing also makes sense for a dropped count alone,
    // since the title shows it.
    m_save->setEnabled(log.size() > 0);
    m_clear->setEnabled(log.size() > 0 || log.dropped() > 0);
    updateView();
}

bool EventLogPane::saveLog(const QString &path, bool csv)
{
    const WatchLog &log = m_model->log();
    FileWriter::Options options;
    options.textLineEnds = !csv;
    options.inPlace = true;
    FileError error;
    if (!FileWriter::write(path, csv ? log.csv() : log.text(), options, &error)) {
        PlainText::showModal(this, QMessageBox::Critical, tr("Error"),
                             error.message(tr("Cannot save the event log to %1: %2")));
        return false;
    }
    return true;
}

void EventLogPane::saveSlot()
{
    // Kept in a variable because the filter the dialog hands back is compared with this same
    // string below.
    const QString csvFilter = tr("CSV for spreadsheets (*.csv)");
    QString chosen;
    const QString path = FileDialogs::saveFileName(
        this, tr("Save event log"), QStringLiteral("./events.txt"),
        tr("Text (*.txt)") + QStringLiteral(";;") + csvFilter, &chosen);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // Either sign asks for CSV: "events.CSV" under the text filter is written as CSV, and so is
    // "events.txt" under the CSV filter.
    saveLog(path, chosen == csvFilter || path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive));
}
