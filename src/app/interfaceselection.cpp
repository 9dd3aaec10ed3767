// SPDX-License-Identifier: MIT
#include "interfaceselection.h"
#include "widget.h"
#include "ui_widget.h"

namespace InterfaceSelection {

bool isUsable(QNetworkInterface::InterfaceFlags flags)
{
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && flags.testFlag(QNetworkInterface::CanMulticast)
        && !flags.testFlag(QNetworkInterface::IsLoopBack);
}

QString entryText(const QString &address, const QString &humanReadableName)
{
    return QString::asprintf("%-24s", address.toUtf8().constData()) + humanReadableName;
}

QString addressOf(const QString &entryText)
{
    const int blank = entryText.indexOf(QLatin1Char(' '));
    return blank < 0 ? entryText : entryText.left(blank);
}

QString hostIdOf(const QString &hardwareAddress)
{
    return QString(hardwareAddress).remove(QLatin1Char(':'));
}

} // namespace InterfaceSelection

void Widget::fillInterfaceList()
{
    interfaceMap.clear();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &netInterface : interfaces) {
        if (!InterfaceSelection::isUsable(netInterface.flags()))
            continue;
        const QList<QNetworkAddressEntry> entries = netInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString text = InterfaceSelection::entryText(entry.ip().toString(),
                                                               netInterface.humanReadableName());
            interfaceMap.insert(text, netInterface);
            ui->networkInterfaceComboBox->addItem(text);
        }
    }
}

void Widget::on_networkInterfaceComboBox_currentIndexChanged(const QString &arg1)
{
    const auto it = interfaceMap.constFind(arg1);
    if (it == interfaceMap.constEnd())
        return;
    currentInterface = it.value();
    localIp = InterfaceSelection::addressOf(arg1);
    hostId = InterfaceSelection::hostIdOf(currentInterface.hardwareAddress());
}
