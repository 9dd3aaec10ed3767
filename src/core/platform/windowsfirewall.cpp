// SPDX-License-Identifier: MIT
#include "core/platform/windowsfirewall.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace WindowsFirewall {

namespace {

// Works out on which active networks the firewall keeps UDP datagrams for a program's port from
// it, and words that for the user. blockedProfiles() tests the rules with covers() and gives two
// bit sets, the blocked profiles and those an allow rule cannot open; finding() turns them into at
// most two clauses. This array sets the order in which profiles are tested and named.
const Profile profiles[] = { Domain, Private, Public };

// An empty list covers every port. Otherwise one fitting item is enough: for port 1905,
// "80,1900-1910" fails on 80 and fits the range.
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
        // An open range such as "1900-" has an empty second part, which is no number, so it covers
        // nothing.
        if (firstOk && (range.size() == 1 || lastOk) && range.size() <= 2 && first <= port
            && port <= last)
            return true;
    }
    return false;
}

// A Windows path in one spelling: either separator, any case.
QString windowsPath(const QString &path)
{
    QString slashes = path.trimmed();
    // cleanPath() also resolves "." and ".." and doubled separators, so such spellings compare
    // equal too.
    return QDir::cleanPath(slashes.replace(QLatin1Char('\\'), QLatin1Char('/'))).toCaseFolded();
}

// A rule that names no program applies to all of them.
bool coversProgram(const QString &ruleProgram, const QString &program)
{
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

int blockedProfiles(const State &state, const QString &program, quint16 port, int *overruled)
{
    int blocked = 0;
    int overruledProfiles = 0;
    for (const Profile profile : profiles) {
        // A profile that is not in use, or whose firewall is off, blocks nothing.
        if (!(state.activeProfiles & profile) || !(state.enabledProfiles & profile))
            continue;
        bool allowed = state.allowByDefaultProfiles & profile;
        bool blockRule = false;
        // All rules are read, without stopping at the first that fits, because a block rule wins
        // over an allow rule wherever it stands.
        for (const Rule &rule : state.rules) {
            if (!covers(rule, profile, program, port))
                continue;
            if (rule.allow)
                allowed = true;
            else
                blockRule = true;
        }
        if ((state.blockAllProfiles & profile) || blockRule)
            overruledProfiles |= profile;
        // With both an allow and a block rule, allowed is true and the profile is still blocked,
        // and it is also marked as overruled.
        if ((overruledProfiles & profile) || !allowed)
            blocked |= profile;
    }
    if (overruled)
        *overruled = overruledProfiles;
    return blocked;
}

QString finding(int blocked, int overruled, const QString &programFile)
{
    const auto names = [](int set) {
        QStringList list;
        for (const Profile profile : profiles) {
            if (set & profile)
                list << profileName(profile);
        }
        return list.join(QCoreApplication::translate("WindowsFirewall", " and "));
    };
    // Splits the blocked profiles so that each is named in one clause only: with private and
    // public blocked and private overruled, public goes to the first clause and private to the
    // second.
    overruled &= blocked;
    const int noRule = blocked & ~overruled;
    QStringList clauses;
    if (noRule) {
        // Both texts go into one arg() call, so a percent sign in the file name is not taken for a
        // placeholder.
        QString text =
            QCoreApplication::translate(
                "WindowsFirewall",
                "Windows Firewall is on for this computer's %1 network and no rule there lets %2 "
                "receive them; the program's setup adds that rule, or allow %2 under Windows "
                "Security > Firewall & network protection > Allow an app through firewall (both "
                "need an administrator)")
                .arg(names(noRule), programFile);
        if (noRule & Public)
            text += QCoreApplication::translate(
                "WindowsFirewall",
                "; the setup's rule leaves public networks closed, so if the devices' network "
                "is one you trust, make it private under Settings > Network & internet");
        clauses << text;
    }
    // Another allow rule would change nothing here.
    if (overruled)
        clauses << QCoreApplication::translate(
                       "WindowsFirewall",
                       "Windows Firewall on this computer's %1 network blocks them whatever rule "
                       "lets %2 receive them: a block rule covers them, or all incoming "
                       "connections are blocked there, which an administrator must lift under "
                       "Windows Security > Firewall & network protection")
                       .arg(names(overruled), programFile);
    // With nothing blocked there are no clauses, and the result is an empty string.
    return clauses.join(QStringLiteral("; "));
}

#ifndef Q_OS_WIN
// Elsewhere than on Windows the answer is the same empty string that finding() gives when nothing
// is blocked.
QString currentFinding(quint16) { return QString(); }
#endif

} // namespace WindowsFirewall
