// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/net/interfaceselection.h"
#include "lab/netnslab.h"
#include "widget.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

// Tests how interfaces are offered and chosen, in two halves. Table-driven cases pass flags,
// addresses and hardware addresses straight to InterfaceSelection and need no lab. The two lab
// cases build a Widget and compare its combo box, local address and host id with links that
// initTestCase made in a network namespace. initTestCase moves the process into that namespace
// last, so a Widget created afterwards sees the lab's interfaces. Where no lab can be made, a
// stored reason makes the lab cases skip themselves.
class TestInterfaceSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void usable_data();
    void usable();
    void entryText_data();
    void entryText();
    void hostId_data();
    void hostId();
    void listsUsableAddressesOfTheLab();
    void selectionFollowsTheBox();

private:
    // Takes the address from the output of "ip link show", in lower case with colons, so callers
    // convert it before comparing it with a host id. The result is empty when the output has no
    // link/ether part, as for a tun link.
    QString macOf(const QString &interfaceName) const;
    QStringList entries(const Widget &widget) const;

    std::unique_ptr<NetnsLab> m_lab;
    // Not empty when the lab is unavailable. m_lab is null then, so a lab case has to check this
    // before it uses the lab.
    QString m_skipReason;
    // Descriptor that keeps vpn0's carrier up, so it stays open until cleanupTestCase. -1 means it
    // was never opened.
    int m_tun = -1;
};

void TestInterfaceSelection::initTestCase()
{
    setUpApplication();
    // The reason is stored instead of calling QSKIP here, because a skip in initTestCase would
    // also skip the table-driven cases.
    m_skipReason = NetnsLab::unavailableReason();
    if (!m_skipReason.isEmpty())
        return;
    m_lab.reset(new NetnsLab);
    QString error;
    QVERIFY2(m_lab->up(&error), qPrintable(error));
    const QString ns = m_lab->toolNamespace();
    // A second address on the first link, one link that cannot multicast and
    // one that is down: only the first three addresses, and the tun link
    // below, may be offered.
    QVERIFY2(m_lab->ip(ns, { "addr", "add", "10.77.0.11/24", "dev", "tool0" }, &error),
             qPrintable(error));
    QVERIFY2(m_lab->ip(ns, { "link", "add", "quiet0", "type", "veth", "peer", "name", "quiet1" },
                       &error),
             qPrintable(error));
    QVERIFY(m_lab->ip(ns, { "link", "set", "quiet0", "multicast", "off", "up" }));
    // A veth end has a carrier only while its peer is up too. With both ends up, quiet0 is up and
    // running, and the lack of multicast is all that rules it out.
    QVERIFY(m_lab->ip(ns, { "link", "set", "quiet1", "up" }));
    QVERIFY(m_lab->ip(ns, { "addr", "add", "10.77.5.1/24", "dev", "quiet0" }));
    // off0 gets an address below but is never set up, so an address alone must not get a link
    // listed.
    QVERIFY(m_lab->ip(ns, { "link", "add", "off0", "type", "veth", "peer", "name", "off1" }));
    QVERIFY(m_lab->ip(ns, { "addr", "add", "10.77.6.1/24", "dev", "off0" }));
    // A point-to-point link without a hardware address, as a VPN's tun
    // adapter is, with a carrier because this process holds it open.
    QVERIFY2(m_lab->ip(ns, { "tuntap", "add", "dev", "vpn0", "mode", "tun" }, &error),
             qPrintable(error));
    // Multicast is requested explicitly, since a link needs that flag as well as up and running to
    // be offered.
    QVERIFY(m_lab->ip(ns, { "link", "set", "vpn0", "multicast", "on", "up" }));
    QVERIFY(m_lab->ip(ns, { "addr", "add", "10.77.7.1/24", "dev", "vpn0" }));
    // Has to come before the tun device is opened: the descriptor belongs to the namespace the
    // process is in, and from another one TUNSETIFF would not attach to this vpn0.
    QVERIFY2(m_lab->enterToolNamespace(&error), qPrintable(error));
    m_tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    QVERIFY2(m_tun >= 0, strerror(errno));
    ifreq request = {};
    // The structure starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, "vpn0", IFNAMSIZ - 1);
    // The type must match the "mode tun" the link was created with, or attaching to it fails.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    QVERIFY2(::ioctl(m_tun, TUNSETIFF, &request) == 0, strerror(errno));
}

void TestInterfaceSelection::cleanupTestCase()
{
    // After a skipped setup there is neither a descriptor nor a lab; the check and the reset of a
    // null pointer both cope with that.
    if (m_tun >= 0)
        ::close(m_tun);
    m_lab.reset();
}

QString TestInterfaceSelection::macOf(const QString &interfaceName) const
{
    QString out;
    m_lab->ip(m_lab->toolNamespace(), { "link", "show", interfaceName }, &out);
    const QRegularExpressionMatch match =
        QRegularExpression("link/ether ([0-9a-f:]{17})").match(out);
    return match.captured(1);
}

// Keeps the order of the box and includes its last entry, the one for all interfaces, which
// callers have to take off themselves.
QStringList TestInterfaceSelection::entries(const Widget &widget) const
{
    auto *box = widget.findChild<QComboBox *>("networkInterfaceComboBox");
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The first row has just the three flags that are needed. Each row that expects false drops one of
// them or adds loopback, so a failing row names the condition that broke.
void TestInterfaceSelection::usable_data()
{
    using F = QNetworkInterface;
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("usable");
    const int all = F::IsUp | F::IsRunning | F::CanMulticast;
    QTest::newRow("up, running, multicast") << all << true;
    QTest::newRow("also broadcast") << (all | F::CanBroadcast) << true;
    QTest::newRow("loopback") << (all | F::IsLoopBack) << false;
    QTest::newRow("down") << int(F::IsRunning | F::CanMulticast) << false;
    QTest::newRow("not running") << int(F::IsUp | F::CanMulticast) << false;
    QTest::newRow("no multicast") << int(F::IsUp | F::IsRunning) << false;
}

void TestInterfaceSelection::usable()
{
    QFETCH(int, flags);
    QFETCH(bool, usable);
    QCOMPARE(InterfaceSelection::isUsable(QNetworkInterface::InterfaceFlags(flags)), usable);
}

void TestInterfaceSelection::entryText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("twelve characters") << "10.77.12.100"
                                       << "eth0"
                                       << "10.77.12.100            eth0";
    QTest::newRow("longest address") << "255.255.255.255"
                                     << "Ethernet 2"
                                     << "255.255.255.255         Ethernet 2";
    QTest::newRow("short") << "1.2.3.4"
                           << "x"
                           << "1.2.3.4                 x";
}

void TestInterfaceSelection::entryText()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(InterfaceSelection::entryText(address, name), text);
    QCOMPARE(text.indexOf(name), 24);
    // The address must be readable from the entry again, even when the name itself holds a space,
    // as "Ethernet 2" does.
    QCOMPARE(InterfaceSelection::addressOf(text), address);
}

void TestInterfaceSelection::hostId_data()
{
    QTest::addColumn<QString>("hardwareAddress");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hostId");
    QTest::newRow("Ethernet") << "0A:1B:2C:3D:4E:5F"
                              << "10.0.0.1"
                              << "0A1B2C3D4E5F";
    // Adapters without one still get an id that replies must echo.
    QTest::newRow("none") << ""
                          << "10.77.7.1"
                          << "02000A4D0701";
    QTest::newRow("all zeros") << "00:00:00:00:00:00"
                               << "192.168.1.20"
                               << "0200C0A80114";
}

void TestInterfaceSelection::hostId()
{
    QFETCH(QString, hardwareAddress);
    QFETCH(QString, address);
    QFETCH(QString, hostId);
    QCOMPARE(InterfaceSelection::hostIdOf(hardwareAddress, QHostAddress(address)), hostId);
}

void TestInterfaceSelection::listsUsableAddressesOfTheLab()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    Widget widget;
    QStringList listed = entries(widget);
    // After the addresses, the entry that searches them all.
    QCOMPARE(listed.takeLast(), Widget::allInterfacesText());
    QStringList expected { InterfaceSelection::entryText("10.77.0.1", "tool0"),
                           InterfaceSelection::entryText("10.77.0.11", "tool0"),
                           InterfaceSelection::entryText("10.77.1.1", "tool1"),
                           InterfaceSelection::entryText("10.77.7.1", "vpn0") };
    QStringList sorted = listed;
    // Sorting a copy leaves the order of the interfaces open; the order within tool0 is checked on
    // the unsorted list.
    sorted.sort();
    QCOMPARE(sorted, expected);
    // Addresses of one interface stay in the order the system gives them.
    QVERIFY(listed.indexOf(expected.at(0)) < listed.indexOf(expected.at(1)));
    // The first entry is selected from the start.
    QCOMPARE(widget.localAddress(), InterfaceSelection::addressOf(listed.first()));
    QVERIFY(!widget.hostIdentifier().isEmpty());
    // The link without a hardware address carries an id made of its address.
    const auto usable = InterfaceSelection::usableEntries();
    const auto vpn = std::find_if(usable.cbegin(), usable.cend(),
                                  [](const auto &entry) { return entry.interfaceName == "vpn0"; });
    QVERIFY(vpn != usable.cend());
    QCOMPARE(vpn->hostId, QStringLiteral("02000A4D0701"));
}

void TestInterfaceSelection::selectionFollowsTheBox()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    Widget widget;
    auto *box = widget.findChild<QComboBox *>("networkInterfaceComboBox");
    // Brings ip's notation into the form of a host id: upper case, no colons.
    const QString tool0 = macOf("tool0").toUpper().remove(':');
    const QString tool1 = macOf("tool1").toUpper().remove(':');
    // Twelve digits prove that macOf found an address; two empty results could otherwise pass for
    // matching ids.
    QCOMPARE(tool0.size(), 12);
    QVERIFY(tool0 != tool1);

    // Two addresses share tool0 and therefore one host id, while tool1 has its own. Going from
    // tool0 to tool1 and back shows that address and id both follow each change.
    const QList<QPair<QString, QString>> choices { { "10.77.0.11", tool0 },
                                                   { "10.77.1.1", tool1 },
                                                   { "10.77.0.1", tool0 } };
    for (const auto &choice : choices) {
        // findText gives -1 for a text that is not in the box, which clears the selection, so the
        // comparisons below would fail.
        box->setCurrentIndex(box->findText(InterfaceSelection::entryText(
            choice.first, choice.first.startsWith("10.77.1.") ? "tool1" : "tool0")));
        QCOMPARE(widget.localAddress(), choice.first);
        QCOMPARE(widget.hostIdentifier(), choice.second);
        // The request that would be sent must carry the new id as well, not just the accessor.
        const QJsonObject request =
            QJsonDocument::fromJson(widget.buildRequest())["request"].toObject();
        QCOMPARE(request["hostid"].toString(), choice.second);
    }
}

QTEST_MAIN(TestInterfaceSelection)
#include "tst_interfaceselection.moc"
