// SPDX-License-Identifier: MIT
#include "rowtooltips.h"

#include "core/output/outsidetext.h"
#include "core/search/searchgroup.h"
#include "deviceproblems.h"

RowToolTips::RowToolTips(const SearchGroup &search, const DeviceProblems *problems)
    : m_search(search)
    , m_problems(problems)
{ }

QString RowToolTips::cardLine(const InterfaceSelection::Entry &entry, int addresses)
{
    // A card of several addresses lists a device once, by the address
    // whose subnet holds it: the card is what it answered on.
    const QString where = addresses > 1
        ? tr("Answered on %1 (%2, one of its %3 addresses)")
              .arg(entry.address, OutsideText::escaped(entry.interfaceName))
              .arg(addresses)
        : tr("Answered on %1 (%2)").arg(entry.address, OutsideText::escaped(entry.interfaceName));
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(OutsideText::html(where));
}

QString RowToolTips::lines(int row) const
{
    if (row < 0 || row >= m_search.list().size())
        return QString();
    QString tip;
    // Devices of several addresses name the one each answered on.
    if (m_search.listsSeveral())
        tip = cardLine(m_search.listedOn(row), m_search.listedOnCardOf(row));
    return m_problems ? tip + m_problems->lines(row) : tip;
}
