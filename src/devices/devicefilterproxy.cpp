// SPDX-License-Identifier: MIT
#include "devicefilterproxy.h"

#include "core/survey/devicefilter.h"
#include "devicetablemodel.h"

#include <algorithm>

// Keeps a two-way map between the table model's rows and the rows that pass the text and attention
// filters: m_shown goes from shown row to source row, m_placeOf goes back. The model's signals
// drive it: inserts, removals and one-row changes patch the map in place, while resets, layout
// changes and new filter settings rebuild it in refilter(). accepts() alone decides whether a row
// shows, reading search texts cached by row number. Both vectors must agree whenever a view is
// told of a change, so each patch ends by renumbering.
DeviceFilterProxy::DeviceFilterProxy(DeviceTableModel *model, QObject *parent)
    : QAbstractProxyModel(parent)
    , m_model(model)
{
    QAbstractProxyModel::setSourceModel(model);
    // Before the rows change, while nothing asks: a sort, a watch's move
    // or Clear leaves other devices in the rows.
    const auto forget = [this] { m_haystacks.clear(); };
    connect(model, &DeviceTableModel::aboutToReorder, this, forget);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    // The cached search texts stay here: they cover listed rows only, and a newly listed device
    // goes in after those, so the texts already made keep their row numbers.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { sourceRowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                // The texts are found by row number, and a removal shifts the numbers of the rows
                // behind it.
                m_haystacks.clear();
                sourceRowsAboutToBeRemoved(first, last);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { sourceRowsRemoved(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this, &DeviceFilterProxy::sourceDataChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DeviceFilterProxy::refilter);
    connect(model, &QAbstractItemModel::modelReset, this, &DeviceFilterProxy::refilter);
    connect(model, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    // Columns are the model's own (the Interface column comes and goes).
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                beginInsertColumns(QModelIndex(), first, last);
            });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                beginRemoveColumns(QModelIndex(), first, last);
            });
    connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
    // The model may already hold rows, for which no insert signal will come.
    refilter();
}

void DeviceFilterProxy::setFilterText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // accepts() looks for this with a plain case-sensitive search, so any folding of case has to
    // be done alike in needle() and haystack().
    m_needle = DeviceFilter::needle(text);
    refilter();
}

void DeviceFilterProxy::setAttentionOnly(bool only)
{
    if (only == m_attentionOnly)
        return;
    m_attentionOnly = only;
    refilter();
}

void DeviceFilterProxy::prepare() const { fillHaystacks(m_model->listedRows()); }

void DeviceFilterProxy::fillHaystacks(int end) const
{
    const QList<DEVICEINFO> &records = m_model->list().records();
    // The smaller count bounds the loop, so records.at() stays in range even if the model's count
    // and the list's differ.
    const int listed = qMin(m_model->listedRows(), records.size());
    m_haystacks.reserve(listed);
    // The cache is a prefix of the rows without gaps: with 3 texts made and end 5, only rows 3 and
    // 4 are added.
    for (int row = m_haystacks.size(); row < qMin(end, listed); ++row)
        m_haystacks << DeviceFilter::haystack(records.at(row));
}

// Assigning a new vector frees the memory, which clear() may keep. Nothing is lost by it:
// accepts() makes the texts again when a filter needs them.
void DeviceFilterProxy::drop() { m_haystacks = QVector<QString>(); }

int DeviceFilterProxy::shownListed() const
{
    // The missing rows follow the listed ones, here as in the model.
    return firstShownFrom(m_model->listedRows());
}

QModelIndex DeviceFilterProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_shown.size() || column < 0
        || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex DeviceFilterProxy::parent(const QModelIndex &) const { return QModelIndex(); }

int DeviceFilterProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown.size();
}

int DeviceFilterProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_model->columnCount();
}

QModelIndex DeviceFilterProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= m_shown.size())
        return QModelIndex();
    return m_model->index(m_shown.at(proxyIndex.row()), proxyIndex.column());
}

QModelIndex DeviceFilterProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    // The model can already have rows that m_placeOf does not cover, between its insert and
    // sourceRowsInserted(); those have no place yet.
    if (!sourceIndex.isValid() || sourceIndex.row() >= m_placeOf.size())
        return QModelIndex();
    const int row = m_placeOf.at(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant DeviceFilterProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // With source rows 0, 2 and 5 shown, vertical section 1 asks the model for section 2.
    // Horizontal sections pass unchanged, since columns are not mapped.
    if (orientation == Qt::Vertical && section >= 0 && section < m_shown.size())
        section = m_shown.at(section);
    return m_model->headerData(section, orientation, role);
}

bool DeviceFilterProxy::accepts(int sourceRow) const
{
    const int listed = m_model->listedRows();
    if (sourceRow >= listed) {
        // A saved device that was not found needs no attention.
        return !m_attentionOnly
            && DeviceFilter::matches(m_model->missingRows().at(sourceRow - listed).device, m_text);
    }
    // Asked before the text, so that a row without a warning costs no search text.
    if (m_attentionOnly && !m_model->isWarned(sourceRow))
        return false;
    if (m_text.isEmpty())
        return true;
    // refilter() asks in ascending order, so each call adds at most the one text still needed. A
    // row past the records gets none and is not shown.
    fillHaystacks(sourceRow + 1);
    return sourceRow < m_haystacks.size() && m_haystacks.at(sourceRow).contains(m_needle);
}

int DeviceFilterProxy::firstShownFrom(int sourceRow) const
{
    // m_shown is ascending, so a binary search will do. With {0, 2, 5, 6}, source row 5 gives
    // place 2, which is also the number of shown rows before it; past the last one it gives
    // m_shown.size().
    return int(std::lower_bound(m_shown.cbegin(), m_shown.cend(), sourceRow) - m_shown.cbegin());
}

void DeviceFilterProxy::renumberFrom(int proxyRow)
{
    for (int row = proxyRow; row < m_shown.size(); ++row)
        m_placeOf[m_shown.at(row)] = row;
}

void DeviceFilterProxy::refilter()
{
    emit layoutAboutToBeChanged();
    // Read after the signal, because selections and views may make persistent indexes in answer to
    // it.
    const QModelIndexList before = persistentIndexList();
    QVector<int> sourceRows;
    sourceRows.reserve(before.size());
    // The source rows are noted before m_shown is cleared, as the old places mean nothing
    // afterwards.
    for (const QModelIndex &index : before)
        sourceRows << m_shown.value(index.row(), -1);
    const int rows = m_model->rowCount();
    m_shown.clear();
    // This also resizes the vector to the model's present row count, with each row hidden until
    // accepted.
    m_placeOf.fill(-1, rows);
    for (int row = 0; row < rows; ++row) {
        if (accepts(row)) {
            m_placeOf[row] = m_shown.size();
            m_shown << row;
        }
    }
    for (int i = 0; i < before.size(); ++i) {
        const int source = sourceRows.at(i);
        const int now = source >= 0 && source < rows ? m_placeOf.at(source) : -1;
        // An index follows its source row's number: one at place 2 of {1, 4, 7} moves to place 1
        // if {4, 7} show now. If its row is hidden it becomes invalid, and a selection there is
        // lost.
        changePersistentIndex(before.at(i),
                              now < 0 ? QModelIndex() : createIndex(now, before.at(i).column()));
    }
    emit layoutChanged();
}

void DeviceFilterProxy::sourceRowsInserted(int first, int last)
{
    const int count = last - first + 1;
    // The rows after the new ones move down; a listed device comes before
    // the missing rows only, so that few or none move.
    const int at = firstShownFrom(first);
    // Only the stored source numbers change here, to match rows the model has already moved; the
    // proxy's row count does not, so views need no signal yet.
    for (int row = at; row < m_shown.size(); ++row)
        m_shown[row] += count;
    // Goes in even if no new row is accepted, so that m_placeOf keeps one entry for each source
    // row.
    m_placeOf.insert(first, count, -1);
    QVector<int> added;
    for (int row = first; row <= last; ++row) {
        if (accepts(row))
            added << row;
    }
    if (added.isEmpty())
        return;
    // Announced before m_shown grows, since rowCount() reads its size. If source row 4 goes into
    // {0, 2, 5}, the 5 has become 6, at is 2, and the result is {0, 2, 4, 6}.
    beginInsertRows(QModelIndex(), at, at + added.size() - 1);
    m_shown.insert(at, added.size(), 0);
    std::copy(added.cbegin(), added.cend(), m_shown.begin() + at);
    renumberFrom(at);
    endInsertRows();
}

void DeviceFilterProxy::sourceRowsAboutToBeRemoved(int first, int last)
{
    const int from = firstShownFrom(first);
    const int to = firstShownFrom(last + 1);
    // Remembered for sourceRowsRemoved(): endRemoveRows() may only follow a beginRemoveRows(), and
    // none is made when the removed rows were all hidden.
    m_removing = to > from;
    if (m_removing)
        beginRemoveRows(QModelIndex(), from, to - 1);
}

void DeviceFilterProxy::sourceRowsRemoved(int first, int last)
{
    const int count = last - first + 1;
    // m_shown still has the old numbers, so this finds the same range as before the removal.
    // Removing source rows 2 to 4 from {0, 2, 5, 6} takes out place 1, and lowering the rest by 3
    // leaves {0, 2, 3}.
    const int from = firstShownFrom(first);
    const int to = firstShownFrom(last + 1);
    m_shown.remove(from, to - from);
    for (int row = from; row < m_shown.size(); ++row)
        m_shown[row] -= count;
    m_placeOf.remove(first, count);
    renumberFrom(from);
    // Clear leaves nothing: the rows' numbers are freed with them.
    if (m_placeOf.isEmpty()) {
        m_shown = QVector<int>();
        m_placeOf = QVector<int>();
    }
    if (m_removing)
        endRemoveRows();
    m_removing = false;
}

void DeviceFilterProxy::sourceDataChanged(const QModelIndex &topLeft,
                                          const QModelIndex &bottomRight, const QVector<int> &roles)
{
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // Only what the filter reads can change which rows show; one row (a
    // device that needs attention now) comes or goes on its own.
    if (!m_text.isEmpty() || m_attentionOnly) {
        for (int row = first; row <= last; ++row) {
            const bool shown = m_placeOf.at(row) >= 0;
            if (accepts(row) == shown)
                continue;
            if (first != last) {
                // With several rows changed, the first that comes or goes has the whole map
                // rebuilt; the layout change makes views read everything again, so no dataChanged
                // follows.
                refilter();
                return;
            }
            if (shown) {
                const int at = m_placeOf.at(row);
                beginRemoveRows(QModelIndex(), at, at);
                m_shown.remove(at);
                // renumberFrom() writes shown rows only, so the row now hidden has to be marked
                // here.
                m_placeOf[row] = -1;
                renumberFrom(at);
                endRemoveRows();
            } else {
                const int at = firstShownFrom(row);
                beginInsertRows(QModelIndex(), at, at);
                m_shown.insert(at, row);
                renumberFrom(at);
                endInsertRows();
            }
            return;
        }
    }
    // The shown rows within a source range are always adjacent here: source rows 3 to 8 with {1,
    // 4, 7, 9} shown become proxy rows 1 to 2. If none of them shows, nothing is emitted.
    const int from = firstShownFrom(first);
    const int to = firstShownFrom(last + 1);
    if (to > from)
        emit dataChanged(index(from, topLeft.column()), index(to - 1, bottomRight.column()), roles);
}
