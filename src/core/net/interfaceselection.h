// SPDX-License-Identifier: MIT
#ifndef INTERFACESELECTION_H
#define INTERFACESELECTION_H

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

namespace InterfaceSelection {

// One usable IPv4 address of this computer: what a search can run on.
struct Entry
{
    QString address;
    QString interfaceName; // the system's human-readable name
    QString hostId; // what our requests carry and replies must echo
    QHostAddress netmask;
};

// Every usable IPv4 address, in the system's order of interfaces and
// addresses: the interface box's entries, and the command line's.
QList<Entry> usableEntries();

// Up, running, able to multicast and not the loopback.
bool isUsable(QNetworkInterface::InterfaceFlags flags);
// The interface box's text: the address padded to 24 characters, then the name.
QString entryText(const QString &address, const QString &humanReadableName);
// The address part of an entry text: everything before the first blank.
QString addressOf(const QString &entryText);
// The host identifier: the hardware address without its ':' separators.
// An interface without one (a VPN's tun or ppp adapter) still needs an id
// that replies must echo: a locally administered MAC made of its IPv4
// address, 02 00 and the address's four bytes, which no adapter carries.
QString hostIdOf(const QString &hardwareAddress, const QHostAddress &address);
// The system's index of the interface that holds address (what a command
// can name it by where its name will not do); -1 where none holds it.
int systemIndexOf(const QString &address);
// systemIndexOf() where a command names the interface by it (Windows, see
// SubnetFix::command()); -1 on every other system, without asking it.
int commandIndexOf(const QString &address);

} // namespace InterfaceSelection

#endif // INTERFACESELECTION_H
