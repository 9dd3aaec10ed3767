// SPDX-License-Identifier: MIT
#include "core/net/interfaceselection.h"
#include "core/output/outsidetext.h"
#include "widget.h"
#include "ui_widget.h"

void Widget::fillInterfaceList()
{
    interfaceMap.clear();
    const QList<InterfaceSelection::Entry> entries = InterfaceSelection::usableEntries();
    for (const InterfaceSelection::Entry &entry : entries) {
        // The system's name for the interface is shown, never obeyed.
        const QString text = InterfaceSelection::entryText(
            entry.address, OutsideText::escaped(entry.interfaceName));
        interfaceMap.insert(text, entry);
        ui->networkInterfaceComboBox->addItem(text);
    }
}

void Widget::on_networkInterfaceComboBox_currentIndexChanged(const QString &arg1)
{
    const auto it = interfaceMap.constFind(arg1);
    if (it == interfaceMap.constEnd())
        return;
    localIp = it->address;
    hostId = it->hostId;
    search->setEntry(*it);
}
