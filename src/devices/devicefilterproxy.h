// SPDX-License-Identifier: MIT
#ifndef DEVICEFILTERPROXY_H
#define DEVICEFILTERPROXY_H

#include <QAbstractProxyModel>
#include <QString>
#include <QVector>

class DeviceTableModel;

// The rows of the device table that show: those holding the filter's text
// in some column, and only those that need attention while the survey bar
// asks for that. It keeps the table model's order, which is the list's: a
// sort reorders the list itself (Save writes what is shown), and the rows
// shown follow. A device listed costs the same however long the table is
// (Qt's sort-filter proxy walks its whole mapping at each inserted row).
class DeviceFilterProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit DeviceFilterProxy(DeviceTableModel *model, QObject *parent = nullptr);

    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }
    void setAttentionOnly(bool only);
    bool isAttentionOnly() const { return m_attentionOnly; }
    // What each listed device is searched in, made now (the field opened)
    // so that no keystroke waits for it; dropped with drop().
    void prepare() const;
    void drop();
    // The listed devices' rows that show; the missing ones are not counted.
    int shownListed() const;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    // The columns' headers are the model's; a row is numbered as its record.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    bool accepts(int sourceRow) const;
    // Makes the search text of each listed row before end not made yet.
    void fillHaystacks(int end) const;
    // The shown rows worked out again, told to views as a new layout.
    void refilter();
    // Each shown row from proxyRow on told its place again.
    void renumberFrom(int proxyRow);
    // The place of the first shown row at or after sourceRow.
    int firstShownFrom(int sourceRow) const;

    void sourceRowsInserted(int first, int last);
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QVector<int> &roles);

    const DeviceTableModel *m_model;
    QString m_text;
    QString m_needle;
    bool m_attentionOnly = false;
    // The source rows shown, ascending; and each source row's place among
    // them, -1 for one not shown.
    QVector<int> m_shown;
    QVector<int> m_placeOf;
    // Whether the removal being made takes shown rows away.
    bool m_removing = false;
    // DeviceFilter::haystack() of the listed devices in row order, made as
    // rows are asked for; gone before any change that would leave it stale.
    mutable QVector<QString> m_haystacks;
};

#endif // DEVICEFILTERPROXY_H
