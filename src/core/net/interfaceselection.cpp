// SPDX-License-Identifier: MIT
#include "core/net/interfaceselection.h"

namespace InterfaceSelection {

bool isUsable(QNetworkInterface::InterfaceFlags flags)
{
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && flags.testFlag(QNetworkInterface::CanMulticast)
        && !flags.testFlag(QNetworkInterface::IsLoopBack);
}

QString entryText(const QString &address, const QString &humanReadableName)
{
    // An IPv4 text has at most 15 characters, so at least nine blanks follow it; addressOf() cuts
    // at the first of them.
    return QString::asprintf("%-24s", address.toUtf8().constData()) + humanReadableName;
}

QString addressOf(const QString &entryText)
{
    const int blank = entryText.indexOf(QLatin1Char(' '));
    return blank < 0 ? entryText : entryText.left(blank);
}

QString hostIdOf(const QString &hardwareAddress, const QHostAddress &address)
{
    const QString id = QString(hardwareAddress).remove(QLatin1Char(':'));
    // A hardware address of nothing but zeros, such as 00:00:00:00:00:00, counts as missing, like
    // an empty one.
    if (!id.isEmpty() && id.count(QLatin1Char('0')) != id.size())
        return id;
    return QStringLiteral("0200%1").arg(address.toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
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
            // An interface with two IPv4 addresses yields two entries. They share the id made from
            // its hardware address; without a usable one, each gets an id of its own.
            usable.append({ entry.ip().toString(), netInterface.humanReadableName(),
                            hostIdOf(netInterface.hardwareAddress(), entry.ip()),
                            entry.netmask() });
        }
    }
    return usable;
}

int systemIndexOf(const QString &address)
{
    const QHostAddress wanted(address);
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : netInterface.addressEntries()) {
            // The first interface that holds the address wins. isUsable() is not asked here, so
            // the loopback can match too.
            if (entry.ip().isEqual(wanted))
                return netInterface.index();
        }
    }
    return -1;
}

int commandIndexOf(const QString &address)
{
#if defined(Q_OS_WIN)
    return systemIndexOf(address);
#else
    Q_UNUSED(address);
    return -1;
#endif
}

} // namespace InterfaceSelection
