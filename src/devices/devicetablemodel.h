// SPDX-License-Identifier: MIT
#ifndef DEVICETABLEMODEL_H
#define DEVICETABLEMODEL_H

#include "core/list/devicecolumns.h"
#include "core/list/devicelist.h"
#include "core/list/founddevice.h"
#include "core/survey/devicecomparison.h"
#include "iplinkdelegate.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QTime>
#include <QVector>

#include <functional>

class RowToolTips;
class SearchGroup;
class WarnedRows;

// The device table's rows, read from the search's list when a view asks:
// row i of the listed rows shows record i of the list, and a comparison's
// saved devices that were not found follow them, greyed. A cell stores
// nothing; what a row shows beyond its device's fields is a Row, and what
// it is given to read (the warnings, the addresses rows answered on, their
// tooltips' lines) is read when a view needs it; cellData() answers both.
class DeviceTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // How a cell is marked: for a comparison with a saved list, part of a
    // new row, a changed value, part of a saved device that was not found;
    // for a watch, part of a row that came after its first search (New, with
    // the time it came), part of a gone row (greyed and struck through, so
    // not by colour alone).
    using Mark = DeviceChange::Kind;

    // A cell's own mark in words (a comparison's or a watch's), which its
    // tooltip (Qt::ToolTipRole) ends with after the window's lines.
    enum Role { MarkToolTipRole = IpLinkDelegate::LinkRole + 1 };

    explicit DeviceTableModel(const DeviceList &list, QObject *parent = nullptr);

    // What the model reads for a listed row when a view asks, never stored;
    // each may be null (nothing to tell): which rows need attention (the
    // mark in its first cell), the search whose rows name the address of
    // ours each answered on (the Interface column), and the rich text its
    // cells' tooltips begin with.
    void setWarnings(const WarnedRows *warnings) { m_warnings = warnings; }
    void setSearch(const SearchGroup *search) { m_search = search; }
    void setToolTips(const RowToolTips *toolTips) { m_toolTips = toolTips; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The rows of listed devices, before the missing ones.
    int listedRows() const { return m_listed; }
    // Whether an Interface column follows the device's own: the address
    // each row answered on, while several are searched.
    void setInterfaceColumn(bool shown);
    bool showsInterfaceColumn() const { return m_interfaceColumn; }
    const DeviceList &list() const { return m_list; }
    // Whether a warning concerns the device of a listed row.
    bool isWarned(int row) const;
    // A warning concerns the device of a listed row now: views are told.
    void noteWarned(int row) { emit dataChanged(index(row, 0), index(row, 0)); }

    // Where a device is mounted and the note about it, while a site is
    // open: a Location and a Note column after the device's own and the
    // Interface column, as the command line orders them. An empty
    // function takes them away again.
    using Places = std::function<QPair<QString, QString>(const DEVICEINFO &device)>;
    void setPlaces(Places places);
    bool showsPlaces() const { return bool(m_places); }
    int locationColumn() const { return DeviceColumns::Count + (m_interfaceColumn ? 1 : 0); }
    int noteColumn() const { return locationColumn() + 1; }

    // The list appended a device: a row for it after the listed rows.
    void appendListed();
    // The comparison's verdict on a listed row. Views are not told: the
    // caller announces once (announceAllChanged()) after marking many rows.
    void setComparison(int row, const DeviceComparison::Entry &entry);
    // A watch's mark for a whole listed row (Same, New or Gone), which
    // takes the place of its changed cells; at is when the search that
    // told it ended, searches how many in a row a gone device missed.
    // Views are not told, as for setComparison().
    void setWatchMark(int row, Mark mark, const QTime &at = QTime(), int searches = 0);
    // A watch found these cells of a listed row changed; each keeps its
    // mark until the row's next setWatchMark() or setComparison().
    void addChanges(int row, const QVector<DeviceComparison::Change> &changes);
    // The list moved its record at from onto into (DeviceList::moveOnto()):
    // the row at from goes, and the row that shows the moved record starts afresh.
    void moveListedOnto(int from, int into);
    // The saved devices this search did not find, after the listed rows.
    void setMissingRows(const QList<FoundDevice> &missing);
    void removeMissingRow(int index);
    void removeMissingRows();
    const QList<FoundDevice> &missingRows() const { return m_missing; }
    // Every row goes, listed and missing; before the list is emptied.
    void clear();
    // The listed records are reordered by reorder, which exchanges records
    // through the function it is given so that each row's own state follows
    // its record; views are told once that every cell may have changed.
    using Swap = std::function<void(int a, int b)>;
    void reorder(const std::function<void(const Swap &swap)> &reorder);
    // Every cell may show something else now.
    void announceAllChanged();

signals:
    // reorder() is about to exchange listed records.
    void aboutToReorder();

private:
    // What a row shows beyond its device's own fields.
    struct Row
    {
        // The mark for the whole row (a comparison's Same or New, a watch's
        // New or Gone), with when the watch's search ended (invalid for a
        // comparison's) and how many a gone device missed; and the cells
        // found changed, with what they showed before.
        Mark mark = DeviceChange::Same;
        quint16 searches = 0;
        QTime at;
        QVector<DeviceComparison::Change> changes;
    };

    // What was read of a row for the role asked.
    struct Asked
    {
        bool warned = false;
        QString toolTip;
        QString interfaceAddress;
    };

    // Every role of one cell: device's fields, row's state, what was asked.
    static QVariant cellData(const DEVICEINFO &device, const Row &row, const Asked &asked,
                             int column, int role);
    // The comparison's mark of a cell, with what the saved list showed.
    static Mark markOf(const Row &row, int column, QString *before);
    static QVariant markData(const Row &row, Mark mark, const QString &before, int role);
    // What a screen reader is told of a cell beyond its text: the row's
    // warnings, its comparison's or watch's mark, the link it offers, in
    // words (src/devices/cellaccessibility.cpp).
    static QString accessibleDescription(const DEVICEINFO &device, const Row &row,
                                         const Asked &asked, int column);

    // A Location or Note cell of device.
    QVariant placeData(const DEVICEINFO &device, const Row &row, int column, int role) const;

    const DeviceList &m_list;
    int m_listed = 0;
    QVector<Row> m_rows;
    QList<FoundDevice> m_missing;
    const WarnedRows *m_warnings = nullptr;
    const SearchGroup *m_search = nullptr;
    const RowToolTips *m_toolTips = nullptr;
    bool m_interfaceColumn = false;
    Places m_places;
};

#endif // DEVICETABLEMODEL_H
