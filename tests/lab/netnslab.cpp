// SPDX-License-Identifier: MIT
#include "netnslab.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

bool runLab(const QString &prefix, const QString &command, QString *output)
{
    QProcess lab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LAB_PREFIX"), prefix);
    lab.setProcessEnvironment(env);
    lab.setProcessChannelMode(QProcess::MergedChannels);
    lab.start(QStringLiteral("bash"), { QStringLiteral(LAB_SCRIPT), command });
    const bool finished = lab.waitForFinished(30000);
    if (output)
        *output = QString::fromLocal8Bit(lab.readAll());
    return finished && lab.exitStatus() == QProcess::NormalExit && lab.exitCode() == 0;
}

bool enterNamespace(const QString &ns)
{
    const int fd = ::open(qPrintable(QStringLiteral("/var/run/netns/") + ns), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

} // namespace

NetnsLab::NetnsLab()
    : m_prefix(QStringLiteral("dt%1").arg(QCoreApplication::applicationPid()))
{
}

NetnsLab::~NetnsLab()
{
    down();
}

QString NetnsLab::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/sbin/ip")) && !QFile::exists(QStringLiteral("/sbin/ip")))
        return QStringLiteral("the ip command (iproute2) is missing");
    return QString();
}

bool NetnsLab::up(QString *error)
{
    m_up = true;
    return runLab(m_prefix, QStringLiteral("up"), error);
}

void NetnsLab::down()
{
    if (m_homeNamespace >= 0) {
        ::setns(m_homeNamespace, CLONE_NEWNET);
        ::close(m_homeNamespace);
        m_homeNamespace = -1;
    }
    if (!m_up)
        return;
    m_up = false;
    runLab(m_prefix, QStringLiteral("down"), nullptr);
}

bool NetnsLab::enterToolNamespace(QString *error)
{
    if (m_homeNamespace < 0)
        m_homeNamespace = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (enterNamespace(toolNamespace()))
        return true;
    if (error)
        *error = QStringLiteral("setns into %1: %2").arg(toolNamespace(), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool NetnsLab::ip(const QString &ns, const QStringList &args, QString *output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), QStringList { QStringLiteral("-n"), ns } + args);
    const bool finished = process.waitForFinished(10000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int NetnsLab::deviceSocket(const char *address, quint16 port) const
{
    // A socket belongs to the namespace of the thread that creates it, so a
    // short-lived thread steps over to the device side to make it.
    int fd = -1;
    const QString ns = deviceNamespace();
    std::thread maker([&] {
        if (enterNamespace(ns))
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    });
    maker.join();
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList NetnsLab::execIn(const QString &ns) const
{
    return { QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns };
}
