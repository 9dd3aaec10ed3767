// SPDX-License-Identifier: MIT
#ifndef CUTCELLTIPS_H
#define CUTCELLTIPS_H

#include <QObject>

class QAbstractItemView;
class QModelIndex;

// A cell too narrow for its text shows the whole of it in its tooltip (up
// to maxTipCharacters), before what the model's tooltip tells; the text as
// the cell shows it (escaped, never markup). Watches the view's viewport for tooltip events.
class CutCellTips : public QObject
{
    Q_OBJECT

public:
    explicit CutCellTips(QAbstractItemView *view);

    // The most characters of a cell's text its tooltip shows: a field may
    // hold far more than a screen, and a tooltip is laid out and painted whole.
    static constexpr int maxTipCharacters = 1024;

    // Whether the cell at index shows less than its whole text.
    static bool isCut(const QAbstractItemView *view, const QModelIndex &index);
    // The tooltip the cell at index shows: the model's, led by the whole
    // text when the cell is cut.
    static QString toolTip(const QAbstractItemView *view, const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
};

#endif // CUTCELLTIPS_H
