// SPDX-License-Identifier: MIT
// The devices that need attention: each one's mark and tooltip, the bar's
// count that shows only them, and how to reach one outside the subnet.
#include "widget.h"
#include "ui_widget.h"

#include "core/output/subnetfix.h"
#include "core/output/outsidetext.h"
#include "core/survey/devicefilter.h"
#include "devicefilterproxy.h"
#include "devicetablemodel.h"
#include "surveybar.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace {

// Shows a tooltip made when it is asked for, not stored with every row.
class ToolTipMaker : public QObject
{
public:
    using Make = std::function<QString(const QPoint &pos, QRect *area)>;
    ToolTipMaker(QWidget *watched, Make make)
        : QObject(watched)
        , m_watched(watched)
        , m_make(std::move(make))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object != m_watched || event->type() != QEvent::ToolTip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QRect area;
        const QString text = m_make(help->pos(), &area);
        if (text.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), text, m_watched, area);
        return true;
    }

private:
    QWidget *m_watched;
    Make m_make;
};

QString htmlList(const QStringList &items)
{
    QString list = QStringLiteral("<ul style=\"margin-left:12px; -qt-list-indent:0\">");
    for (const QString &item : items)
        list += QStringLiteral("<li>%1</li>").arg(OutsideText::html(item));
    return list + QStringLiteral("</ul>");
}

} // namespace

void Widget::setUpProblems()
{
    connect(surveyBar, &SurveyBar::attentionOnlyChanged, this, &Widget::showAttentionOnly);
    auto *button = surveyBar->findChild<QWidget *>(QStringLiteral("attentionBtn"));
    new ToolTipMaker(button, [this, button](const QPoint &, QRect *area) {
        *area = button->rect();
        return attentionSummary();
    });
}

InterfaceSelection::Entry Widget::entryOf(const QString &address) const
{
    return interfaceMap.byAddress(address);
}

void Widget::problemsListed(int row)
{
    const FoundDevice found = foundAt(row);
    const QList<int> warned = warningIndex.append(found, entryOf(found.interfaceAddress).netmask);
    if (warned.isEmpty())
        return;
    QTableView *table = ui->tableWidget;
    bool earlier = false;
    // The rows' marks are the index's: the model asks it (isWarned()).
    for (int at : warned) {
        earlier = earlier || at != row;
        // Rows left out as not needing attention (this one too: it was let
        // through before its warnings were known) now need it.
        if (shownRows->isAttentionOnly())
            tableModel->noteWarned(at);
    }
    // One repaint of what shows, at the next pass: a cell's own would lay
    // out the whole table first, while rows keep arriving.
    if (earlier)
        table->viewport()->update();
    surveyBar->setAttentionCount(warningIndex.concerned());
    if (shownRows->isAttentionOnly())
        updateShownCount();
}

void Widget::problemsReordered()
{
    // The index follows the rows, which the marks are read from: a watch's
    // changed device takes its old row's place, drawn anew.
    warningIndex.clear();
    for (int row = 0; row < deviceList.size(); ++row) {
        const FoundDevice found = foundAt(row);
        warningIndex.append(found, entryOf(found.interfaceAddress).netmask);
    }
    surveyBar->setAttentionCount(warningIndex.concerned());
}

void Widget::problemsCleared()
{
    warningIndex.clear();
    // With nothing to show only, the next devices are all shown.
    surveyBar->setAttentionCount(0);
}

void Widget::showAttentionOnly(bool only)
{
    shownRows->setAttentionOnly(only);
    updateShownCount();
}

bool Widget::isWarned(int row) const
{
    return row >= 0 && row < warningIndex.size() && warningIndex.concerns(row);
}

QString Widget::problemToolTip(int row) const
{
    const QString lines = problemLines(row);
    return lines.isEmpty() ? QString() : QStringLiteral("<qt>") + lines + QStringLiteral("</qt>");
}

QString Widget::problemLines(int row) const
{
    if (!isWarned(row))
        return QString();
    const FoundDevice found = foundAt(row);
    const QStringList warnings = warningIndex.warnings(
        row, [this](int i) { return foundAt(i); }, entryOf(found.interfaceAddress).netmask);
    QString tip =
        QStringLiteral("<p style=\"white-space:pre\"><b>%1</b></p>").arg(tr("Needs attention:"))
        + htmlList(warnings);
    if (warningIndex.causes(row) & WarningIndex::OutsideSubnet) {
        const SubnetFix::Suggestion suggestion = reachSuggestion(found.device);
        const QString command = reachCommand(row);
        const QString advice = SubnetFix::advice(found, suggestion, command);
        // The command on a line of its own, never wrapped.
        const QStringList lines = advice.split(QLatin1Char('\n'));
        tip += QStringLiteral("<p>%1</p>").arg(OutsideText::html(lines.constFirst()));
        if (lines.size() > 1)
            tip += QStringLiteral("<p style=\"white-space:pre\">%1</p>")
                       .arg(OutsideText::html(lines.at(1)));
        if (!command.isEmpty())
            tip += QStringLiteral("<p><i>%1</i></p>")
                       .arg(tr("Right-click the row to copy the command; nothing is run for "
                               "you."));
    }
    return tip;
}

SubnetFix::Suggestion Widget::reachSuggestion(const DEVICEINFO &device) const
{
    // No address another listed device reports.
    return SubnetFix::suggest(
        device, [this](const QString &address) { return warningIndex.isReported(address); });
}

QString Widget::reachCommand(int row) const
{
    if (row < 0 || row >= warningIndex.size()
        || !(warningIndex.causes(row) & WarningIndex::OutsideSubnet))
        return QString();
    const FoundDevice found = foundAt(row);
    const InterfaceSelection::Entry entry = entryOf(found.interfaceAddress);
    const SubnetFix::System system = SubnetFix::thisSystem();
    return SubnetFix::command(system, reachSuggestion(found.device), entry.interfaceName,
                              system == SubnetFix::System::Windows
                                  ? InterfaceSelection::systemIndexOf(found.interfaceAddress)
                                  : -1);
}

void Widget::addProblemActions(QMenu *menu, int row)
{
    if (row < 0 || row >= warningIndex.size() || !warningIndex.concerns(row))
        return;
    const QString command = reachCommand(row);
    menu->addSeparator();
    if (!command.isEmpty())
        menu->addAction(tr("Copy command to reach its subnet"), this,
                        [command] { QApplication::clipboard()->setText(command); });
    const QStringList warnings = warningIndex.warnings(
        row, [this](int i) { return foundAt(i); }, entryOf(foundAt(row).interfaceAddress).netmask);
    menu->addAction(tr("Copy warnings"), this, [warnings] {
        QStringList lines;
        for (const QString &warning : warnings)
            lines << OutsideText::escaped(warning);
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });
}

QString Widget::attentionSummary() const
{
    if (warningIndex.concerned() == 0)
        return QString();
    // The lines the command line tells for the list: by cause, a few each;
    // the devices' own causes per interface, of the devices judged by them.
    QList<FoundDevice> all;
    all.reserve(deviceList.size());
    QMap<QString, QList<FoundDevice>> judged;
    for (int row = 0; row < deviceList.size(); ++row) {
        all << foundAt(row);
        if (!all.constLast().sender.isEmpty())
            judged[all.constLast().interfaceAddress] << all.constLast();
    }
    QStringList lines;
    for (auto it = judged.cbegin(); it != judged.cend(); ++it) {
        for (const DeviceWarnings::Group &group :
             DeviceWarnings::ownByCause(it.value(), entryOf(it.key()).netmask))
            lines << group.text;
    }
    for (const DeviceWarnings::Group &group : DeviceWarnings::sharedByCause(all))
        lines << group.text;
    return QStringLiteral("<qt><p style=\"white-space:pre\"><b>%1</b></p>%2<p>%3</p></qt>")
        .arg(SurveyBar::attentionText(warningIndex.concerned()), htmlList(lines),
             surveyBar->isAttentionOnly()
                 ? tr("Press to show every device again.")
                 : tr("Press to show only them; each one's tooltip says what is wrong."));
}
