// SPDX-License-Identifier: MIT
#include "core/platform/firewallprobe.h"

#include "core/platform/windowsfirewall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace FirewallProbe {

namespace {

constexpr int nftTimeoutMs = 2000;

#ifdef Q_OS_LINUX
QStringList ufwFindings()
{
    QFile config(QStringLiteral("/etc/ufw/ufw.conf"));
    if (!config.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression enabled(QStringLiteral("^\\s*ENABLED\\s*=\\s*yes\\s*$"),
                                            QRegularExpression::MultilineOption);
    if (!enabled.match(QString::fromUtf8(config.read(65536))).hasMatch())
        return {};
    return { QCoreApplication::translate(
        "FirewallProbe", "ufw is enabled (\"sudo ufw status\" lists what it lets in)") };
}

QStringList firewalldFindings()
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : processes) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.read(64).trimmed() == "firewalld")
            return { QCoreApplication::translate(
                "FirewallProbe",
                "firewalld is running (\"firewall-cmd --list-all\" lists what "
                "it lets in)") };
    }
    return {};
}

QStringList nftFindings(int port)
{
    const QString nft = QStandardPaths::findExecutable(
        QStringLiteral("nft"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin") });
    if (nft.isEmpty())
        return {};
    QProcess process;
    process.start(nft, { QStringLiteral("list"), QStringLiteral("ruleset") });
    if (!process.waitForFinished(nftTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return { QCoreApplication::translate(
            "FirewallProbe",
            "the nftables rules could not be read without root (\"sudo nft "
            "list ruleset\" shows them)") };
    return nftablesFindings(QString::fromUtf8(process.readAllStandardOutput()), port);
}
#endif

} // namespace

QStringList nftablesFindings(const QString &ruleset, int port)
{
    static const QRegularExpression tableLine(QStringLiteral("^table\\s+(\\S+)\\s+(\\S+)\\s*\\{"));
    static const QRegularExpression chainLine(QStringLiteral("^chain\\s+(\\S+)\\s*\\{"));
    const QRegularExpression portRule(
        QStringLiteral("\\bdport\\s+(\\{[^}]*\\b%1\\b[^}]*\\}|%1\\b)").arg(port));
    static const QRegularExpression refusing(QStringLiteral("\\b(drop|reject)\\b"));
    static const QRegularExpression counters(QStringLiteral("\\s*counter packets \\d+ bytes \\d+"));

    QStringList dropping;
    QStringList policies;
    int inputRules = 0;
    QString table;
    QString chain;
    bool inputHook = false;
    for (QString line : ruleset.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        const auto tableMatch = tableLine.match(line);
        if (tableMatch.hasMatch()) {
            table = tableMatch.captured(1) + QLatin1Char(' ') + tableMatch.captured(2);
            continue;
        }
        const auto chainMatch = chainLine.match(line);
        if (chainMatch.hasMatch()) {
            chain = chainMatch.captured(1);
            inputHook = false;
            continue;
        }
        if (line.startsWith(QLatin1String("type "))) {
            inputHook = line.contains(QLatin1String("hook input"))
                || line.contains(QLatin1String("hook prerouting"));
            if (inputHook && line.contains(QLatin1String("policy drop")))
                policies << QCoreApplication::translate("FirewallProbe", "table %1, chain %2")
                                .arg(table, chain);
            continue;
        }
        if (!inputHook || line.isEmpty() || line == QLatin1String("}"))
            continue;
        ++inputRules;
        if (portRule.match(line).hasMatch() && refusing.match(line).hasMatch())
            dropping << QCoreApplication::translate("FirewallProbe", "table %1, chain %2: \"%3\"")
                            .arg(table, chain, QString(line).remove(counters).left(120));
    }
    if (!dropping.isEmpty())
        return { QCoreApplication::translate("FirewallProbe",
                                             "nftables has a rule that refuses UDP port %1 (%2)")
                     .arg(port)
                     .arg(dropping.join(QStringLiteral("; "))) };
    if (!policies.isEmpty())
        return { QCoreApplication::translate(
                     "FirewallProbe", "nftables drops whatever no rule lets in (%1: policy drop)")
                     .arg(policies.join(QStringLiteral("; "))) };
    if (inputRules > 0)
        return { QCoreApplication::translate(
                     "FirewallProbe",
                     "nftables has %1 rules on the way in (\"sudo nft list ruleset\" "
                     "shows them)")
                     .arg(inputRules) };
    return {};
}

QStringList findings(int port)
{
#ifdef Q_OS_LINUX
    return ufwFindings() + firewalldFindings() + nftFindings(port);
#elif defined(Q_OS_WIN)
    const QString finding = WindowsFirewall::currentFinding(quint16(port));
    return finding.isEmpty() ? QStringList() : QStringList { finding };
#else
    Q_UNUSED(port)
    return {};
#endif
}

} // namespace FirewallProbe
