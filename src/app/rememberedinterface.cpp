// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/platform/interfacememory.h"

void Widget::selectRememberedInterface()
{
    QComboBox *box = ui->networkInterfaceComboBox;
    const InterfaceMemory::Recalled last = InterfaceMemory::recalled();
    // The box has the entry only where there are several addresses.
    const int all = box->findText(allInterfacesText());
    if (last.allInterfaces && all >= 0) {
        box->setCurrentIndex(all);
        return;
    }
    QList<InterfaceSelection::Entry> entries;
    for (int i = 0; i < box->count(); ++i) {
        if (i != all)
            entries << interfaceMap.value(box->itemText(i));
    }
    const int index = InterfaceMemory::startIndex(entries, last);
    if (index > 0)
        box->setCurrentIndex(index);
}

void Widget::rememberInterface()
{
    const QString chosen = ui->networkInterfaceComboBox->currentText();
    if (chosen == allInterfacesText()) {
        InterfaceMemory::rememberAllInterfaces();
        return;
    }
    const auto it = interfaceMap.constFind(chosen);
    if (it != interfaceMap.constEnd())
        InterfaceMemory::remember(*it);
}
