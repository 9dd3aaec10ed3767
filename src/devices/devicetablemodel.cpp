// SPDX-License-Identifier: MIT
#include "devicetablemodel.h"

#include "core/list/devicecolumns.h"
#include "core/list/devicelink.h"
#include "core/output/deviceoutput.h"
#include "core/output/outsidetext.h"
#include "core/search/searchgroup.h"
#include "iplinkdelegate.h"
#include "rowtooltips.h"
#include "warnedrows.h"
#include "warningicon.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>

#include <algorithm>

namespace {

// Serves a table view its cells on demand from a borrowed device list, with saved but unfound
// devices as extra rows below. data() finds the row's source, gathers what the role needs and
// passes it to cellData() or placeData(), where markOf() and markData() turn a row's state into
// colour, font and words. m_rows holds one state entry per listed row, so its size must stay equal
// to m_listed and its order must follow the list. Callers therefore change the list and this model
// in step, except that the model is cleared before the list is.
constexpr int cellAlignment = Qt::AlignHCenter | Qt::AlignVCenter;

} // namespace

DeviceTableModel::DeviceTableModel(const DeviceList &list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
{ }

int DeviceTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_listed + m_missing.size();
}

int DeviceTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return DeviceColumns::Count + (m_interfaceColumn ? 1 : 0) + (m_places ? 2 : 0);
}

void DeviceTableModel::setPlaces(Places places)
{
    // Only going from no function to some function, or back, alters the column count. Replacing
    // one by another leaves both columns standing, so their cells are just announced as changed.
    if (bool(places) == bool(m_places)) {
        m_places = std::move(places);
        announceAllChanged();
        return;
    }
    // Inserted and removed after the others, whose widths and sort
    // indicator stay as they are.
    const int first = locationColumn();
    // m_places is assigned between the begin and end calls because columnCount() reads it: views
    // must still get the old count at begin and the new one at end.
    if (places) {
        beginInsertColumns(QModelIndex(), first, first + 1);
        m_places = std::move(places);
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), first, first + 1);
        m_places = nullptr;
        endRemoveColumns();
    }
}

QVariant DeviceTableModel::placeData(const DEVICEINFO &device, const Row &row, int column,
                                     int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QPair<QString, QString> place = m_places(device);
        // Typed or read from a file: shown, never obeyed, on one line.
        return OutsideText::line(column == locationColumn() ? place.first : place.second);
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole: {
        QString before;
        // The whole-row mark is enough here, as markData() needs no earlier value to pick a
        // colour; a missing or gone row is greyed in these columns too.
        return markData(row, row.mark, before, role);
    }
    default:
        return QVariant();
    }
}

void DeviceTableModel::setInterfaceColumn(bool shown)
{
    if (shown == m_interfaceColumn)
        return;
    // The column sits at index DeviceColumns::Count, ahead of Location and Note, so showing it
    // moves those two from Count and Count + 1 to Count + 1 and Count + 2.
    if (shown)
        beginInsertColumns(QModelIndex(), DeviceColumns::Count, DeviceColumns::Count);
    else
        beginRemoveColumns(QModelIndex(), DeviceColumns::Count, DeviceColumns::Count);
    m_interfaceColumn = shown;
    if (shown)
        endInsertColumns();
    else
        endRemoveColumns();
}

bool DeviceTableModel::isWarned(int row) const { return m_warnings && m_warnings->isWarned(row); }

QVariant DeviceTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const int row = index.row();
    // Tested before the Interface column: while that one is hidden, locationColumn() equals
    // DeviceColumns::Count, and a Location cell would otherwise be answered as an interface
    // address.
    if (m_places && index.column() >= locationColumn()) {
        if (row < m_listed)
            return row < m_list.size()
                ? placeData(m_list.records().at(row), m_rows.at(row), index.column(), role)
                : QVariant();
        Row missing;
        missing.mark = Mark::Missing;
        // Missing rows start at m_listed: with 5 listed rows, table row 6 is entry 1 of m_missing.
        return placeData(m_missing.at(row - m_listed).device, missing, index.column(), role);
    }
    if (row < m_listed) {
        // The list is emptied only after clear(); a row it no longer has shows nothing.
        if (row >= m_list.size())
            return QVariant();
        // Views ask for many roles per cell, so each lookup is made only for the roles or column
        // that use it; the rest of Asked keeps its defaults.
        Asked asked;
        const bool described = role == Qt::AccessibleDescriptionRole;
        if (described || (role == Qt::DecorationRole && index.column() == 0))
            asked.warned = isWarned(row);
        if ((described || role == Qt::ToolTipRole) && m_toolTips)
            asked.toolTip = m_toolTips->lines(row);
        if (index.column() == DeviceColumns::Count && m_search)
            asked.interfaceAddress = m_search->listedOn(row).address;
        return cellData(m_list.records().at(row), m_rows.at(row), asked, index.column(), role);
    }
    // A saved device that was not found: its fields greyed, no link to follow.
    if (role == IpLinkDelegate::LinkRole)
        return QVariant();
    // One shared entry serves the missing rows, since they differ only in their device and carry
    // no changed cells and no time.
    static const Row missing = [] {
        Row r;
        r.mark = DeviceChange::Missing;
        return r;
    }();
    return cellData(m_missing.at(row - m_listed).device, missing, Asked(), index.column(), role);
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < DeviceColumns::Count)
        return DeviceColumns::header(section);
    // The m_interfaceColumn test matters: without that column the same section number belongs to
    // Location.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == DeviceColumns::Count
        && m_interfaceColumn)
        return DeviceOutput::interfaceColumnTitle();
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_places
        && (section == locationColumn() || section == noteColumn()))
        return section == locationColumn() ? DeviceOutput::locationColumnTitle()
                                           : DeviceOutput::noteColumnTitle();
    // The rows are numbered from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex &index) const
{
    // There is no editable flag, so views open no editor even though data() answers Qt::EditRole.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant DeviceTableModel::cellData(const DEVICEINFO &device, const Row &row, const Asked &asked,
                                    int column, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Shown in the order it came, every invisible or reordering
        // character as a visible escape; a screen reader reads the same.
        return OutsideText::line(column == DeviceColumns::Count
                                     ? asked.interfaceAddress
                                     : DeviceColumns::text(device, column));
    case Qt::TextAlignmentRole:
        return cellAlignment;
    case Qt::DecorationRole:
        if (column != 0)
            return QVariant();
        // A gone row says so by a mark of its own, not by its grey alone;
        // what it warned of last is still in its tooltip.
        if (row.mark == Mark::Gone)
            return WarningIcon::goneIcon();
        return asked.warned ? QVariant(WarningIcon::icon()) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return accessibleDescription(device, row, asked, column);
    case IpLinkDelegate::LinkRole:
        // Worked out for the rows on screen only, never stored. A gone
        // device's page is shown as text: it answered nothing lately.
        if (column == DeviceColumns::Ip && row.mark != DeviceChange::Gone)
            return DeviceLink::webPageUrl(device.devaddr, device.httpport);
        return QVariant();
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        QString before;
        return markData(row, markOf(row, column, &before), before, role);
    }
    case MarkToolTipRole: {
        QString before;
        // Asks markData() for the tooltip role, which gives the mark's words alone, without the
        // window's lines.
        return markData(row, markOf(row, column, &before), before, Qt::ToolTipRole);
    }
    case Qt::ToolTipRole: {
        QString before;
        const QVariant own = markData(row, markOf(row, column, &before), before, role);
        if (asked.toolTip.isEmpty())
            return own;
        // The window's lines first, then the comparison's, as one rich text.
        QString tip = asked.toolTip;
        const QString ownText = own.toString();
        // The Changed text is already HTML, while the other marks give plain sentences; those are
        // escaped and wrapped so that the joined tip stays one piece of rich text.
        if (!ownText.isEmpty())
            tip += Qt::mightBeRichText(ownText)
                ? ownText
                : QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(ownText.toHtmlEscaped());
        return QStringLiteral("<qt>%1</qt>").arg(tip);
    }
    default:
        return QVariant();
    }
}

DeviceTableModel::Mark DeviceTableModel::markOf(const Row &row, int column, QString *before)
{
    // A changed cell overrides the row's mark: in a New row with one changed column, that cell is
    // Changed and the others stay New. before is written only in that case, so callers start with
    // an empty string.
    for (const DeviceComparison::Change &change : row.changes) {
        if (change.column == column) {
            *before = change.before;
            return DeviceChange::Changed;
        }
    }
    return row.mark;
}

QVariant DeviceTableModel::markData(const Row &row, Mark mark, const QString &before, int role)
{
    // The roles handled here return at once; any other role falls through to the mark's words
    // below, which is how the tooltip text is reached.
    switch (role) {
    case Qt::BackgroundRole:
        if (mark == DeviceChange::New)
            return QColor(0x1e, 0x5a, 0x32);
        if (mark == DeviceChange::Changed)
            return QColor(0x7a, 0x5a, 0x00);
        return QVariant();
    case Qt::ForegroundRole:
        return mark == DeviceChange::Missing || mark == DeviceChange::Gone
            ? QVariant(QColor(0xa8, 0xa8, 0xa8))
            : QVariant();
    case Qt::FontRole: {
        if (mark != DeviceChange::Gone)
            return QVariant();
        // Only these two set: the view's own font gives the rest.
        QFont font;
        font.setStrikeOut(true);
        font.setItalic(true);
        return font;
    }
    default:
        break;
    }
    const QString at = row.at.toString(QStringLiteral("HH:mm:ss"));
    switch (mark) {
    case DeviceChange::New:
        // Only a watch's mark has a time.
        return row.at.isValid() ? tr("New: first answered the search that ended at %1").arg(at)
                                : tr("New: not in the saved list");
    case DeviceChange::Changed:
        // Rich text with the value escaped: a saved name is never markup.
        return QStringLiteral("<p style=\"white-space:pre\">%1</p>")
            .arg(tr("Was: %1").arg(OutsideText::html(before)));
    case DeviceChange::Missing:
        return tr("Missing: in the saved list, not found by this search");
    case DeviceChange::Gone:
        // tr() fills %n from row.searches, choosing the plural form, and leaves %1 for the time.
        return tr("Gone: no answer to %n searches in a row, the last ended at %1", nullptr,
                  row.searches)
            .arg(at);
    case DeviceChange::Same:
    case DeviceChange::Back:
        break;
    }
    return QVariant();
}

void DeviceTableModel::appendListed()
{
    // The listed rows come first: the new one goes before the missing ones.
    beginInsertRows(QModelIndex(), m_listed, m_listed);
    // The entry and the count grow together between begin and end. With 4 listed and 2 missing
    // rows, the new row is 4 and the missing ones move to 5 and 6.
    m_rows.append(Row());
    ++m_listed;
    endInsertRows();
}

void DeviceTableModel::setComparison(int row, const DeviceComparison::Entry &entry)
{
    Row &r = m_rows[row];
    // A changed device's row is marked cell by cell.
    r.mark = entry.status == DeviceChange::New ? DeviceChange::New : DeviceChange::Same;
    // An invalid time makes markData() word New as absent from the saved list rather than as a
    // watch's find.
    r.at = QTime();
    r.changes = entry.changes;
}

void DeviceTableModel::setWatchMark(int row, Mark mark, const QTime &at, int searches)
{
    Row &r = m_rows[row];
    r.mark = mark;
    r.at = at;
    // Clamped before narrowing to 16 bits: 70000 is kept as 65535, where a bare cast would wrap to
    // 4464.
    r.searches = quint16(qBound(0, searches, 0xffff));
    r.changes = QVector<DeviceComparison::Change>();
}

void DeviceTableModel::addChanges(int row, const QVector<DeviceComparison::Change> &changes)
{
    QVector<DeviceComparison::Change> &kept = m_rows[row].changes;
    for (const DeviceComparison::Change &change : changes) {
        // Each column keeps one entry, the newest winning: if a value went from A to B and later
        // to C, the tooltip says it was B. If both were kept, markOf() would stop at the older
        // one.
        auto same = std::find_if(kept.begin(), kept.end(), [&](const DeviceComparison::Change &c) {
            return c.column == change.column;
        });
        if (same != kept.end())
            *same = change;
        else
            kept << change;
    }
}

void DeviceTableModel::moveListedOnto(int from, int into)
{
    beginRemoveRows(QModelIndex(), from, from);
    m_rows.removeAt(from);
    --m_listed;
    endRemoveRows();
    // Removing a row shifts the later ones up by one: moving 2 onto 5 ends at row 4, while moving
    // 5 onto 2 ends at row 2.
    const int now = into > from ? into - 1 : into;
    m_rows[now] = Row();
    emit dataChanged(index(now, 0), index(now, columnCount() - 1));
}

void DeviceTableModel::setMissingRows(const QList<FoundDevice> &missing)
{
    // The old missing rows go first, in a removal of their own, so the insertion below can start
    // at m_listed with none in the way.
    removeMissingRows();
    if (missing.isEmpty())
        return;
    // The last index is inclusive: 3 listed and 2 missing rows insert 3 to 4. An empty list would
    // put the last before the first, hence the return above.
    beginInsertRows(QModelIndex(), m_listed, m_listed + missing.size() - 1);
    m_missing = missing;
    endInsertRows();
}

void DeviceTableModel::removeMissingRow(int index)
{
    // index counts within the missing rows, not the table: with 4 listed rows, index 0 removes
    // table row 4.
    beginRemoveRows(QModelIndex(), m_listed + index, m_listed + index);
    m_missing.removeAt(index);
    endRemoveRows();
}

void DeviceTableModel::removeMissingRows()
{
    if (m_missing.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), m_listed, m_listed + m_missing.size() - 1);
    m_missing.clear();
    endRemoveRows();
}

void DeviceTableModel::clear()
{
    const int rows = rowCount();
    // With no rows the range would run from 0 to -1, which beginRemoveRows() does not accept.
    if (rows == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rows - 1);
    m_rows = QVector<Row>();
    m_missing = QList<FoundDevice>();
    m_listed = 0;
    endRemoveRows();
}

void DeviceTableModel::reorder(const std::function<void(const Swap &swap)> &reorder)
{
    emit aboutToReorder();
    // The function handed over swaps only the row states; the callback has to exchange the records
    // itself, with the same two indices, or a mark ends up beside another device.
    reorder([this](int a, int b) { m_rows.swapItemsAt(a, b); });
    // Every cell told at once: a new layout would have the rows' header
    // and the proxy map every row again.
    announceAllChanged();
}

void DeviceTableModel::announceAllChanged()
{
    // An empty table has no corner cells to name, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
