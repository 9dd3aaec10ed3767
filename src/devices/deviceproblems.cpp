// SPDX-License-Identifier: MIT
#include "deviceproblems.h"

#include "core/output/outsidetext.h"
#include "core/search/searchgroup.h"
#include "interfaceentries.h"
#include "sitesession.h"
#include "surveybar.h"

#include <QMap>

#include <algorithm>

namespace {

// Escapes each item, so callers pass plain text. Each item fills a fresh template, so a "%1"
// inside one is never taken for a marker.
QString htmlList(const QStringList &items)
{
    QString list = QStringLiteral("<ul style=\"margin-left:12px; -qt-list-indent:0\">");
    for (const QString &item : items)
        list += QStringLiteral("<li>%1</li>").arg(OutsideText::html(item));
    return list + QStringLiteral("</ul>");
}

} // namespace

// The search and the entries are held by reference and must outlive this object. m_toolTips is
// declared last, so the other members are set before it is given this.
DeviceProblems::DeviceProblems(const SearchGroup &search, const InterfaceEntries &entries)
    : m_search(search)
    , m_entries(entries)
    , m_toolTips(search, this)
{ }

QHostAddress DeviceProblems::netmaskOf(const QString &address) const
{
    return m_entries.byAddress(address).netmask;
}

bool DeviceProblems::siteOpen() const { return m_site && m_site->isOpen(); }

QList<int> DeviceProblems::listed(int row)
{
    const FoundDevice found = m_search.foundAt(row);
    // Rows have to be appended in list order, one call for each, since the index knows them by
    // position.
    QList<int> marked = m_index.append(found, netmaskOf(found.interfaceAddress));
    if (siteOpen()) {
        marked += m_site->appendFirmware(found.device);
        // Both sources may name the same row: {2, 5} from the index and {5, 7} from the firmware
        // become {2, 5, 7}. unique() drops only neighbours, hence the sort before it.
        std::sort(marked.begin(), marked.end());
        marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
        // The site counts a row once however many causes mark it.
        for (int at : std::as_const(marked))
            m_site->setMarked(at, isWarned(at));
    }
    return marked;
}

void DeviceProblems::reindex()
{
    m_index.clear();
    for (int row = 0; row < m_search.list().size(); ++row) {
        const FoundDevice found = m_search.foundAt(row);
        // The changed rows that append() returns are not needed, as the whole list is judged.
        m_index.append(found, netmaskOf(found.interfaceAddress));
    }
    refirm();
}

void DeviceProblems::reorder(const QVector<int> &oldRowOf)
{
    m_index.reorder(oldRowOf);
    refirm();
}

void DeviceProblems::refirm()
{
    if (!m_site)
        return;
    // Judged anew in the rows' order, which is cheap beside a sort: a
    // model's lead version is the one most of its devices run.
    m_site->clearFirmware();
    if (!m_site->isOpen())
        return;
    const DeviceList &list = m_search.list();
    for (int row = 0; row < list.size(); ++row)
        m_site->appendFirmware(list.records().at(row));
    // A second pass, because a later device can change its model's lead version and with it the
    // verdict on earlier rows; marks set during the first pass could be out of date.
    for (int row = 0; row < list.size(); ++row)
        m_site->setMarked(row, isWarned(row));
}

void DeviceProblems::clear()
{
    m_index.clear();
    if (m_site)
        m_site->clearFirmware();
}

int DeviceProblems::concerned() const
{
    // The site's marks are set from isWarned(), so they already include the index's causes; adding
    // the two counts would count some rows twice.
    return siteOpen() ? m_site->markedCount() : m_index.concerned();
}

bool DeviceProblems::isWarned(int row) const
{
    // The index may still be shorter than the list, for a row not yet passed to listed(), so its
    // size is checked as well.
    return row >= 0 && row < m_search.list().size()
        && ((row < m_index.size() && m_index.concerns(row)) || (m_site && m_site->drifts(row)));
}

QStringList DeviceProblems::indexWarnings(int row) const
{
    if (row < 0 || row >= m_index.size() || !m_index.concerns(row))
        return QStringList();
    return m_index.warnings(
        row, [this](int i) { return m_search.foundAt(i); },
        netmaskOf(m_search.foundAt(row).interfaceAddress));
}

QStringList DeviceProblems::warnings(int row) const
{
    QStringList all = indexWarnings(row);
    if (m_site && m_site->drifts(row))
        all << m_site->firmware().warning(row);
    return all;
}

QString DeviceProblems::toolTip(int row) const
{
    const QString text = lines(row);
    return text.isEmpty() ? QString() : QStringLiteral("<qt>") + text + QStringLiteral("</qt>");
}

QString DeviceProblems::lines(int row) const
{
    if (!isWarned(row))
        return QString();
    QString tip =
        QStringLiteral("<p style=\"white-space:pre\"><b>%1</b></p>").arg(tr("Needs attention:"))
        + htmlList(warnings(row));
    // A row can be warned for its firmware alone, so the index is asked again before any advice on
    // reaching the device is added.
    if (row < m_index.size() && (m_index.causes(row) & WarningIndex::OutsideSubnet)) {
        const FoundDevice found = m_search.foundAt(row);
        const SubnetFix::Suggestion suggestion = reachSuggestion(found.device);
        const QString command = reachCommand(row);
        const QString advice = SubnetFix::advice(found, suggestion, command);
        // The command on a line of its own, never wrapped.
        const QStringList parts = advice.split(QLatin1Char('\n'));
        // split() gives at least one part, even for empty text, so constFirst() is valid. The
        // first line may wrap; the second, if there is one, is the command.
        tip += QStringLiteral("<p>%1</p>").arg(OutsideText::html(parts.constFirst()));
        if (parts.size() > 1)
            tip += QStringLiteral("<p style=\"white-space:pre\">%1</p>")
                       .arg(OutsideText::html(parts.at(1)));
        if (!command.isEmpty())
            tip += QStringLiteral("<p><i>%1</i></p>")
                       .arg(tr("Right-click the row to copy the command; nothing is run for "
                               "you."));
    }
    return tip;
}

SubnetFix::Suggestion DeviceProblems::reachSuggestion(const DEVICEINFO &device) const
{
    // No address another listed device reports.
    return SubnetFix::suggest(
        device, [this](const QString &address) { return m_index.isReported(address); });
}

QString DeviceProblems::reachCommand(int row) const
{
    // The same cause is tested as in lines(), so a command is offered only for rows whose tooltip
    // gives the advice.
    if (row < 0 || row >= m_index.size() || !(m_index.causes(row) & WarningIndex::OutsideSubnet))
        return QString();
    const FoundDevice found = m_search.foundAt(row);
    const InterfaceSelection::Entry entry = m_entries.byAddress(found.interfaceAddress);
    return SubnetFix::command(SubnetFix::thisSystem(), reachSuggestion(found.device),
                              entry.interfaceName,
                              InterfaceSelection::commandIndexOf(found.interfaceAddress));
}

QString DeviceProblems::summary(bool attentionOnly) const
{
    if (concerned() == 0)
        return QString();
    // The lines the command line tells for the list: by cause, a few each;
    // the devices' own causes per interface, of the devices judged by them.
    const int size = m_search.list().size();
    QList<FoundDevice> all;
    all.reserve(size);
    QMap<QString, QList<FoundDevice>> judged;
    for (int row = 0; row < size; ++row) {
        all << m_search.foundAt(row);
        // A device without a sender is left out of the interface groups but stays in all, where
        // the shared causes still see it.
        if (!all.constLast().sender.isEmpty())
            judged[all.constLast().interfaceAddress] << all.constLast();
    }
    QStringList lines;
    for (auto it = judged.cbegin(); it != judged.cend(); ++it) {
        for (const DeviceWarnings::Group &group :
             DeviceWarnings::ownByCause(it.value(), netmaskOf(it.key())))
            lines << group.text;
    }
    // Takes the whole list rather than one interface's, since devices sharing a value may have
    // been found through different interfaces.
    for (const DeviceWarnings::Group &group : DeviceWarnings::sharedByCause(all))
        lines << group.text;
    // The firmware's causes as the command line groups them, then the
    // versions each model runs.
    if (siteOpen()) {
        const FirmwareSummary &firmware = m_site->firmware();
        // The groups match firmware entries to devices by row, so they are told only when the
        // firmware covers exactly the listed rows.
        if (firmware.drifting() > 0 && firmware.size() == all.size()) {
            for (const DeviceWarnings::Group &group : firmware.groups(all))
                lines << group.text;
            lines += firmware.summaryLines();
        }
    }
    // One arg() call fills all three markers in a single pass, so a "%3" within a device's text is
    // not replaced, as it would be in a chain of calls.
    return QStringLiteral("<qt><p style=\"white-space:pre\"><b>%1</b></p>%2<p>%3</p></qt>")
        .arg(SurveyBar::attentionText(concerned()), htmlList(lines),
             attentionOnly ? tr("Press to show every device again.")
                           : tr("Press to show only them; each one's tooltip says what is wrong."));
}
