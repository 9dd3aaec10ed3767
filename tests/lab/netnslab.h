// SPDX-License-Identifier: MIT
#ifndef NETNSLAB_H
#define NETNSLAB_H

#include <QString>
#include <QStringList>

#include <netinet/in.h>

#include <memory>

// A private network for one test process: the tool and device namespaces of
// scripts/dev/lab.sh under a name of the test's own, removed again when the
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

    // Moves the calling thread, and the threads it starts from now on, into a
    // named namespace for as long as it lives, then back to where the thread
    // was. Only that thread moves: "ip netns pids" goes by the main thread,
    // so a main thread that is still inside when its namespace is taken down
    // gets this whole process killed with it.
    class Visit
    {
    public:
        explicit Visit(const QString &ns);
        ~Visit();
        Visit(const Visit &) = delete;
        Visit &operator=(const Visit &) = delete;

        bool entered() const { return m_entered; }
        // Why not, when not entered.
        QString error() const { return m_error; }

    private:
        int m_home = -1;
        bool m_entered = false;
        QString m_error;
    };

    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;

    // Empty when the lab can be built here; otherwise why not (not root, no ip).
    static QString unavailableReason();

    bool up(QString *error);
    // Brings a thread that entered the tool namespace back first, then
    // removes the lab's namespaces, the empty ones included.
    void down();

    QString toolNamespace() const { return m_prefix + QStringLiteral("-tool"); }
    QString deviceNamespace() const { return m_prefix + QStringLiteral("-dev"); }

    // A further namespace, "<prefix>-<name>", with nothing in it but a
    // loopback that is down; down() removes it. Its full name, or empty with
    // the reason in *error.
    QString addEmptyNamespace(const QString &name, QString *error);

    // Moves the calling thread into the tool namespace until down(); see Visit.
    bool enterToolNamespace(QString *error);

    // Runs "ip -n <namespace> ARGS"; false with the output on failure.
    bool ip(const QString &ns, const QStringList &args, QString *output = nullptr) const;

    // Further addresses on the tool side's tool0, 10.77.0.<first> on, each
    // /24 as its first; for as long as the object lives.
    class ExtraAddresses
    {
    public:
        ExtraAddresses(const NetnsLab &lab, int first, int count);
        ~ExtraAddresses();
        ExtraAddresses(const ExtraAddresses &) = delete;
        ExtraAddresses &operator=(const ExtraAddresses &) = delete;

        // The addresses added; fewer than asked when ip refused, error() why.
        const QStringList &added() const { return m_added; }
        QString error() const { return m_error; }

    private:
        const NetnsLab &m_lab;
        QStringList m_added;
        QString m_error;
    };

    // A datagram socket created in the device namespace, bound to address:port
    // (port 0: any). -1 on failure.
    int deviceSocket(const char *address, quint16 port) const;

    // An IPv4 socket address from dotted-decimal text and a port.
    static sockaddr_in socketAddress(const char *address, quint16 port);

    // The command prefix that runs a program in a namespace.
    QStringList execIn(const QString &ns) const;

private:
    QString m_prefix;
    bool m_up = false;
    QStringList m_emptyNamespaces;
    std::unique_ptr<Visit> m_inTool;
};

#endif // NETNSLAB_H
