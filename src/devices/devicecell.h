// SPDX-License-Identifier: MIT
#ifndef DEVICECELL_H
#define DEVICECELL_H

#include "core/list/devicelink.h"
#include "iplinkdelegate.h"
#include "core/output/outsidetext.h"
#include "warningicon.h"

#include <QCoreApplication>
#include <QColor>
#include <QFont>
#include <QTableWidgetItem>

#include <utility>

// A cell of the device table: its text, centred. The text is held here and
// the alignment is answered rather than stored, so a cell needs no value list
// of its own; ten thousand rows are made and freed with a third fewer
// allocations.
class DeviceCell : public QTableWidgetItem
{
public:
    explicit DeviceCell(const QString &text)
        : m_text(text)
    { }

    static constexpr int alignment = Qt::AlignHCenter | Qt::AlignVCenter;

    // How a comparison with a saved list shows the cell: part of a new row,
    // a changed value (before: what the list showed), part of a missing row;
    // how a watch shows it: part of a row that came after its first search,
    // part of a gone row (greyed and struck through, so not by colour
    // alone). For Arrived and Gone, before is the tooltip.
    enum class Mark : quint8 { None, New, Changed, Missing, Arrived, Gone };
    void setMark(Mark mark, const QString &before = QString())
    {
        m_mark = mark;
        m_before = before;
    }
    Mark mark() const { return m_mark; }

    // A device that a warning concerns: its first cell shows the mark.
    void setWarned(bool warned) { m_warned = warned; }
    bool isWarned() const { return m_warned; }

    QVariant data(int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case Qt::TextAlignmentRole: {
            const QVariant stored = QTableWidgetItem::data(role);
            return stored.isValid() ? stored : QVariant(alignment);
        }
        case Qt::DecorationRole:
            return m_warned ? QVariant(WarningIcon::icon()) : QTableWidgetItem::data(role);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::ToolTipRole:
        case Qt::FontRole:
            if (m_mark != Mark::None)
                return markData(role);
            return QTableWidgetItem::data(role);
        default:
            return QTableWidgetItem::data(role);
        }
    }

    void setData(int role, const QVariant &value) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_text = value.toString();
            // Only a cell in a table has views to tell; the base class does that.
            if (!tableWidget())
                return;
        }
        QTableWidgetItem::setData(role, value);
    }

    // Exchanges what this cell and another cell of the same column show.
    // No view is told: a sort swaps every cell of the table and then
    // announces the change once.
    virtual void swapContents(DeviceCell &other)
    {
        m_text.swap(other.m_text);
        std::swap(m_mark, other.m_mark);
        std::swap(m_warned, other.m_warned);
        m_before.swap(other.m_before);
    }

    QTableWidgetItem *clone() const override { return new DeviceCell(*this); }

private:
    QVariant markData(int role) const
    {
        switch (role) {
        case Qt::BackgroundRole:
            if (m_mark == Mark::New || m_mark == Mark::Arrived)
                return QColor(0x1e, 0x5a, 0x32);
            if (m_mark == Mark::Changed)
                return QColor(0x7a, 0x5a, 0x00);
            return QVariant();
        case Qt::ForegroundRole:
            return m_mark == Mark::Missing || m_mark == Mark::Gone
                ? QVariant(QColor(0x80, 0x80, 0x80))
                : QVariant();
        case Qt::FontRole: {
            if (m_mark != Mark::Gone)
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
        switch (m_mark) {
        case Mark::New:
            return QCoreApplication::translate("DeviceCell", "New: not in the saved list");
        case Mark::Changed:
            // Rich text with the value escaped: a saved name is never markup.
            return QStringLiteral("<p style=\"white-space:pre\">%1</p>")
                .arg(QCoreApplication::translate("DeviceCell", "Was: %1")
                         .arg(OutsideText::html(m_before)));
        case Mark::Missing:
            return QCoreApplication::translate(
                "DeviceCell", "Missing: in the saved list, not found by this search");
        case Mark::Arrived:
        case Mark::Gone:
            return m_before;
        case Mark::None:
            break;
        }
        return QVariant();
    }

    QString m_text;
    // No allocation unless a comparison marks the cell.
    QString m_before;
    Mark m_mark = Mark::None;
    bool m_warned = false;
};

// The address cell. Its link to the device's web page is worked out when a
// view asks for it (only for the rows on screen) instead of being stored as a
// URL in every row: that is four allocations fewer per device to make and to
// free.
class DeviceAddressCell : public DeviceCell
{
public:
    DeviceAddressCell(const QString &address, int httpPort)
        : DeviceCell(address)
        , m_httpPort(httpPort)
    { }

    QVariant data(int role) const override
    {
        // A gone device's page is shown as text: it answered nothing lately.
        if (role == IpLinkDelegate::LinkRole)
            return mark() == Mark::Gone ? QVariant()
                                        : QVariant(DeviceLink::webPageUrl(text(), m_httpPort));
        return DeviceCell::data(role);
    }

    // The other cell is in the address column too, so it is an address cell.
    void swapContents(DeviceCell &other) override
    {
        DeviceCell::swapContents(other);
        std::swap(m_httpPort, static_cast<DeviceAddressCell &>(other).m_httpPort);
    }

    QTableWidgetItem *clone() const override { return new DeviceAddressCell(*this); }

private:
    int m_httpPort;
};

#endif // DEVICECELL_H
