// SPDX-License-Identifier: MIT
#ifndef TABLECELLS_H
#define TABLECELLS_H

#include <QAbstractItemModel>
#include <QTableView>
#include <QVariant>
#include <QWidget>

// The window's device table, read as its view reads it: through its model.
namespace TableCells {

// The search goes through all descendants by object name and gives null when none matches. The
// other helpers dereference the table, so check it first.
inline QTableView *table(const QWidget *window)
{
    return window->findChild<QTableView *>(QStringLiteral("tableWidget"));
}

inline int rows(const QTableView *table) { return table->model()->rowCount(); }

inline QModelIndex at(const QTableView *table, int row, int column)
{
    return table->model()->index(row, column);
}

inline QVariant data(const QTableView *table, int row, int column, int role = Qt::DisplayRole)
{
    return at(table, row, column).data(role);
}

inline QString text(const QTableView *table, int row, int column)
{
    return data(table, row, column).toString();
}

// The rectangle is in the viewport's coordinates, so mouse events aimed with it go to
// table->viewport().
inline QRect rect(const QTableView *table, int row, int column)
{
    return table->visualRect(at(table, row, column));
}

// Null when no widget was set for the cell. The view owns the widget, so do not delete it.
inline QWidget *widget(const QTableView *table, int row, int column)
{
    return table->indexWidget(at(table, row, column));
}

} // namespace TableCells

#endif // TABLECELLS_H
