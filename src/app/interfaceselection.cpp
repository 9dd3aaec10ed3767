// SPDX-License-Identifier: MIT
#include "interfaceselection.h"

namespace InterfaceSelection {

// Finds the IPv4 addresses a search can use and converts between an address and its text in the
// interface box. usableEntries() passes each interface through isUsable() and appends one entry
// per IPv4 address, so an interface with two of them gives two entries. entryText() and
// addressOf() belong together: the blank that one puts after the address is where the other cuts.
bool isUsable(QNetworkInterface::InterfaceFlags flags)
{
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && flags.testFlag(QNetworkInterface::CanMulticast)
        && !flags.testFlag(QNetworkInterface::IsLoopBack);
}

QString entryText(const QString &address, const QString &humanReadableName)
{
    // An IPv4 address has at most 15 characters, so at least 9 blanks part it from the name.
    return QString::asprintf("%-24s", address.toUtf8().constData()) + humanReadableName;
}

QString addressOf(const QString &entryText)
{
    const int blank = entryText.indexOf(QLatin1Char(' '));
    return blank < 0 ? entryText : entryText.left(blank);
}

QString hostIdOf(const QString &hardwareAddress)
{
    // remove() changes the string in place, hence the copy: "00:1B:21" gives "001B21".
    return QString(hardwareAddress).remove(QLatin1Char(':'));
}

QList<Entry> usableEntries()
{
    QList<Entry> usable;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &netInterface : interfaces) {
        if (!isUsable(netInterface.flags()))
            continue;
        const QList<QNetworkAddressEntry> entries = netInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            usable.append({ entry.ip().toString(), netInterface.humanReadableName(),
                            hostIdOf(netInterface.hardwareAddress()), entry.netmask() });
        }
    }
    return usable;
}

} // namespace InterfaceSelection

