// SPDX-License-Identifier: MIT
#include "devicetablemodel.h"

#include "core/list/devicecolumns.h"
#include "core/list/devicelink.h"
#include "core/output/outsidetext.h"

#include <QTextDocument>

QString DeviceTableModel::accessibleDescription(const DEVICEINFO &device, const Row &row,
                                                const Asked &asked, int column)
{
    QStringList words;
    // The tooltip's lines (the card it answered on, its warnings) as plain
    // sentences: a reader that cannot see the mark hears why it is there.
    if (!asked.toolTip.isEmpty()) {
        QTextDocument document;
        document.setHtml(asked.toolTip);
        const QStringList lines = document.toPlainText().split(QLatin1Char('\n'),
                                                               Qt::SkipEmptyParts);
        QString told = lines.join(QLatin1Char(' ')).simplified();
        if (asked.warned)
            told.replace(tr("Needs attention:"), tr("needs attention:"));
        words << told;
    }
    QString before;
    const Mark mark = markOf(row, column, &before);
    if (mark == Mark::Gone) {
        words << tr("gone since %1").arg(row.at.toString(QStringLiteral("HH:mm")));
    } else if (mark == Mark::Changed) {
        // The saved value as the cell would show it.
        words << tr("changed, was %1").arg(OutsideText::line(before));
    }
    if (mark != Mark::Same && mark != Mark::Changed) {
        QTextDocument document;
        document.setHtml(markData(row, mark, before, Qt::ToolTipRole).toString());
        words << document.toPlainText().simplified();
    }
    if (column == DeviceColumns::Ip && mark != Mark::Gone && mark != Mark::Missing
        && DeviceLink::webPageUrl(device.devaddr, device.httpport).isValid())
        words << tr("link: opens the device's web page");
    return words.join(QStringLiteral("; "));
}
