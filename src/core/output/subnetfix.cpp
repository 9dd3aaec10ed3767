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

// The prefix length of a netmask that is one (ones, then zeros); -1 for one
// that is not.
int prefixOf(quint32 mask)
{
    int ones = 0;
    while (ones < 32 && (mask & (0x80000000u >> ones)))
        ++ones;
    // Shifting a 32-bit value by 32 is undefined in C++, so no ones at all is a case of its own.
    const quint32 contiguous = ones == 0 ? 0 : ~quint32(0) << (32 - ones);
    return mask == contiguous ? ones : -1;
}

// The shortest prefix whose suggestion is told: a shorter one would put a
// route for more than a /8 of IPv4 on this computer's card.
constexpr int shortestPrefix = 8;

// Addresses are in host order, the first octet in the top bits. The prefix must be 1 to 32, since
// 0 would shift by 32.
bool inBlock(quint32 address, quint32 block, int prefix)
{
    return (address >> (32 - prefix)) == (block >> (32 - prefix));
}

// An address no host of a LAN should be given: this network, loopback,
// link-local, multicast and class E (the broadcast among them).
bool isReserved(quint32 address)
{
    return inBlock(address, 0x00000000u, 8) || inBlock(address, 0x7f000000u, 8)
        || inBlock(address, 0xa9fe0000u, 16) || address >= 0xe0000000u;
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
    // A leading hyphen would be read as an option instead of a name. An empty name passes both
    // tests, so callers must rule it out, as command() does.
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
    // An empty or all-blank name names no interface, so command() falls back to the index for it.
    return !name.trimmed().isEmpty();
}

// Quotes for a POSIX shell, where nothing inside single quotes is special but the quote itself.
// Each one closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
QString shellQuoted(const QString &name)
{
    if (isPlainWord(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A suggestion without an address, carrying only what refusalText() and hint() need to say why.
// The subnet stays empty where the netmask gives none.
Suggestion refused(Refusal refusal, const QString &deviceAddress, const QString &netmask,
                   const QString &subnet = QString())
{
    Suggestion none;
    none.deviceAddress = deviceAddress;
    none.refusal = refusal;
    none.netmask = netmask;
    none.subnet = subnet;
    return none;
}

} // namespace

// Writes *parsed only on success, in host order. Text that is no address, or an IPv6 one, returns
// false and leaves the caller's value alone.
bool parsedIPv4(const QString &address, quint32 *parsed)
{
    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *parsed = host.toIPv4Address();
    return true;
}

// Works out the device's subnet from its address and netmask, then tries addresses in it until one
// is neither reserved, the device's, its gateway's nor known to inUse. An empty inUse counts
// nothing more as taken. The result is only a guess at a free address, since no device is asked.
Suggestion suggest(const DEVICEINFO &device, const InUse &inUse)
{
    quint32 address = 0;
    // This network, loopback, multicast and reserved: no subnet to join.
    if (!parsedIPv4(device.devaddr, &address) || inBlock(address, 0x00000000u, 8)
        || inBlock(address, 0x7f000000u, 8) || address >= 0xe0000000u)
        return Suggestion();
    const QString deviceAddress = dotted(address);
    int prefix = assumedPrefix;
    quint32 reported = 0;
    if (parsedIPv4(device.devnetmask, &reported)) {
        prefix = prefixOf(reported);
        if (prefix < 0)
            return refused(Refusal::NotContiguous, deviceAddress, dotted(reported));
    }
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    const quint32 network = address & mask;
    const QString subnet = dotted(network) + QLatin1Char('/') + QString::number(prefix);
    // Tested after the subnet is worked out, because the refusal names it, and before the search,
    // which would otherwise have millions of candidates to walk.
    if (prefix < shortestPrefix)
        return refused(Refusal::ShortPrefix, deviceAddress, dotted(mask), subnet);
    const quint32 broadcast = network | ~mask;
    quint32 gateway = 0;
    const bool hasGateway = parsedIPv4(device.devgateway, &gateway);
    bool anyUsable = false;
    const auto free = [&](quint32 candidate) {
        if (isReserved(candidate))
            return false;
        // Set before the tests for being taken, so that it tells a subnet whose usable addresses
        // are all in use from one that has only reserved addresses.
        anyUsable = true;
        return candidate != address && !(hasGateway && candidate == gateway)
            && !(inUse && inUse(dotted(candidate)));
    };

    quint32 chosen = 0;
    bool found = false;
    if (prefix == 32) {
        // A subnet of the device alone.
        anyUsable = true;
    } else if (prefix == 31) {
        // Two addresses, both for hosts: the one that is not the device's.
        chosen = address ^ 1u;
        found = free(chosen);
    } else {
        // From below the top two down, then the second from the top.
        for (quint32 candidate = broadcast - 2; candidate > network && !found; --candidate) {
            chosen = candidate;
            found = free(candidate);
        }
        if (!found && broadcast - 1 > network && free(broadcast - 1)) {
            chosen = broadcast - 1;
            found = true;
        }
    }
    if (!found)
        return refused(anyUsable ? Refusal::NoneFree : Refusal::Reserved, deviceAddress,
                       dotted(mask), subnet);
    Suggestion suggestion;
    suggestion.address = dotted(chosen);
    suggestion.prefixLength = prefix;
    suggestion.netmask = dotted(mask);
    suggestion.subnet = subnet;
    suggestion.deviceAddress = deviceAddress;
    suggestion.refusal = Refusal::None;
    return suggestion;
}

// The reason as a clause for hint() and advice() to put into a sentence. It is empty where there
// is nothing to explain, and hints() then drops the device without a line.
QString refusalText(const Suggestion &suggestion)
{
    switch (suggestion.refusal) {
    case Refusal::ShortPrefix:
        return QCoreApplication::translate("SubnetFix",
                                           "the netmask %1 it reports makes %2 its subnet, "
                                           "wider than a /8, and an address of it here would "
                                           "route all of that to this card")
            .arg(suggestion.netmask, suggestion.subnet);
    case Refusal::NotContiguous:
        return QCoreApplication::translate("SubnetFix",
                                           "the netmask %1 it reports is no netmask, its ones "
                                           "not contiguous")
            .arg(suggestion.netmask);
    // Link-local is the only block that can lead here: suggest() has already turned away devices
    // in the other reserved blocks, and with a prefix of 8 or more a subnet cannot reach into
    // them.
    case Refusal::Reserved:
        return QCoreApplication::translate("SubnetFix",
                                           "its subnet %1 holds only link-local addresses")
            .arg(suggestion.subnet);
    case Refusal::None:
    case Refusal::NoAddress:
    case Refusal::NoneFree:
        break;
    }
    return QString();
}

// The command to show beside a suggestion, or an empty string where none can be written reliably;
// hint() and advice() then give the address alone.
QString command(System system, const Suggestion &suggestion, const QString &interfaceName,
                int interfaceIndex)
{
    if (!suggestion.isValid() || system == System::Other)
        return QString();
    if (system == System::Linux) {
        // Quoting would keep a control character in the command as it is, so such a name gets no
        // command.
        if (interfaceName.isEmpty() || hasControl(interfaceName))
            return QString();
        // The name goes in last: a %1 inside it would otherwise be replaced by a later arg().
        return QStringLiteral("ip addr add %1/%2 dev %3")
            .arg(suggestion.address)
            .arg(suggestion.prefixLength)
            .arg(shellQuoted(interfaceName));
    }
    // A name that cannot stand in double quotes is replaced by the interface's index, which needs
    // no quoting. Without a positive index there is no command.
    QString target;
    if (fitsInQuotes(interfaceName))
        target = QLatin1Char('"') + interfaceName + QLatin1Char('"');
    else if (interfaceIndex > 0)
        target = QString::number(interfaceIndex);
    else
        return QString();
    // One arg() call with all three strings, so that a percent sign brought in by one is not taken
    // for a place to fill.
    return QStringLiteral("netsh interface ipv4 add address %1 %2 %3")
        .arg(target, suggestion.address, suggestion.netmask);
}

QString hint(const QString &interfaceAddress, const Suggestion &suggestion, const QString &command,
             System system)
{
    if (!suggestion.isValid())
        return QCoreApplication::translate("SubnetFix",
                                           "hint: on %1: no address is suggested to reach %2 "
                                           "from this computer: %3")
            .arg(interfaceAddress, suggestion.deviceAddress, refusalText(suggestion));
    const QString text = QCoreApplication::translate(
                             "SubnetFix",
                             "hint: on %1: to reach %2 from this computer, add an address of it, "
                             "such as %3/%4 if no other device has it")
                             .arg(interfaceAddress, suggestion.subnet, suggestion.address)
                             .arg(suggestion.prefixLength);
    if (command.isEmpty())
        return text;
    // The system must be the one the command was made for, as it only picks the wording about the
    // rights needed.
    return (system == System::Windows
                ? QCoreApplication::translate("SubnetFix",
                                              "%1 (in a prompt run as administrator): %2")
                : QCoreApplication::translate("SubnetFix", "%1 (as root): %2"))
        .arg(text, command);
}

// One netmask for every device, whatever interface address it was found on. The lambda refers to
// the parameter, which outlives the call.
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
    // Filled from all devices before the first suggestion is made, so that an address reported by
    // a later device, or as its gateway, is not suggested for an earlier one.
    QSet<quint32> reported;
    // Points into found, which must stay unchanged until the second loop ends.
    QList<const FoundDevice *> outside;
    for (const FoundDevice &f : found) {
        quint32 address = 0;
        if (parsedIPv4(f.device.devaddr, &address))
            reported.insert(address);
        if (parsedIPv4(f.device.devgateway, &address))
            reported.insert(address);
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
        // Compared as numbers, so that the way a device writes its address does not matter.
        const Suggestion suggestion = suggest(f->device, [&](const QString &address) {
            quint32 parsed = 0;
            return parsedIPv4(address, &parsed) && reported.contains(parsed);
        });
        // A refusal is told once for each netmask and subnet it concerns.
        const QString key = suggestion.isValid() ? suggestion.subnet
                                                 : QString::number(int(suggestion.refusal))
                + QLatin1Char(' ') + suggestion.netmask + QLatin1Char(' ') + suggestion.subnet;
        if ((!suggestion.isValid() && refusalText(suggestion).isEmpty()) || subnets.contains(key))
            continue;
        subnets << key;
        lines << hint(f->interfaceAddress, suggestion,
                      command(system, suggestion, interfaceName, interfaceIndex), system);
    }
    return lines;
}

// The longer form of hint(), for one device. It states that the device is outside the interface's
// subnet without testing it, so the caller must have found that out.
QString advice(const FoundDevice &found, const Suggestion &suggestion, const QString &command,
               System system)
{
    QString text = QCoreApplication::translate(
                       "SubnetFix",
                       "Its web page may not open from this computer: it is not on the subnet "
                       "of interface %1, and only a router would reach it there.")
                       .arg(found.interfaceAddress);
    if (!suggestion.isValid()) {
        const QString refusal = refusalText(suggestion);
        if (!refusal.isEmpty())
            text += QLatin1Char(' ')
                + QCoreApplication::translate("SubnetFix",
                                              "No address is suggested for this computer: %1.")
                      .arg(refusal);
        // Reached with or without a reason: changing the device's own address is the way left when
        // none is suggested for this computer.
        return text + QLatin1Char(' ')
            + QCoreApplication::translate("SubnetFix",
                                          "Giving the device an address of that subnet "
                                          "reaches it.");
    }
    text += QLatin1Char(' ')
        + QCoreApplication::translate("SubnetFix",
                                      "Adding an address of its subnet to this computer "
                                      "reaches it; a suggestion, if no other device has it: "
                                      "%1/%2.")
              .arg(suggestion.address)
              .arg(suggestion.prefixLength);
    if (command.isEmpty())
        return text;
    // The command gets a line of its own, apart from the sentences before it.
    return text + QLatin1Char('\n')
        + (system == System::Windows
               ? QCoreApplication::translate("SubnetFix", "In a prompt run as administrator: %1")
               : QCoreApplication::translate("SubnetFix", "As root: %1"))
              .arg(command);
}

} // namespace SubnetFix
