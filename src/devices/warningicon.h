// SPDX-License-Identifier: MIT
#ifndef WARNINGICON_H
#define WARNINGICON_H

#include <QIcon>

// The mark of a device that needs attention: an amber triangle with an
// exclamation mark, so that its shape says it where its colour is not seen.
// Drawn once, at the sizes a table row and a button ask for at any scale.
namespace WarningIcon {

const QIcon &icon();

} // namespace WarningIcon

#endif // WARNINGICON_H
