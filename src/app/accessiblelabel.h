// SPDX-License-Identifier: MIT
#ifndef ACCESSIBLELABEL_H
#define ACCESSIBLELABEL_H

class QWidget;

// Screen readers on Linux name a combo box by its current entry and take
// what it is from the label that it is the buddy of; the window shows no
// such label. labelFor() gives widget an unseen label of its accessible
// name, so that the reader says what the box is, then what it holds.
namespace AccessibleLabel {

void labelFor(QWidget *widget);

} // namespace AccessibleLabel

#endif // ACCESSIBLELABEL_H
