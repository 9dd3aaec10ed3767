// SPDX-License-Identifier: MIT
#include "fleetprocess.h"
#include "netnslab.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <csignal>

// Runs the simulated fleet as a child process in the lab's device namespace and turns its standard
// output into data a test can read. start() launches it and returns once its listening line has
// come. From then on readOutput() sorts complete lines into requests and summary, called by the
// event loop, by QProcess's blocking waits, or directly at the end of stop() and waitForExit().
// The summary stays empty until the fleet prints it, so it is read after one of those two.
FleetProcess::FleetProcess(const NetnsLab &lab, QObject *parent)
    : QObject(parent)
    , m_lab(lab)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &FleetProcess::readOutput);
    clock.start();
}

FleetProcess::~FleetProcess() { stop(); }

bool FleetProcess::start(const QStringList &arguments, QString *error)
{
    QStringList command = m_lab.execIn(m_lab.deviceNamespace());
    command << QStringLiteral(DEVICEFLEET_BIN) << QStringLiteral("--address")
            << QString::fromLatin1(NetnsLab::deviceAddress) << arguments;
    // start() takes the list by reference, so it sees it without the leading "ip" whichever
    // argument is evaluated first.
    m_process.start(command.takeFirst(), command);
    if (!m_process.waitForStarted(5000)) {
        *error = m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // waitForReadyRead() emits the signal that runs readOutput(), so output grows here without an
    // event loop. A child that exits early ends the wait.
    while (!output.contains(QLatin1String("listening on")) && waited.elapsed() < 10000
           && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(100);
    if (!output.contains(QLatin1String("listening on"))) {
        *error = QStringLiteral("fleet did not start: ") + output;
        return false;
    }
    return true;
}

bool FleetProcess::stop()
{
    // A process that has ended reports id 0, and kill() with 0 would signal this test's whole
    // process group.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    // SIGINT lets it print its summary; "ip netns exec" passes it on.
    ::kill(pid_t(m_process.processId()), SIGINT);
    const bool ended = m_process.waitForFinished(10000);
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    readOutput();
    return ended;
}

bool FleetProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    const bool ended = m_process.state() == QProcess::NotRunning
        || m_process.waitForFinished(timeoutMs);
    readOutput();
    return ended;
}

void FleetProcess::readOutput()
{
    // Output comes in pieces: "request fr" waits in m_pending until its newline arrives.
    m_pending += m_process.readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        output += line + QLatin1Char('\n');
        static const QRegularExpression requestLine(QStringLiteral("^request from (\\S+) (.*)$"));
        const QRegularExpressionMatch match = requestLine.match(line);
        if (match.hasMatch())
            requests << Request { match.captured(1), match.captured(2).toUtf8(), clock.elapsed() };
        else if (line.startsWith(QLatin1String("fleet:")))
            summary = line;
    }
}

int FleetProcess::summaryValue(const QString &key) const
{
    // The word boundary keeps key "sent" from matching "unsent=5"; -1 tells a missing figure from
    // 0.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\b%1=(\\d+)").arg(key)).match(summary);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<QJsonObject> FleetProcess::expectedDevices(const QString &path)
{
    QList<QJsonObject> devices;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return devices;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            devices << QJsonDocument::fromJson(line).object();
    }
    return devices;
}
