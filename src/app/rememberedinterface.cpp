// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/platform/interfacememory.h"

void Widget::selectRememberedInterface()
{
    QComboBox *box = ui->networkInterfaceComboBox;
    QList<InterfaceSelection::Entry> entries;
    for (int i = 0; i < box->count(); ++i)
        entries << interfaceMap.value(box->itemText(i));
    const int index = InterfaceMemory::startIndex(entries, InterfaceMemory::recalled());
    if (index > 0)
        box->setCurrentIndex(index);
}

void Widget::rememberInterface()
{
    const auto it = interfaceMap.constFind(ui->networkInterfaceComboBox->currentText());
    if (it != interfaceMap.constEnd())
        InterfaceMemory::remember(*it);
}
