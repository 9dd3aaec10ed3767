// SPDX-License-Identifier: MIT
#include "firewallnotice.h"

#include <QDir>
#include <QStringList>

namespace FirewallCheck {

namespace {

// Works out from a given state of firewall profiles and rules which networks keep UDP traffic from
// a program's port, then words that for the user. blockedProfiles() tests the rules against each
// active profile through covers() and returns a bit mask, which notice() turns into text. Both
// walk this array, so its order is also the order of the names in the message. Outside Windows,
// firewallNotice() returns an empty text.
const Profile profiles[] = { Domain, Private, Public };

bool coversPort(const QString &localPorts, quint16 port)
{
    const QString ports = localPorts.trimmed();
    if (ports.isEmpty() || ports == QLatin1String("*")
        || ports.compare(QLatin1String("Any"), Qt::CaseInsensitive) == 0)
        return true;
    // Keywords such as RPC or Teredo name no port of ours.
    for (const QString &item : ports.split(QLatin1Char(','))) {
        const QStringList range = item.trimmed().split(QLatin1Char('-'));
        bool firstOk = false, lastOk = false;
        const uint first = range.first().toUInt(&firstOk);
        const uint last = range.size() == 2 ? range.last().toUInt(&lastOk) : first;
        // For "5000, 6000-6010" and port 6005, the first item spans 5000 to 5000 and misses, while
        // the second matches. "RPC" fails toUInt(), "1-2-3" has too many parts and "6010-6000"
        // contains no port.
        if (firstOk && (range.size() == 1 || lastOk) && range.size() <= 2 && first <= port && port <= last)
            return true;
    }
    return false;
}

// A Windows path in one spelling: either separator, any case.
QString windowsPath(const QString &path)
{
    QString slashes = path.trimmed();
    // Makes "C:\App\Tool.EXE" and "c:/app/tool.exe" compare equal.
    return QDir::cleanPath(slashes.replace(QLatin1Char('\\'), QLatin1Char('/'))).toCaseFolded();
}

bool coversProgram(const QString &ruleProgram, const QString &program)
{
    // A rule that names no program applies to every program.
    return ruleProgram.trimmed().isEmpty() || windowsPath(ruleProgram) == windowsPath(program);
}

bool covers(const Rule &rule, int profile, const QString &program, quint16 port)
{
    return rule.enabled && rule.inbound && (rule.profiles & profile)
            && (rule.protocol == Udp || rule.protocol == AnyProtocol)
            && coversProgram(rule.program, program) && coversPort(rule.localPorts, port);
}

QString profileName(int profile)
{
    switch (profile) {
    case Domain:
        return QStringLiteral("domain");
    case Private:
        return QStringLiteral("private");
    default:
        return QStringLiteral("public");
    }
}

} // namespace

int blockedProfiles(const State &state, const QString &program, quint16 port)
{
    int blocked = 0;
    for (const Profile profile : profiles) {
        // A profile that is not in use, or whose firewall is off, is never reported as blocked.
        if (!(state.activeProfiles & profile) || !(state.enabledProfiles & profile))
            continue;
        // Starts from the profile's default: where that is to block, at least one allow rule must
        // match.
        bool allowed = state.allowByDefaultProfiles & profile;
        bool blockRule = false;
        for (const Rule &rule : state.rules) {
            if (!covers(rule, profile, program, port))
                continue;
            if (rule.allow)
                allowed = true;
            else
                blockRule = true;
        }
        // Decided after the whole loop, so the order of the rules does not matter: one matching
        // block rule outweighs any number of allow rules.
        if ((state.blockAllProfiles & profile) || blockRule || !allowed)
            blocked |= profile;
    }
    return blocked;
}

QString notice(int blocked, const QString &programFile, quint16 port)
{
    if (!blocked)
        return QString();
    QStringList names;
    for (const Profile profile : profiles) {
        if (blocked & profile)
            names << profileName(profile);
    }
    // The port goes in first, then names and path together in one call, so a "%2" inside the path
    // is not taken for a placeholder.
    QString text = QStringLiteral(
            "Windows Firewall drops the devices' replies to this program (UDP port %1) on "
            "this computer's %2 network, so a search there lists nothing.\n\n"
            "To let them in, install the program with its setup program, which adds the "
            "rule, or allow %3 under Windows Security > Firewall & network protection > "
            "Allow an app through firewall (both need an administrator).")
            .arg(port)
            .arg(names.join(QStringLiteral(" and ")), programFile);
    if (blocked & Public)
        text += QStringLiteral(
                "\n\nThe setup program's rule leaves public networks closed: if the devices' "
                "network is one you trust, make it private under Settings > Network & "
                "internet.");
    return text;
}

} // namespace FirewallCheck

#ifndef Q_OS_WIN
QString firewallNotice()
{
    return QString();
}
#endif
