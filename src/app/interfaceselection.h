// SPDX-License-Identifier: MIT
#ifndef INTERFACESELECTION_H
#define INTERFACESELECTION_H

#include <QNetworkInterface>
#include <QString>

namespace InterfaceSelection {

// Up, running, able to multicast and not the loopback.
bool isUsable(QNetworkInterface::InterfaceFlags flags);
// The interface box's text: the address padded to 24 characters, then the name.
QString entryText(const QString &address, const QString &humanReadableName);
// The address part of an entry text: everything before the first blank.
QString addressOf(const QString &entryText);
// The host identifier: the hardware address without its ':' separators.
QString hostIdOf(const QString &hardwareAddress);

} // namespace InterfaceSelection

#endif // INTERFACESELECTION_H
