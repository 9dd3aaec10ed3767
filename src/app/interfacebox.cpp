// SPDX-License-Identifier: MIT
#include "core/net/interfaceselection.h"
#include "core/output/outsidetext.h"
#include "widget.h"
#include "ui_widget.h"

#include "devicetablemodel.h"

QString Widget::allInterfacesText() { return tr("All interfaces"); }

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
    // An entry's text starts with its address, so none reads as this one.
    if (entries.size() > 1)
        ui->networkInterfaceComboBox->addItem(allInterfacesText());
}

void Widget::on_networkInterfaceComboBox_currentIndexChanged(const QString &arg1)
{
    if (arg1 == allInterfacesText()) {
        QComboBox *box = ui->networkInterfaceComboBox;
        QList<InterfaceSelection::Entry> entries;
        for (int i = 0; i < box->count(); ++i) {
            if (const InterfaceSelection::Entry *entry = interfaceMap.byText(box->itemText(i)))
                entries << *entry;
        }
        // No one address and host id: each search has its own.
        localIp.clear();
        hostId.clear();
        search->setEntries(entries);
        tableModel->setInterfaceColumn(search->size() > 1);
        return;
    }
    const InterfaceSelection::Entry *entry = interfaceMap.byText(arg1);
    if (!entry)
        return;
    localIp = entry->address;
    hostId = entry->hostId;
    search->setEntries({ *entry });
    tableModel->setInterfaceColumn(false);
}
