// SPDX-License-Identifier: MIT
#ifndef WARNINGICON_H
#define WARNINGICON_H

#include <QIcon>

// The mark of a device that needs attention: an amber triangle with an
// exclamation mark, so that its shape says it where its colour is not seen.
// Drawn once, at the sizes a table row and a button ask for at any scale.
namespace WarningIcon {

const QIcon &icon();
// The mark of a device gone from a watch: a grey ring struck through, for
// its row's first cell, where the grey text alone might not be told apart.
const QIcon &goneIcon();

} // namespace WarningIcon

#endif // WARNINGICON_H
