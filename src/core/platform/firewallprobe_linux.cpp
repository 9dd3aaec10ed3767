// SPDX-License-Identifier: MIT
// The firewall on Linux: ufw's setting, a running firewalld, and the rules
// nft lists.
#include "core/platform/firewallprobe.h"

#include "core/platform/nftablesrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace FirewallProbe {

namespace {

// Gathers what an ordinary user can learn of the firewall by joining the results of three
// independent probes. The ufw and firewalld probes only read files, while the nft probe starts a
// process through runNft() and hands its output to nftablesFindings(). A probe that finds nothing
// adds an empty list, so the others still report. This limit applies to each run of nft, and there
// can be two, so together they may wait about four seconds.
constexpr int nftTimeoutMs = 2000;

// Reads the setting and not the running state. A missing or unreadable file gives no finding, the
// same as a disabled ufw.
QStringList ufwFindings()
{
    QFile config(QStringLiteral("/etc/ufw/ufw.conf"));
    if (!config.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // MultilineOption lets ^ and $ match at each line of the file. Only white space may stand
    // before ENABLED, so "#ENABLED=yes" does not match.
    static const QRegularExpression enabled(QStringLiteral("^\\s*ENABLED\\s*=\\s*yes\\s*$"),
                                            QRegularExpression::MultilineOption);
    if (!enabled.match(QString::fromUtf8(config.read(65536))).hasMatch())
        return {};
    return { QCoreApplication::translate(
        "FirewallProbe", "ufw is enabled (\"sudo ufw status\" lists what it lets in)") };
}

// Looks for the daemon by process name in /proc, which needs neither root nor a call to another
// program.
QStringList firewalldFindings()
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : processes) {
        // Process directories are named by number; others, such as "sys" or "net", are passed
        // over.
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // The kernel ends comm with a newline, hence trimmed(). A process that ended since the
        // listing fails to open and is skipped.
        if (comm.open(QIODevice::ReadOnly) && comm.read(64).trimmed() == "firewalld")
            return { QCoreApplication::translate(
                "FirewallProbe",
                "firewalld is running (\"firewall-cmd --list-all\" lists what "
                "it lets in)") };
    }
    return {};
}

// Refused stands for any end other than a normal exit with code 0. nftFindings() turns each value
// but TimedOut into findings.
enum class NftRun { Done, Refused, TooLarge, TimedOut };

// Runs nft with arguments into *output, read as it comes so that output
// past the bound is never held whole.
NftRun runNft(const QString &nft, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    // Its warnings (a table iptables-nft manages) are not findings.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(nft, arguments);
    QElapsedTimer elapsed;
    elapsed.start();
    bool tooLarge = false;
    while (process.state() != QProcess::NotRunning && !tooLarge
           && elapsed.elapsed() < nftTimeoutMs) {
        // Waits only for the time that is left. The clock may pass the limit after the loop's
        // check, and a negative wait would mean no limit to QProcess, so at least 1 ms is asked
        // for.
        process.waitForReadyRead(int(qMax<qint64>(1, nftTimeoutMs - elapsed.elapsed())));
        *output += process.readAllStandardOutput();
        tooLarge = output->size() > NftablesRules::maxJsonBytes;
    }
    // nft still runs here only because the output passed its bound or the time ran out. It is
    // killed and waited for, so that no running process is left when the QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return tooLarge ? NftRun::TooLarge : NftRun::TimedOut;
    }
    *output += process.readAllStandardOutput();
    // The last output may have been read after the loop, so the bound is checked once more.
    if (output->size() > NftablesRules::maxJsonBytes)
        return NftRun::TooLarge;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
        ? NftRun::Done
        : NftRun::Refused;
}

QStringList nftFindings(const Replies &replies)
{
    // With a list of directories given, findExecutable() searches only those and not PATH, which
    // often lacks the sbin directories for an ordinary user.
    const QString nft = QStandardPaths::findExecutable(
        QStringLiteral("nft"),
        { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
          QStringLiteral("/bin") });
    if (nft.isEmpty())
        return {};
    // The JSON for the rules' structure, the text (with the handles that tie
    // the two) for what iptables extensions in them test.
    QByteArray json;
    QByteArray printed;
    NftRun run = runNft(
        nft, { QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("ruleset") }, &json);
    // The text is asked for only when the JSON came whole, so run holds either the first run's
    // failure or the second run's result.
    if (run == NftRun::Done)
        run = runNft(nft,
                     { QStringLiteral("-a"), QStringLiteral("list"), QStringLiteral("ruleset") },
                     &printed);
    switch (run) {
    case NftRun::Done:
        return nftablesFindings(json, printed, replies);
    case NftRun::Refused:
        return { QCoreApplication::translate(
            "FirewallProbe",
            "the nftables rules could not be read without root (\"sudo nft "
            "list ruleset\" shows them)") };
    case NftRun::TooLarge:
        return { QCoreApplication::translate(
                     "FirewallProbe",
                     "the nftables rules are too many to read here (more than %1 MiB)")
                     .arg(NftablesRules::maxJsonBytes / (1024 * 1024)) };
    case NftRun::TimedOut:
        break;
    }
    return {};
}
} // namespace

QStringList findings(const Replies &replies)
{
    return ufwFindings() + firewalldFindings() + nftFindings(replies);
}

} // namespace FirewallProbe
