// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/platform/interfacememory.h"

// Carries the interface choice from one run to the next through InterfaceMemory. Selecting tries
// "All interfaces" first, then lets startIndex() match the box's entries against what was
// recalled.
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
        const InterfaceSelection::Entry *entry = interfaceMap.byText(box->itemText(i));
        // A text without an entry still adds a blank one, which keeps list positions equal to box
        // positions; this holds because "All interfaces", the one left out, comes last.
        if (i != all)
            entries << (entry ? *entry : InterfaceSelection::Entry());
    }
    const int index = InterfaceMemory::startIndex(entries, last);
    // An index of 0 or below leaves the box's current choice alone.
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
    // A text that the map does not know leaves the remembered choice unchanged.
    if (const InterfaceSelection::Entry *entry = interfaceMap.byText(chosen))
        InterfaceMemory::remember(*entry);
}
