// SPDX-License-Identifier: MIT
#include "core/output/subnetfix.h"

#include "core/list/devicewarnings.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSet>

#include <algorithm>

namespace SubnetFix {

namespace {

// What a device's subnet is taken to be where its netmask says nothing.
constexpr int assumedPrefix = 24;

bool ipv4(const QString &text, quint32 *address)
{
    QHostAddress parsed;
    if (!parsed.setAddress(text) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *address = parsed.toIPv4Address();
    return true;
}

// The prefix length of a netmask that is one: ones, then zeros.
int prefixOf(const QString &netmask)
{
    quint32 mask = 0;
    if (!ipv4(netmask, &mask))
        return -1;
    int ones = 0;
    while (ones < 32 && (mask & (0x80000000u >> ones)))
        ++ones;
    const quint32 contiguous = ones == 0 ? 0 : ~quint32(0) << (32 - ones);
    return mask == contiguous ? ones : -1;
}

QString dotted(quint32 address) { return QHostAddress(address).toString(); }

// A name ip takes as one word in any shell: nothing a shell reads.
bool isPlainWord(const QString &name)
{
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
            || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('@')
            || c == QLatin1Char(':') || c == QLatin1Char('+');
        if (!plain)
            return false;
    }
    return !name.startsWith(QLatin1Char('-'));
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), OutsideText::isControl);
}

// A name that stands in double quotes as itself in cmd and in PowerShell:
// letters, digits, blanks and a few marks; no quote (PowerShell takes the
// typographic ones too), no %, !, $ or backtick.
bool fitsInQuotes(const QString &name)
{
    for (const QChar c : name) {
        if (c.isLetterOrNumber() && c.category() != QChar::Other_Format)
            continue;
        if (QStringLiteral(" -_.()#+,").contains(c))
            continue;
        return false;
    }
    return !name.trimmed().isEmpty();
}

QString shellQuoted(const QString &name)
{
    if (isPlainWord(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

Suggestion suggest(const DEVICEINFO &device, const InUse &inUse)
{
    quint32 address = 0;
    if (!ipv4(device.devaddr, &address))
        return Suggestion();
    const quint32 first = address >> 24;
    // This network, loopback, multicast and reserved: no subnet to join.
    if (first == 0 || first == 127 || first >= 224)
        return Suggestion();
    int prefix = prefixOf(device.devnetmask);
    if (prefix < 1)
        prefix = assumedPrefix;
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    const quint32 network = address & mask;
    const quint32 broadcast = network | ~mask;
    quint32 gateway = 0;
    const bool hasGateway = ipv4(device.devgateway, &gateway);
    const auto taken = [&](quint32 candidate) {
        return candidate == address || (hasGateway && candidate == gateway)
            || (inUse && inUse(dotted(candidate)));
    };

    quint32 chosen = 0;
    bool found = false;
    if (prefix == 32) {
        // A subnet of the device alone.
    } else if (prefix == 31) {
        // Two addresses, both for hosts: the one that is not the device's.
        chosen = address ^ 1u;
        found = !taken(chosen);
    } else {
        // From below the top two down, then the second from the top.
        for (quint32 candidate = broadcast - 2; candidate > network && !found; --candidate) {
            chosen = candidate;
            found = !taken(candidate);
        }
        if (!found && broadcast - 1 > network && !taken(broadcast - 1)) {
            chosen = broadcast - 1;
            found = true;
        }
    }
    if (!found)
        return Suggestion();
    return Suggestion { dotted(chosen), prefix, dotted(mask),
                        dotted(network) + QLatin1Char('/') + QString::number(prefix) };
}

QString command(System system, const Suggestion &suggestion, const QString &interfaceName,
                int interfaceIndex)
{
    if (!suggestion.isValid())
        return QString();
    if (system == System::Linux) {
        if (interfaceName.isEmpty() || hasControl(interfaceName))
            return QString();
        return QStringLiteral("ip addr add %1/%2 dev %3")
            .arg(suggestion.address)
            .arg(suggestion.prefixLength)
            .arg(shellQuoted(interfaceName));
    }
    QString target;
    if (fitsInQuotes(interfaceName))
        target = QLatin1Char('"') + interfaceName + QLatin1Char('"');
    else if (interfaceIndex > 0)
        target = QString::number(interfaceIndex);
    else
        return QString();
    return QStringLiteral("netsh interface ipv4 add address %1 %2 %3")
        .arg(target, suggestion.address, suggestion.netmask);
}

QString hint(const QString &interfaceAddress, const Suggestion &suggestion, const QString &command,
             System system)
{
    const QString text = QCoreApplication::translate(
                             "SubnetFix",
                             "hint: on %1: to reach %2 from this computer, add an address of it, "
                             "such as %3/%4 if no other device has it")
                             .arg(interfaceAddress, suggestion.subnet, suggestion.address)
                             .arg(suggestion.prefixLength);
    if (command.isEmpty())
        return text;
    return (system == System::Windows
                ? QCoreApplication::translate("SubnetFix",
                                              "%1 (in a prompt run as administrator): %2")
                : QCoreApplication::translate("SubnetFix", "%1 (as root): %2"))
        .arg(text, command);
}

QStringList hints(const QList<FoundDevice> &found, const QHostAddress &netmask,
                  const QString &interfaceName, int interfaceIndex, System system)
{
    return hints(
        found, [&netmask](const QString &) { return netmask; }, interfaceName, interfaceIndex,
        system);
}

QStringList hints(const QList<FoundDevice> &found, const DeviceWarnings::NetmaskOf &netmaskOf,
                  const QString &interfaceName, int interfaceIndex, System system)
{
    QSet<QString> reported;
    QList<const FoundDevice *> outside;
    for (const FoundDevice &f : found) {
        reported.insert(f.device.devaddr);
        if (!DeviceWarnings::outsideSubnet(f.device, f.interfaceAddress,
                                           netmaskOf(f.interfaceAddress))
                 .isEmpty())
            outside << &f;
    }
    QStringList subnets;
    QStringList lines;
    for (const FoundDevice *f : std::as_const(outside)) {
        if (subnets.size() == DeviceWarnings::groupsOfACause)
            break;
        const Suggestion suggestion = suggest(
            f->device, [&](const QString &address) { return reported.contains(address); });
        if (!suggestion.isValid() || subnets.contains(suggestion.subnet))
            continue;
        subnets << suggestion.subnet;
        lines << hint(f->interfaceAddress, suggestion,
                      command(system, suggestion, interfaceName, interfaceIndex), system);
    }
    return lines;
}

QString advice(const FoundDevice &found, const Suggestion &suggestion, const QString &command,
               System system)
{
    QString text = QCoreApplication::translate(
                       "SubnetFix",
                       "Its web page may not open from this computer: it is not on the subnet "
                       "of interface %1, and only a router would reach it there.")
                       .arg(found.interfaceAddress);
    if (!suggestion.isValid())
        return text + QLatin1Char(' ')
            + QCoreApplication::translate("SubnetFix",
                                          "Giving the device an address of that subnet "
                                          "reaches it.");
    text += QLatin1Char(' ')
        + QCoreApplication::translate("SubnetFix",
                                      "Adding an address of its subnet to this computer "
                                      "reaches it; a suggestion, if no other device has it: "
                                      "%1/%2.")
              .arg(suggestion.address)
              .arg(suggestion.prefixLength);
    if (command.isEmpty())
        return text;
    return text + QLatin1Char('\n')
        + (system == System::Windows
               ? QCoreApplication::translate("SubnetFix", "In a prompt run as administrator: %1")
               : QCoreApplication::translate("SubnetFix", "As root: %1"))
              .arg(command);
}

} // namespace SubnetFix
