// SPDX-License-Identifier: MIT
#ifndef INTERFACETIP_H
#define INTERFACETIP_H

#include <QObject>
#include <QString>

#include <functional>

class QTableWidget;

// The device table's tooltips, with a first line that names the address a
// device answered on wherever rowLine gives one for its row (a search over
// several addresses); the cell's own tooltip, if any, follows. Worked out
// when asked, so no row keeps a text of its own for it.
class InterfaceTip : public QObject
{
    Q_OBJECT

public:
    using RowLine = std::function<QString(int row)>;
    InterfaceTip(QTableWidget *table, RowLine rowLine);

    // The tooltip of the cell at row, column: rich text, or empty for the
    // table's own.
    QString textAt(int row, int column) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableWidget *m_table;
    RowLine m_rowLine;
};

#endif // INTERFACETIP_H
