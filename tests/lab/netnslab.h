// SPDX-License-Identifier: MIT
#ifndef NETNSLAB_H
#define NETNSLAB_H

#include <QString>
#include <QStringList>

// A private network for one test process: the tool and device namespaces of
// scripts/lab.sh under a name of the test's own, removed again when the
// object goes. The calling thread can be moved into the tool namespace, and
// sockets can be opened on the device side, so a single test process plays
// both ends without a datagram ever reaching a real interface.
class NetnsLab
{
public:
    static constexpr const char *toolAddress = "10.77.0.1";
    static constexpr const char *deviceAddress = "10.77.0.2";
    static constexpr const char *otherToolAddress = "10.77.1.1";
    static constexpr const char *otherDeviceAddress = "10.77.1.2";

    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;

    // Empty when the lab can be built here; otherwise why not (not root, no ip).
    static QString unavailableReason();

    bool up(QString *error);
    void down();

    QString toolNamespace() const { return m_prefix + QStringLiteral("-tool"); }
    QString deviceNamespace() const { return m_prefix + QStringLiteral("-dev"); }

    // Moves the calling thread, and the threads it starts from now on, into
    // the tool namespace; down() brings it back first, so that taking the lab
    // down does not end this process with the rest of the namespace.
    bool enterToolNamespace(QString *error);

    // Runs "ip -n <namespace> ARGS"; false with the output on failure.
    bool ip(const QString &ns, const QStringList &args, QString *output = nullptr) const;

    // A datagram socket created in the device namespace, bound to address:port
    // (port 0: any). -1 on failure.
    int deviceSocket(const char *address, quint16 port) const;

    // The command prefix that runs a program in a namespace.
    QStringList execIn(const QString &ns) const;

private:
    QString m_prefix;
    bool m_up = false;
    // Where the thread that entered the tool namespace came from.
    int m_homeNamespace = -1;
};

#endif // NETNSLAB_H
