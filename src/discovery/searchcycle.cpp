// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "noticebox.h"

void Widget::on_searchBtn_clicked()
{
    // Without an address a request would leave by the default route, on
    // whatever network that is, carrying no host id.
    const bool allInterfaces = search->size() > 1;
    if (localIp.isEmpty() && !allInterfaces) {
        notices->showError(
            tr("There is no usable network interface to search on: no IPv4 address of "
               "this computer is up and able to multicast."));
        return;
    }
    // While repeating, Search is the watch's next search, now: the list stays.
    if (isRepeating()) {
        startWatchCycle();
        return;
    }

    rememberInterface();
    ui->searchBtn->setEnabled(false);
    // Every request of a cycle carries its host id from its address.
    ui->networkInterfaceComboBox->setEnabled(false);
    notices->clear();

    if (allInterfaces) {
        // A card that cannot be opened is told without a box: the others'
        // replies come in meanwhile.
        QStringList failures;
        for (const QStringList &failed : search->openEach())
            failures += failed;
        on_clearBtn_clicked();
        search->startCycle();
        if (!failures.isEmpty())
            notices->showNotice(failures.join(QStringLiteral("\n\n")));
        return;
    }

    // The boxes are modal: the cycle's clock starts once the operator has read them.
    QString error;
    // Replies cannot come in then, but the requests still go out.
    if (!search->at(0).openReceiver(&error))
        notices->showError(error);
    // An unbound socket sends nothing, so no request of this cycle leaves
    // from another address or port.
    if (!search->at(0).openRequestSocket(&error))
        notices->showError(error);
    // Emptied only now: the new receiver may list replies while a box is
    // open, and startCycle() empties the list, so the table goes with it.
    on_clearBtn_clicked();
    search->startCycle();
}

void Widget::enableTimerOutSlot()
{
    ui->searchBtn->setEnabled(true);
    // A watch keeps its interface: the box is not even enabled for a moment
    // (each change of state is drawn anew and cached by the style sheet).
    ui->networkInterfaceComboBox->setEnabled(!isRepeating());
    const QString lost = search->lostNotice();
    if (!lost.isEmpty())
        notices->showNotice(lost);
    watchCycleEnded();
    cycleEnded();
}

void Widget::parseSockDataSlot(const QByteArray &ByteArray, const QString &recvIp, int card)
{
    processReply(ByteArray, recvIp, card);
}
