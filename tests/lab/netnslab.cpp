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

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// Runs a program to its end, both output channels together into *output;
// true when it exited normally with status 0.
bool run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
         int timeoutMs, QString *output)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Also false when the program could not be started. After a timeout, the QProcess destructor
    // kills the program as this function returns.
    const bool finished = process.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool runLab(const QString &prefix, const QString &command, QString *output)
{
    // The script learns the lab's name from LAB_PREFIX; the rest of the environment is passed on
    // so that it finds its tools along PATH.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LAB_PREFIX"), prefix);
    return run(QStringLiteral("bash"), { QStringLiteral(LAB_SCRIPT), command }, env, 30000, output);
}

bool runIp(const QStringList &args, QString *output)
{
    return run(QStringLiteral("ip"), args, QProcessEnvironment::systemEnvironment(), 10000, output);
}

QString failure(const QString &what, int err)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace

// Keeps a handle on the present namespace, opens the target, then steps over; a failure at any
// step leaves the thread where it was, with the reason in m_error. The path says thread-self
// because /proc/self would give the main thread's namespace, and a Visit may be made on another
// thread. The home handle stays open for the destructor.
NetnsLab::Visit::Visit(const QString &ns)
{
    // errno is taken at once each time: building the message may change it.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0) {
        const int err = errno;
        m_error = failure(QStringLiteral("open this thread's namespace"), err);
        return;
    }
    const int there = ::open(qPrintable(QStringLiteral("/var/run/netns/") + ns),
                             O_RDONLY | O_CLOEXEC);
    if (there < 0) {
        const int err = errno;
        m_error = failure(QStringLiteral("open namespace %1").arg(ns), err);
        return;
    }
    m_entered = ::setns(there, CLONE_NEWNET) == 0;
    const int err = errno;
    ::close(there);
    if (!m_entered)
        m_error = failure(QStringLiteral("setns into %1").arg(ns), err);
}

NetnsLab::Visit::~Visit()
{
    // setns moves only the calling thread: this must run on the thread that
    // made the visit.
    if (m_entered)
        ::setns(m_home, CLONE_NEWNET);
    // The home handle is also open when a later step of the constructor failed, so closing it does
    // not depend on m_entered.
    if (m_home >= 0)
        ::close(m_home);
}

// The process id keeps test programs running side by side apart: process 4321 gets dt4321-tool and
// dt4321-dev.
NetnsLab::NetnsLab()
    : m_prefix(QStringLiteral("dt%1").arg(QCoreApplication::applicationPid()))
{ }

NetnsLab::~NetnsLab() { down(); }

QString NetnsLab::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    // findExecutable() looks along PATH only, which may leave out the sbin directories.
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/sbin/ip"))
        && !QFile::exists(QStringLiteral("/sbin/ip")))
        return QStringLiteral("the ip command (iproute2) is missing");
    return QString();
}

bool NetnsLab::up(QString *error)
{
    // Set before the script runs, so that down() also clears away a lab that was only half built.
    // The script's output lands in *error on success too: only the return value tells.
    m_up = true;
    return runLab(m_prefix, QStringLiteral("up"), error);
}

void NetnsLab::down()
{
    // Home first: lab.sh ends every process "ip netns pids" finds inside.
    m_inTool.reset();
    // These go whether or not up() was ever called, since addEmptyNamespace() does not need it. A
    // failed removal does not stop the others.
    for (const QString &ns : std::as_const(m_emptyNamespaces))
        runIp({ QStringLiteral("netns"), QStringLiteral("del"), ns }, nullptr);
    m_emptyNamespaces.clear();
    // After an explicit down(), the destructor's call ends here and does not run the script again.
    if (!m_up)
        return;
    m_up = false;
    runLab(m_prefix, QStringLiteral("down"), nullptr);
}

QString NetnsLab::addEmptyNamespace(const QString &name, QString *error)
{
    // Under the lab's prefix, so that a clean-up after a crash finds it too.
    const QString ns = m_prefix + QLatin1Char('-') + name;
    QString output;
    if (!runIp({ QStringLiteral("netns"), QStringLiteral("add"), ns }, &output)) {
        if (error)
            *error = QStringLiteral("ip netns add %1: %2").arg(ns, output.trimmed());
        return QString();
    }
    // Noted only once it exists, so down() deletes nothing that this lab did not add.
    m_emptyNamespaces << ns;
    return ns;
}

bool NetnsLab::enterToolNamespace(QString *error)
{
    // Again: back first, so that down() still returns to where the first
    // call came from.
    m_inTool.reset();
    // Built in a local first: m_inTool is set only when the thread really is inside. After a
    // failure it is null and the thread is back home.
    auto visit = std::make_unique<Visit>(toolNamespace());
    if (!visit->entered()) {
        if (error)
            *error = visit->error();
        return false;
    }
    m_inTool = std::move(visit);
    return true;
}

bool NetnsLab::ip(const QString &ns, const QStringList &args, QString *output) const
{
    // With -n the ip command enters the namespace itself, so the calling thread may be anywhere.
    return runIp(QStringList { QStringLiteral("-n"), ns } + args, output);
}

NetnsLab::ExtraAddresses::ExtraAddresses(const NetnsLab &lab, int first, int count)
    : m_lab(lab)
{
    for (int i = first; i < first + count && m_error.isEmpty(); ++i) {
        const QString address = QStringLiteral("10.77.0.%1").arg(i);
        QString output;
        if (m_lab.ip(m_lab.toolNamespace(),
                     { QStringLiteral("addr"), QStringLiteral("add"),
                       address + QStringLiteral("/24"), QStringLiteral("dev"),
                       QStringLiteral("tool0") },
                     &output))
            m_added << address;
        else
            m_error = QStringLiteral("ip addr add %1: %2").arg(address, output);
    }
}

NetnsLab::ExtraAddresses::~ExtraAddresses()
{
    // Takes back only what was added, even after a partial failure. The lab is held by reference
    // and must outlive this object.
    for (const QString &address : std::as_const(m_added))
        m_lab.ip(m_lab.toolNamespace(),
                 { QStringLiteral("addr"), QStringLiteral("del"), address + QStringLiteral("/24"),
                   QStringLiteral("dev"), QStringLiteral("tool0") });
}

int NetnsLab::deviceSocket(const char *address, quint16 port) const
{
    // A socket belongs to the namespace of the thread that creates it, so a
    // short-lived thread steps over to the device side to make it.
    int fd = -1;
    const QString ns = deviceNamespace();
    std::thread maker([&] {
        const Visit visit(ns);
        if (visit.entered())
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    });
    // The thread writes fd through a reference, so it must have ended before fd is read. The
    // socket stays on the device side after its maker is gone.
    maker.join();
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // bind() checks the address against the socket's namespace, not the caller's, so a device
    // address works here although the caller may be on the tool side.
    const sockaddr_in local = socketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList NetnsLab::execIn(const QString &ns) const
{
    // The caller appends the program and its arguments: ip netns exec dt4321-dev PROGRAM ARGS.
    return { QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns };
}

sockaddr_in NetnsLab::socketAddress(const char *address, quint16 port)
{
    sockaddr_in socketAddress;
    std::memset(&socketAddress, 0, sizeof socketAddress);
    socketAddress.sin_family = AF_INET;
    // In network byte order: 8003 is 0x1F43 and is stored as the bytes 1F 43.
    socketAddress.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &socketAddress.sin_addr);
    return socketAddress;
}
