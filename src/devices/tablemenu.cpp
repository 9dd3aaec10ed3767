// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/list/devicelink.h"
#include "devicefilterproxy.h"
#include "iplinkdelegate.h"
#include "listcomparison.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>

// Builds the device table's context menu for the cell at pos and runs it until it closes. The cell
// is mapped back to its source row, that row's device is copied once, and the actions work from
// the copy. Their lambdas capture these locals by reference, which holds because exec() blocks
// until the menu is done.
void Widget::tableMenuRequestedSlot(const QPoint &pos)
{
    QTableView *table = ui->tableWidget;
    // The view counts the rows it shows, while deviceList is indexed by source row. An invalid
    // index, as for a click below the last row, becomes row -1.
    const QModelIndex index = shownRows->mapToSource(table->indexAt(pos));
    const int row = index.isValid() ? index.row() : -1;
    const bool onDevice = row >= 0 && row < deviceList.size();
    // A copy: replies go on arriving while the menu is open.
    const FoundDevice found = onDevice ? foundAt(row) : FoundDevice();
    // Refers into the copy above, so it stays valid as long as found does.
    const DEVICEINFO &device = found.device;
    const int column = index.column();
    QClipboard *clipboard = QApplication::clipboard();
    // Devices of several addresses are copied with the one each answered on.
    const bool withInterface = listsInterfaces();

    QMenu menu(this);
    QAction *copyCell = menu.addAction(tr("Copy cell"), this, [&] {
        // The Interface column, after the device's own, holds the card's address.
        clipboard->setText(column < DeviceColumns::Count
                               ? DeviceExport::pastedCell(DeviceColumns::text(device, column))
                               : found.interfaceAddress);
    });
    QAction *copyRow = menu.addAction(tr("Copy row"), this, [&] {
        clipboard->setText(withInterface ? DeviceOutput::tabSeparated({ found }, false, true)
                                         : DeviceExport::tabSeparatedText({ device }, false));
    });
    // Reads the list when chosen, not when the menu opens, so devices that arrived meanwhile are
    // included; the cell and row actions keep the device as it was at the click.
    QAction *copyAll = menu.addAction(tr("Copy all rows"), this, [&] {
        clipboard->setText(withInterface
                               ? DeviceOutput::tabSeparated(search->listed(), true, true)
                               : DeviceExport::tabSeparatedText(deviceList.records(), true));
    });
    if (withInterface && onDevice) {
        // The address is this computer's own, not the network's text.
        menu.addAction(tr("Copy interface address (%1)").arg(found.interfaceAddress), this,
                       [&] { clipboard->setText(found.interfaceAddress); });
    }
    menu.addSeparator();
    const QUrl link = onDevice ? DeviceLink::webPageUrl(device.devaddr, device.httpport) : QUrl();
    QAction *open = menu.addAction(tr("Open web page"), this,
                                   [&] { IpLinkDelegate::openWebPage(link); });
    addProblemActions(&menu, onDevice ? row : -1);
    menu.addSeparator();
    menu.addAction(comparison->compareAction());
    if (isComparing())
        menu.addAction(comparison->stopAction());
    // Gets the table's row even when it lies past the end of deviceList, where addProblemActions
    // gets -1.
    addSiteActions(&menu, index.isValid() ? row : -1);
    copyCell->setEnabled(onDevice);
    copyRow->setEnabled(onDevice);
    copyAll->setEnabled(!deviceList.isEmpty());
    // Without a device the link is a default QUrl, which is invalid, so the action is disabled.
    open->setEnabled(link.isValid());
    menu.exec(table->viewport()->mapToGlobal(pos));
}
