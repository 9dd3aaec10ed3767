// SPDX-License-Identifier: MIT
#include "core/format/textformat.h"
#include "core/format/csvformat.h"
#include "core/list/deviceclassifier.h"
#include "core/output/deviceexport.h"
#include "core/list/devicewarnings.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/interfaceselection.h"
#include "core/list/devicelist.h"
#include "core/search/searchnotices.h"
#include "core/site/sitefile.h"
#include "lab/clirun.h"
#include "lab/datagrams.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "replyfactory.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

// The command line program in the lab's tool namespace, against the
// simulated fleet and against replies made here on the device side.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first, cleanupTestCase last and the other slots in the order
    // declared here. A slot ending in _data is no test: it fills the table, and its namesake runs
    // once for each row.
    void initTestCase();
    void cleanupTestCase();
    void formats_data();
    void formats();
    void allInterfacesKeepsLinksApart();
    void allInterfacesSearchesWhatOpens_data();
    void allInterfacesListsACardOnce_data();
    void allInterfacesListsACardOnce();
    void allInterfacesSearchesWhatOpens();
    void aCardWhoseFirstAddressIsTakenTellsItsListFull();
    void anEmptySearchIsExplainedWhereItCouldHear();
    void exitCodes_data();
    void exitCodes();
    void outputToTheShellsAppendedFile();
    void watchReportsComingChangingAndGoing();
    void watchEndsWhenItsReaderGoes();
    void watchWhoseReaderStallsEndsWhenAsked_data();
    void watchWhoseReaderStallsEndsWhenAsked();
    void warnings_data();
    void warnings();
    void siteFromVisitToVisit();
    void hostileTextReachesNoTerminal_data();
    void hostileTextReachesNoTerminal();

private:
    // An empty ns means the lab's tool namespace, so most tests pass QString() here or leave the
    // argument out.
    QStringList command(const QString &ns, const QStringList &arguments) const;
    CliRun run(const QStringList &arguments, const QString &ns = QString());
    QString hostId(const QString &address) const;
    // The fleet's devices as the tool lists them, in the order their MAC
    // addresses appear in output.
    QList<DEVICEINFO> expectedRecords(const QString &expectFile, const QByteArray &output) const;
    QByteArray reply(const QString &mac, const QString &address,
                     const QString &alias = "dev") const;

    // The lab is shared by all tests, and so is the folder below it. Files written there outlive a
    // test and a data row, so a name used twice must be overwritten or removed first.
    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_dir;
};

// From here on the test's own thread is in the tool namespace. The tests rely on it: a QUdpSocket
// bound here takes a port the program wants, and hostId() reads the interfaces the program will
// see.
void TestCli::initTestCase() { ENTER_LAB(m_lab); }

void TestCli::cleanupTestCase() { m_lab.reset(); }

QStringList TestCli::command(const QString &ns, const QStringList &arguments) const
{
    // The result is one flat list: the words that enter the namespace, the program's path, then
    // its arguments. Callers that start a QProcess themselves must therefore take the first entry
    // off as the program to run.
    return m_lab->execIn(ns.isEmpty() ? m_lab->toolNamespace() : ns)
        << QStringLiteral(CLI_BIN) << arguments;
}

CliRun TestCli::run(const QStringList &arguments, const QString &ns)
{
    return runToEnd(command(ns, arguments));
}

// Looks the address up among the interfaces this thread sees, so it works only after initTestCase.
// An address that no usable interface holds gives an empty id.
QString TestCli::hostId(const QString &address) const
{
    for (const auto &entry : InterfaceSelection::usableEntries()) {
        if (entry.address == address)
            return entry.hostId;
    }
    return QString();
}

// Rebuilds what the program should have listed from the fleet's own record of its devices, not
// from the output. The output decides only the order, so that whole files can be compared without
// knowing which reply arrived first.
QList<DEVICEINFO> TestCli::expectedRecords(const QString &expectFile,
                                           const QByteArray &output) const
{
    const QString id = hostId(NetnsLab::toolAddress);
    QList<DEVICEINFO> records;
    for (const QJsonObject &device : FleetProcess::expectedDevices(expectFile)) {
        DEVICEINFO record;
        // The device is wrapped with an ack as in a real reply and read by the same parser the
        // program uses, so the record's fields are filled as they would be from the network.
        DiscoveryProtocol::parseReply(
            QJsonDocument(QJsonObject { { "ack", ReplyFactory::ack(id) }, { "device", device } }),
            id, record);
        // The type label is worked out from the parsed chip and devtype, so this must come after
        // parseReply.
        record.typeName = DeviceClassifier::label(
            DeviceClassifier::classify(record.chip, record.devtype));
        records << record;
    }
    // The key is where a MAC first appears in output. One that does not appear has index -1 and
    // sorts to the front: the device stays in the list, and the caller's comparison fails on it
    // instead of passing it over.
    std::sort(records.begin(), records.end(), [&](const DEVICEINFO &a, const DEVICEINFO &b) {
        return output.indexOf(a.devmac.toUtf8()) < output.indexOf(b.devmac.toUtf8());
    });
    return records;
}

QByteArray TestCli::reply(const QString &mac, const QString &address, const QString &alias) const
{
    // The ack carries the host id of toolAddress, so these replies fit a search made from that
    // address. The address argument is only what the device claims; the real sender is whichever
    // socket the caller sends from.
    return ReplyFactory::datagram(
        hostId(NetnsLab::toolAddress),
        ReplyFactory::with(ReplyFactory::device(7, mac, address), "alias", alias));
}

void TestCli::formats_data()
{
    // The rows pick the branch of formats() by the format's name. Export appears twice, once
    // through standard output and once through -o, and both must give the same bytes.
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("table") << "table" << false;
    QTest::newRow("jsonl") << "jsonl" << false;
    QTest::newRow("csv") << "csv" << false;
    QTest::newRow("export") << "export" << false;
    QTest::newRow("export to a file") << "export" << true;
}

void TestCli::formats()
{
    QFETCH(QString, format);
    QFETCH(bool, toFile);
    const QString expectFile = m_dir.filePath(format + ".expect");
    FleetProcess fleet(*m_lab);
    QString error;
    // Besides its 12 proper devices the fleet sends repeated replies, replies for another host and
    // garbage. The list must still come to 12: repeats add no second line, and the other two kinds
    // add none at all.
    QVERIFY2(fleet.start({ "--count", "12", "--mix", "2,2,1", "--seed", "5", "--reply-to", "mixed",
                           "--bad", "repeat=2,wronghost=2,garbage=1", "--exit-after", "20000",
                           "--expect-file", expectFile },
                         &error),
             qPrintable(error));
    QStringList arguments { "-i", NetnsLab::toolAddress, "--duration", "1.5", "--format", format };
    const QString file = m_dir.filePath(format + ".out");
    if (toFile)
        arguments << "-o" << file;
    const CliRun result = run(arguments);
    QVERIFY(fleet.stop());
    QCOMPARE(result.exitCode, 0);
    QByteArray out = result.out;
    // With -o the list goes to the file alone, so standard output must be empty. From here on out
    // holds the file's content and both ways are checked alike.
    if (toFile) {
        QVERIFY(out.isEmpty());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        out = written.readAll();
    }

    const QList<DEVICEINFO> expected = expectedRecords(expectFile, out);
    // The sizes are settled before the contents. Checked against the fleet's summary and against
    // the fixed 12, an empty or short expect file cannot make the comparisons below pass with
    // nothing compared.
    QCOMPARE(expected.size(), fleet.summaryValue("valid_devices"));
    QCOMPARE(expected.size(), 12);
    // Export and CSV are compared byte for byte with what the core writers make of the expected
    // records, so separators, quoting and line ends count too.
    if (format == "export") {
        QCOMPARE(out, TextFormat::write(expected));
    } else if (format == "csv") {
        QCOMPARE(out, CsvFormat::text(expected));
    } else if (format == "jsonl") {
        const QList<QJsonObject> objects = jsonLines(out);
        QCOMPARE(objects.size(), expected.size());
        for (int i = 0; i < objects.size(); ++i) {
            QCOMPARE(objects.at(i).value("mac").toString(), expected.at(i).devmac);
            QCOMPARE(objects.at(i).value("ip").toString(), expected.at(i).devaddr);
            QCOMPARE(objects.at(i).value("type").toString(), expected.at(i).typeName);
            QCOMPARE(objects.at(i).value("httpport").toInt(), expected.at(i).httpport);
            // The interface is given as the address searched from, not as the card's name.
            QCOMPARE(objects.at(i).value("interface").toString(), QString(NetnsLab::toolAddress));
        }
    } else {
        // trimmed() drops the last line feed, which would otherwise split off an empty line. What
        // remains is the header and one line for each device, 13 for a fleet of 12.
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), expected.size() + 1);
        QVERIFY(lines.at(0).startsWith("ID "));
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY(lines.at(i + 1).contains(expected.at(i).devmac.toUtf8()));
            QVERIFY(lines.at(i + 1).contains(expected.at(i).typeName.toUtf8()));
        }
    }
}

// Two fleets on two links answer one search of all interfaces. Each device must be listed under
// the address of the link it is on, in JSON and in CSV alike.
void TestCli::allInterfacesKeepsLinksApart()
{
    FleetProcess first(*m_lab);
    FleetProcess second(*m_lab);
    const QString firstExpect = m_dir.filePath("first.expect");
    const QString secondExpect = m_dir.filePath("second.expect");
    QString error;
    QVERIFY2(first.start({ "--count", "3", "--seed", "11", "--reply-to", "mixed", "--expect-file",
                           firstExpect },
                         &error),
             qPrintable(error));
    QVERIFY2(second.start({ "--address", NetnsLab::otherDeviceAddress, "--count", "4", "--seed",
                            "12", "--reply-to", "mixed", "--expect-file", secondExpect },
                          &error),
             qPrintable(error));
    // Both searches run one after the other while both fleets still answer, so they see the same 3
    // + 4 devices.
    const CliRun jsonl = run({ "--all-interfaces", "--duration", "1.5", "--format", "jsonl" });
    const CliRun csv = run({ "--all-interfaces", "--duration", "1.5", "--format", "csv" });
    QVERIFY(first.stop());
    QVERIFY(second.stop());
    QCOMPARE(jsonl.exitCode, 0);
    QCOMPARE(csv.exitCode, 0);

    QHash<QString, QString> linkOf;
    for (const QJsonObject &device : FleetProcess::expectedDevices(firstExpect))
        linkOf.insert(device.value("devmac").toString(), NetnsLab::toolAddress);
    for (const QJsonObject &device : FleetProcess::expectedDevices(secondExpect))
        linkOf.insert(device.value("devmac").toString(), NetnsLab::otherToolAddress);
    // Seven keys also prove that the two seeds gave no MAC in common: a shared one would overwrite
    // its first entry and leave six, and the link expected for it would be ambiguous.
    QCOMPARE(linkOf.size(), 7);
    const QList<QJsonObject> objects = jsonLines(jsonl.out);
    // The count rules out a device listed on both links. A MAC that neither fleet has would look
    // up an empty string in linkOf and fail on the interface.
    QCOMPARE(objects.size(), 7);
    for (const QJsonObject &object : objects)
        QCOMPARE(object.value("interface").toString(),
                 linkOf.value(object.value("mac").toString()));

    const QList<QByteArray> lines = csv.out.split('\n');
    // The text is split at line feeds only, so the carriage return of the CRLF line end is still
    // there and shows that Interface is the last column.
    QVERIFY(lines.at(0).endsWith(",Interface\r"));
    // The comma before and the line end after tie the match to a whole last field, so an address
    // in another column is not counted: 3 lines for the first link, 4 for the second.
    QCOMPARE(csv.out.count(QByteArray(",") + NetnsLab::toolAddress + "\r\n"), 3);
    QCOMPARE(csv.out.count(QByteArray(",") + NetnsLab::otherToolAddress + "\r\n"), 4);
}

void TestCli::allInterfacesSearchesWhatOpens_data()
{
    // taken lists the addresses whose reply port the test holds before the program starts. Exit
    // code 4 stands for a search that ran on some addresses only; with none left it is 2, as for
    // other errors.
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<bool>("watch");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");
    // The %1 is filled in by each row with the address that row takes, so the warning must name
    // the address that failed and not merely say that one did.
    const QString notSearched = "warning: not searched: Cannot receive replies on %1:8003";
    QTest::newRow("one taken") << QStringList { NetnsLab::toolAddress } << false << 4
                               << QStringList {
                                      notSearched.arg(NetnsLab::toolAddress),
                                      "searching only on the addresses that opened, 1 of 2"
                                  };
    QTest::newRow("one taken, a watch")
        << QStringList { NetnsLab::otherToolAddress } << true << 4
        << QStringList { notSearched.arg(NetnsLab::otherToolAddress),
                         "the watch searched only on the addresses that opened, 1 of 2" };
    // Nothing searched: an error, as for one address.
    QTest::newRow("all taken") << QStringList { NetnsLab::toolAddress, NetnsLab::otherToolAddress }
                               << false << 2
                               << QStringList { "Cannot receive replies on 10.77.0.1:8003",
                                                "Cannot receive replies on 10.77.1.1:8003" };
}

void TestCli::allInterfacesSearchesWhatOpens()
{
    QFETCH(QStringList, taken);
    QFETCH(bool, watch);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    // Any local user can hold an address's reply port: a plain bound socket.
    std::vector<std::unique_ptr<QUdpSocket>> holders;
    // The sockets are held by pointer because a QUdpSocket can be neither copied nor moved into a
    // vector. They stay bound until the function returns, and so for the whole run of the program.
    for (const QString &address : std::as_const(taken)) {
        holders.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(holders.back()->bind(QHostAddress(address), DiscoveryProtocol::replyPort));
    }
    FleetProcess first(*m_lab);
    FleetProcess second(*m_lab);
    QString error;
    QVERIFY2(first.start({ "--count", "3", "--seed", "31" }, &error), qPrintable(error));
    QVERIFY2(
        second.start({ "--address", NetnsLab::otherDeviceAddress, "--count", "4", "--seed", "32" },
                     &error),
        qPrintable(error));
    const QString metrics = m_dir.filePath("partly.prom");
    // The rows share m_dir, so the file of an earlier row would still be there. Left in place, it
    // could satisfy the metrics checks even if this run wrote nothing.
    QFile::remove(metrics);
    QStringList arguments { "--all-interfaces", "--format", "jsonl", "--metrics-file", metrics };
    CliRun result;
    // A watch does not end by itself as a timed search does, so it cannot go through run(). It is
    // started here, given 2.5 s, which is more than two of its 1 s periods, and then interrupted.
    if (watch) {
        QStringList line = command(QString(),
                                   arguments << "--watch"
                                             << "1");
        QProcess cli;
        // QProcess::start takes the argument list by reference. It therefore sees line after
        // takeFirst() has removed the program, whichever of the two arguments is evaluated first.
        cli.start(line.takeFirst(), line);
        QVERIFY(cli.waitForStarted());
        // A watch that ended by itself has no process left to signal.
        if (!cli.waitForFinished(2500)) {
            ::kill(pid_t(cli.processId()), SIGINT);
            QVERIFY(cli.waitForFinished(5000));
        }
        // A watch killed by a signal or crashed has no exit code of its own. It becomes -1, which
        // no row expects, so it cannot pass for an ordinary end.
        result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        result.out = cli.readAllStandardOutput();
        result.err = cli.readAllStandardError();
    } else {
        result = run(arguments << "--duration"
                               << "1.5");
    }
    QVERIFY(first.stop());
    QVERIFY(second.stop());
    QCOMPARE(result.exitCode, exitCode);
    for (const QString &message : std::as_const(messages))
        QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
    // When both addresses were taken nothing was searched, so there is no list and no searched
    // address to check. The rows that go on have exactly one address in taken.
    if (exitCode == 2)
        return;
    // The address that opened lists its own link's devices, and only they.
    const QString searched = taken.contains(NetnsLab::toolAddress) ? NetnsLab::otherToolAddress
                                                                   : NetnsLab::toolAddress;
    const QList<QJsonObject> objects = jsonLines(result.out);
    // The first fleet's 3 devices are on toolAddress's link, the other's 4 on otherToolAddress's.
    // The count alone thus tells which link was heard.
    QCOMPARE(objects.size(), searched == NetnsLab::toolAddress ? 3 : 4);
    for (const QJsonObject &object : objects)
        QCOMPARE(object.value("interface").toString(), searched);
    // The address not searched fails its searches in the metrics, which an
    // alert watches.
    QFile file(metrics);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The text ends just before the sample's value. With "0\n" or "1\n" added it matches up to the
    // line's end: 0 for the address that was taken, 1 for the one searched.
    const QByteArray success = "talvorn_discovery_last_search_success{interface=\"%1\"} ";
    QVERIFY2(text.contains(QString::fromLatin1(success).arg(taken.constFirst()).toUtf8() + "0\n"),
             text.constData());
    QVERIFY2(text.contains(QString::fromLatin1(success).arg(searched).toUtf8() + "1\n"),
             text.constData());
}

void TestCli::aCardWhoseFirstAddressIsTakenTellsItsListFull()
{
    // tool0's first address is held by another user's socket; its second
    // fills the card's list, which is still the first address's to tell.
    const NetnsLab::ExtraAddresses extra(*m_lab, 10, 1);
    // Without the second address the card would have nothing left to search from, so a failure to
    // add it must end the test here.
    QVERIFY2(extra.error().isEmpty(), qPrintable(extra.error()));
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(NetnsLab::toolAddress), DiscoveryProtocol::replyPort));
    // The limit is read from the program's own default, so the fleet sizes and the expected count
    // follow if it changes.
    const int limit = DeviceList::defaultLimit;
    FleetProcess first(*m_lab);
    FleetProcess second(*m_lab);
    QString error;
    for (FleetProcess *fleet : { &first, &second }) {
        // Each fleet has half the limit and 1000 more, so the two offer about 2000 devices more
        // than the list takes. Different seeds keep them different devices; the same ones twice
        // would not add up to a full list.
        QVERIFY2(fleet->start({ "--count", QString::number(limit / 2 + 1000), "--seed",
                                fleet == &first ? "61" : "62", "--spread", "3000" },
                              &error),
                 qPrintable(error));
    }
    const CliRun result = run({ "--all-interfaces", "--duration", "5", "--format", "jsonl" });
    QVERIFY(first.stop());
    QVERIFY(second.stop());
    // The held address was not searched, hence 4, even though its card's list filled through the
    // other address.
    QCOMPARE(result.exitCode, 4);
    QCOMPARE(jsonLines(result.out).size(), limit);
    // The wording comes from SearchNotices, so only the form of the line is fixed here. It must
    // name toolAddress, the card's first address, although the replies came in through the second.
    QVERIFY2(result.err.contains(QStringLiteral("warning: on %1: %2")
                                     .arg(NetnsLab::toolAddress, SearchNotices::listFull(limit))
                                     .toUtf8()),
             result.err.right(2000).constData());
}

void TestCli::anEmptySearchIsExplainedWhereItCouldHear()
{
    // tool1 hears but cannot ask: not searched, yet its receiver ran, so
    // its empty search is explained as the window explains it, by the
    // request that could not leave; tool0 by what reached its port.
    QUdpSocket holder;
    // This holds the request port, not the reply port as in the other tests. The program can still
    // listen for replies on tool1 but cannot send from there. No fleet is started, so both cards
    // stay empty.
    QVERIFY(holder.bind(QHostAddress(NetnsLab::otherToolAddress), DiscoveryProtocol::requestPort));
    const CliRun result = run({ "--all-interfaces", "--duration", "0.5", "--format", "jsonl" });
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(result.err.contains("warning: not searched: Cannot send the discovery request from "
                                 "10.77.1.1:8002"),
             result.err.constData());
    QVERIFY2(result.err.contains("searching only on the addresses that opened, 1 of 2"),
             result.err.constData());
    QVERIFY2(result.err.contains("nothing at all reached port 8003 on 10.77.0.1 (tool0)"),
             result.err.constData());
    QVERIFY2(result.err.contains("No device was found: no request could be sent from 10.77.1.1"),
             result.err.constData());
    // With no devices, the lines on standard output are reports of empty searches, one for each
    // address. Comparing the list as it came also fixes their order: toolAddress first, and the
    // address that could not ask is still reported.
    QList<QString> interfaces;
    for (const QJsonObject &object : jsonLines(result.out)) {
        QCOMPARE(object.value("report").toString(), QStringLiteral("empty search"));
        interfaces << object.value("interface").toString();
    }
    QCOMPARE(interfaces, (QList<QString> { NetnsLab::toolAddress, NetnsLab::otherToolAddress }));
}

void TestCli::allInterfacesListsACardOnce_data()
{
    QTest::addColumn<QString>("route");
    // Every address of the card hears a group reply; a direct one goes to
    // the address whose request it answers, so each address hears its own.
    QTest::newRow("group replies") << "multicast";
    QTest::newRow("direct replies") << "unicast";
}

void TestCli::allInterfacesListsACardOnce()
{
    QFETCH(QString, route);
    // tool0 with 37 addresses, tool1 with its one; the fleet's devices
    // report addresses outside every subnet, so each draws warnings and a
    // hint, which are told once for the card.
    const NetnsLab::ExtraAddresses extra(*m_lab, 10, 36);
    QVERIFY2(extra.error().isEmpty(), qPrintable(extra.error()));
    FleetProcess fleet(*m_lab);
    QString error;
    const QString expectFile = m_dir.filePath("card.expect");
    QVERIFY2(fleet.start({ "--count", "3", "--seed", "41", "--reply-to", route, "--expect-file",
                           expectFile },
                         &error),
             qPrintable(error));
    const CliRun result = run({ "--all-interfaces", "--duration", "2", "--format", "jsonl" });
    QVERIFY(fleet.stop());
    QCOMPARE(result.exitCode, 0);
    QStringList macs;
    // Whichever of the 37 addresses a reply reached, the device must be listed under the card's
    // first one.
    for (const QJsonObject &object : jsonLines(result.out)) {
        macs << object.value("mac").toString();
        QCOMPARE(object.value("interface").toString(), NetnsLab::toolAddress);
    }
    QStringList expected;
    for (const QJsonObject &device : FleetProcess::expectedDevices(expectFile))
        expected << device.value("devmac").toString();
    // Both sides are sorted because replies arrive in no fixed order. They stay lists and not
    // sets, so a device listed once more for another address makes them differ.
    macs.sort();
    expected.sort();
    QCOMPARE(macs, expected);
    // Each cause is a line for the card, the hint one for its subnet, none
    // of them again for another address of it.
    const QList<QByteArray> lines = result.err.split('\n');
    // Counts lines that hold the text, not occurrences of it: a line naming all three devices
    // still counts as one.
    const auto count = [&](const QByteArray &text) {
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QByteArray &line) { return line.contains(text); });
    };
    QVERIFY2(count("outside the subnet") == 1, result.err.constData());
    QVERIFY2(count("came from 10.77.0.2, not from") == 1, result.err.constData());
    QVERIFY2(count("hint:") == 1, result.err.constData());
    // None of the added addresses may introduce a message of its own. The colon ends the address,
    // so one that is merely the start of a longer address does not match.
    for (const QString &address : extra.added())
        QVERIFY2(!result.err.contains(address.toUtf8() + ':'), result.err.constData());
}

void TestCli::exitCodes_data()
{
    // The situation is matched by its words in exitCodes(), so a new row must keep to them: a
    // leading "fleet" or "output " starts a fleet, and an ending "output not open" starts the
    // program without standard output.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList search { "-i", NetnsLab::toolAddress, "--duration", "1" };
    // These first rows set out the codes: 0 when devices were found, 1 when the search ran and
    // found none, 2 when it could not be done as asked.
    QTest::newRow("devices found") << "fleet" << search << 0 << "";
    QTest::newRow("none found") << "" << search << 1 << "no devices found";
    QTest::newRow("bad option") << "" << QStringList { "--format", "xml" } << 2
                                << "--format must be";
    QTest::newRow("unknown interface")
        << "" << QStringList { "-i", "10.9.9.9" } << 2 << "\"10.9.9.9\" is no usable address";
    QTest::newRow("reply port taken")
        << "port taken" << search << 2 << "Cannot receive replies on 10.77.0.1:8003";
    QTest::newRow("no usable interface")
        << "empty namespace" << search << 2 << "no usable network interface";
    // A list that cannot be written is an error, not a success.
    QTest::newRow("standard output full: list")
        << "output full" << search << 2 << "cannot write standard output: No space left";
    // Listing the interfaces makes no search, yet it must notice a failed write just as a search
    // does.
    QTest::newRow("standard output full: interfaces")
        << "output full" << QStringList { "--list-interfaces" } << 2
        << "cannot write standard output: No space left";
    // | true: told, not killed by SIGPIPE.
    QTest::newRow("standard output closed: list")
        << "output closed" << search << 2 << "cannot write standard output: Broken pipe";
    QTest::newRow("standard output closed: interfaces")
        << "output closed" << QStringList { "--list-interfaces" } << 2
        << "cannot write standard output: Broken pipe";
    // >&-: the first descriptor the program opens must not become its
    // standard output, taking the list in its place.
    QTest::newRow("standard output not open: list")
        << "output not open" << search << 2 << "cannot write standard output: Bad file descriptor";
    // "silent" starts no fleet, so the watch has no event to write and no write that could fail.
    // It must still report the missing standard output instead of running on.
    QTest::newRow("standard output not open: a watch with nothing to print")
        << "silent, output not open" << QStringList { "-i", NetnsLab::toolAddress, "--watch", "1" }
        << 2 << "cannot write standard output: Bad file descriptor";
    // Read, every read fails: an error, not an empty list to compare with.
    QTest::newRow("a list that cannot be read")
        << "" << QStringList { "-i", NetnsLab::toolAddress, "--compare", "/proc/self/mem" } << 2
        << "/proc/self/mem: Input/output error";
    // A name with a line break stays one line in every message that names
    // it; %dir% is a folder of the test's own, holding a link named so.
    QTest::newRow("a list that cannot be read, its name broken")
        << "line break"
        << QStringList { "-i", NetnsLab::toolAddress, "--compare", "%dir%/list\nforged" } << 2
        << "%dir%/list\\x0aforged: Input/output error\n";
    // The line break is in the folder's name here. The message must show it as \x0a and stay one
    // line; the line feed that ends the expected text checks that nothing follows.
    QTest::newRow("-o that cannot be written, its name broken")
        << "line break" << QStringList { "-i", NetnsLab::toolAddress,      "--duration", "0.2",
                                         "-o", "%dir%/no\nfolder/list.txt" }
        << 2 << "cannot write %dir%/no\\x0afolder/list.txt: its folder does not exist\n";
    // What the search's end would write, and cannot, is told before a request leaves.
    for (const char *option : { "--report", "--save-site" })
        QTest::addRow("%s onto a device, told before any request", option)
            << "fleet, unasked"
            << QStringList { "-i", NetnsLab::toolAddress, "--duration", "1", option, "/dev/null" }
            << 2 << "cannot write /dev/null: it is a device";
    // "fleet, unasked" runs a fleet that would answer and then checks that it received no request,
    // so the bad path must be found before the search and not when the list is written.
    QTest::newRow("-o into a missing folder, told before any request")
        << "fleet, unasked" << QStringList { "-i", NetnsLab::toolAddress, "--duration", "1",
                                             "-o", "/no/such/dir/x.csv" }
        << 2 << "cannot write /no/such/dir/x.csv: its folder does not exist";
    // -o a device is written to as it is, after the search.
    QTest::newRow("-o onto a device")
        << "fleet"
        << QStringList { "-i", NetnsLab::toolAddress, "--duration", "1", "-o", "/dev/null" } << 0
        << "";
}

void TestCli::exitCodes()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    FleetProcess fleet(*m_lab);
    QString error;
    // The "output " rows need devices so that there is a list whose writing can fail. "silent,
    // output not open" matches neither beginning and so gets no fleet.
    if (situation.startsWith("fleet") || situation.startsWith("output "))
        QVERIFY2(fleet.start({ "--count", "2" }, &error), qPrintable(error));
    // This thread is in the tool namespace: its socket holds the reply port there.
    QUdpSocket holder;
    // The socket is declared outside the condition so that it still holds the port while the
    // program runs.
    if (situation == "port taken")
        QVERIFY(holder.bind(QHostAddress(NetnsLab::toolAddress), DiscoveryProtocol::replyPort));
    QTemporaryDir dir;
    if (situation == "line break") {
        QVERIFY(dir.isValid());
        // arguments and message are this row's own copies, so the real folder can be put into
        // both. The folder is new for each run and cannot be known in the table.
        arguments.replaceInStrings("%dir%", dir.path());
        message.replace("%dir%", dir.path());
        // The link is followed by the program, so /proc/self means the program's own memory there.
        // A read from its start fails with an input/output error, after an open that succeeds.
        QCOMPARE(::symlink("/proc/self/mem",
                           QFile::encodeName(dir.filePath("list\nforged")).constData()),
                 0);
    }
    QString ns;
    // ns stays empty in all other situations, which command() takes as the tool namespace.
    if (situation == "empty namespace") {
        ns = m_lab->addEmptyNamespace(QStringLiteral("cliempty"), &error);
        QVERIFY2(!ns.isEmpty(), qPrintable(error));
    }
    // Writes to /dev/full fail with "No space left on device". The two rows without a standard
    // output go through the same helper as the closed pipe, with true as its last argument.
    const CliRun result = situation == "output full"
        ? runToEnd(command(ns, arguments), QStringLiteral("/dev/full"))
        : situation == "output closed"          ? runToClosedPipe(command(ns, arguments))
        : situation.endsWith("output not open") ? runToClosedPipe(command(ns, arguments), true)
                                                : run(arguments, ns);
    QCOMPARE(result.exitCode, exitCode);
    // The fleet is stopped before its requests are counted, so the count is final.
    if (situation == "fleet, unasked") {
        QVERIFY(fleet.stop());
        QCOMPARE(fleet.requests.size(), 0);
    }
    // Rows without a message expect success. Other text on standard error may appear there, as
    // long as the word error is not in it.
    if (message.isEmpty())
        QVERIFY2(result.err.isEmpty() || !result.err.contains("error"), result.err.constData());
    else
        QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
}

void TestCli::outputToTheShellsAppendedFile()
{
    // -o /dev/stdout >> survey.log: the log is appended to, never replaced.
    const QString log = m_dir.filePath("survey.log");
    {
        // The inner block closes the file, so its line is on disk before the shell opens it for
        // appending.
        QFile earlier(log);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier survey\n");
    }
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(log).constData(), &before), 0);
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "2" }, &error), qPrintable(error));
    // The second "sh" becomes $0 and the log's path $1. After shift, "$@" is the program and its
    // arguments, so no path has to be quoted into the script. exec replaces the shell, so the exit
    // code is the program's own.
    const CliRun result = runToEnd(m_lab->execIn(m_lab->toolNamespace())
                                   << "sh"
                                   << "-c"
                                   << "log=$1; shift; exec \"$@\" >> \"$log\""
                                   << "sh" << log << CLI_BIN << "-i" << NetnsLab::toolAddress
                                   << "--duration"
                                   << "1"
                                   << "--format"
                                   << "csv"
                                   << "-o"
                                   << "/dev/stdout");
    QVERIFY(fleet.stop());
    QCOMPARE(result.exitCode, 0);
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The CSV header must follow the earlier line directly: one byte less would mean a truncated
    // log, anything in between a stray write.
    QVERIFY2(text.startsWith("an earlier survey\nID,Type,Name,"), text.constData());
    // CRLF ends only the program's lines, the header and two devices. The earlier line ends in a
    // bare line feed and is not counted.
    QCOMPARE(text.count("\r\n"), 3);
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(log).constData(), &after), 0);
    // The same inode shows that the log was written in place. A new file renamed over it could
    // hold the right text and still have left the shell's descriptor on the old one.
    QCOMPARE(after.st_ino, before.st_ino);
}

void TestCli::watchReportsComingChangingAndGoing()
{
    // Devices made here answer every search until told otherwise; the
    // fleet's come with it and go when it stops. Each search lasts the whole
    // period, so the next is due just as the last one ends.
    const int fd = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(fd >= 0);
    QStringList line = command(
        QString(),
        { "-i", NetnsLab::toolAddress, "--watch", "1", "--gone-after", "2", "--format", "jsonl" });
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());
    QByteArray out;
    // These are the devices the test plays itself. until() refers to this list and does not copy
    // it, so assigning to answering later changes what the devices say from then on.
    QList<QByteArray> answering { reply("AA:BB:CC:00:00:01", "10.77.0.2", "first"),
                                  reply("AA:BB:CC:00:00:02", "10.77.0.2", "second") };
    // Sends the answering replies until output holds `text` or 8 s passed.
    const auto until = [&](const QByteArray &text) {
        QElapsedTimer waited;
        waited.start();
        // Output is checked before anything is sent, so text that was already printed returns at
        // once. Otherwise the replies go out again about every 100 ms, often enough for each 1 s
        // search to hear them.
        while (!out.contains(text) && waited.elapsed() < 8000) {
            for (const QByteArray &datagram : std::as_const(answering))
                sendTo(fd, datagram, NetnsLab::toolAddress, DiscoveryProtocol::replyPort);
            cli.waitForReadyRead(100);
            out += cli.readAllStandardOutput();
        }
        return out.contains(text);
    };
    // The second device must have been reported before it falls silent below, or it could never be
    // reported as gone.
    QVERIFY2(until("\"name\":\"second\""), out.constData());

    FleetProcess fleet(*m_lab);
    QString error;
    const QString expectFile = m_dir.filePath("watch.expect");
    QVERIFY2(fleet.start({ "--count", "2", "--seed", "21", "--expect-file", expectFile }, &error),
             qPrintable(error));
    // From here the first device answers under a new name and the second not at all: one must come
    // out as changed, the other as gone after two searches without it.
    answering = { reply("AA:BB:CC:00:00:01", "10.77.0.2", "renamed") };
    QVERIFY2(until("\"event\":\"changed\""), out.constData());
    QVERIFY(fleet.stop());
    const QList<QJsonObject> fleetDevices = FleetProcess::expectedDevices(expectFile);
    QCOMPARE(fleetDevices.size(), 2);
    // Waits until an event naming the fleet's second device has been printed. If it came while the
    // fleet was still running it is already in out, and the call returns without sending.
    QVERIFY2(until(fleetDevices.at(1).value("devmac").toString().toUtf8() + "\",\"name"),
             out.constData());
    // Two searches without the fleet's devices and the second device: all gone.
    QElapsedTimer waited;
    waited.start();
    // Three are to go, the fleet's two and the second device. until() is called for a text that
    // does not come, which keeps the first device answering for the full 8 s, so it must not be
    // among those gone.
    while (out.count("\"event\":\"gone\"") < 3 && waited.elapsed() < 8000) {
        until("never printed");
    }

    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(5000));
    // What the watch printed between the last read and its end is still in the pipe and belongs to
    // the events counted below.
    out += cli.readAllStandardOutput();
    const QByteArray err = cli.readAllStandardError();
    ::close(fd);
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // A watch interrupted by the user has ended as intended and returns 0, unlike one whose output
    // could not be written.
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(err.contains("watch ended after"), err.constData());

    // Each event becomes "event MAC first-changed-field". Events without a changed list end in a
    // space, so "gone AA:BB:CC:00:00:02 " needs that space to match.
    QStringList events;
    for (const QJsonObject &event : jsonLines(out))
        events << event.value("event").toString() + ' ' + event.value("mac").toString() + ' '
                + event.value("changed").toArray().toVariantList().value(0).toString();
    const QString firstFleet = fleetDevices.at(0).value("devmac").toString();
    const QString secondFleet = fleetDevices.at(1).value("devmac").toString();
    QCOMPARE(events.count("new AA:BB:CC:00:00:01 "), 1);
    QCOMPARE(events.count("new AA:BB:CC:00:00:02 "), 1);
    QCOMPARE(events.count("changed AA:BB:CC:00:00:01 name"), 1);
    QCOMPARE(events.count("gone AA:BB:CC:00:00:02 "), 1);
    QCOMPARE(events.count("new " + firstFleet + ' '), 1);
    QCOMPARE(events.count("gone " + firstFleet + ' '), 1);
    QCOMPARE(events.count("new " + secondFleet + ' '), 1);
    QCOMPARE(events.count("gone " + secondFleet + ' '), 1);
    // The eight are four new, one changed and three gone. With each counted once above, the total
    // leaves no room for a repeated or unexpected event.
    QCOMPARE(events.size(), 8);
    QVERIFY(events.indexOf("changed AA:BB:CC:00:00:01 name")
            > events.indexOf("new AA:BB:CC:00:00:01 "));
    QVERIFY(events.indexOf("gone " + firstFleet + ' ') > events.indexOf("new " + firstFleet + ' '));
}

void TestCli::watchEndsWhenItsReaderGoes()
{
    // | head -n 1: the first event is read, then nothing is new for as long
    // as the device keeps answering, so no write would ever fail.
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "1" }, &error), qPrintable(error));
    // The -1 stays unless the helper sees the watch end, which the check below tells apart from a
    // slow end.
    qint64 reactionMs = -1;
    const CliRun result = runUntilFirstLineRead(
        command(QString(), { "-i", NetnsLab::toolAddress, "--watch", "1", "--format", "jsonl" }),
        &reactionMs);
    QVERIFY(fleet.stop());
    QVERIFY2(result.out.contains("\"event\":\"new\""), result.out.constData());
    QVERIFY2(reactionMs >= 0, "the watch searched on after its reader had gone");
    // Losing the reader is a failed output and gives 2, not the 0 of a watch that was asked to
    // stop.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains("cannot write standard output: Broken pipe"),
             result.err.constData());
    // Noticed at the next period's start: within one period and a margin.
    QVERIFY2(reactionMs < 1800, qPrintable(QString::number(reactionMs)));
}

void TestCli::watchWhoseReaderStallsEndsWhenAsked_data()
{
    // With errorsToo set, standard error is not read either, so a program that waited to write its
    // last message there would hang as well.
    QTest::addColumn<bool>("errorsToo");
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, output stalled") << false << int(SIGTERM);
    QTest::newRow("Ctrl+C, output stalled") << false << int(SIGINT);
    QTest::newRow("SIGTERM, output and errors stalled") << true << int(SIGTERM);
}

void TestCli::watchWhoseReaderStallsEndsWhenAsked()
{
    QFETCH(bool, errorsToo);
    QFETCH(int, signal);
    // More events than a pipe holds: the watch waits for a reader that
    // stays but never reads, and must still end when it is asked to.
    FleetProcess fleet(*m_lab);
    QString error;
    // 2000 devices each give an event in the first search, which is more text than the pipe takes
    // when nobody reads it.
    QVERIFY2(fleet.start({ "--count", "2000", "--seed", "51" }, &error), qPrintable(error));
    qint64 reactionMs = -1;
    const CliRun result = runToStalledPipe(
        command(QString(), { "-i", NetnsLab::toolAddress, "--watch", "1", "--format", "jsonl" }),
        errorsToo, 2500, signal, &reactionMs);
    QVERIFY(fleet.stop());
    QVERIFY2(reactionMs >= 0, "the watch did not end while its output was stalled");
    QVERIFY2(reactionMs < 1500, qPrintable(QString::number(reactionMs)));
    // What it had to print was not all printed.
    QCOMPARE(result.exitCode, 2);
    // The text is the system's for a write broken off by a signal. It can be checked only when
    // standard error was read.
    if (!errorsToo)
        QVERIFY2(result.err.contains("cannot write standard output: Interrupted system call"),
                 result.err.constData());
}

void TestCli::warnings_data()
{
    // Replies sent from the lab's device address, 10.77.0.2, as MAC/address;
    // the warnings of each device in its JSON, and the warning lines of
    // standard error: a cause that several devices share told once for them.
    QTest::addColumn<QStringList>("devices");
    // expected is one flat list over all devices in the order they are listed, while lines holds
    // what standard error tells after grouping. The two differ as soon as devices share a cause.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << QStringList { "AA:01/10.77.0.2" } << QStringList() << QStringList();
    const QString differs = QStringLiteral(
        "reports address \"10.77.0.9\" but its reply came from 10.77.0.2");
    QTest::newRow("sender differs")
        << QStringList { "AA:01/10.77.0.9" } << QStringList { differs }
        << QStringList { "warning: device AA:01 (10.77.0.9) on 10.77.0.1: " + differs };
    // An address outside the subnet draws two warnings, and their order here is the order they
    // must come in.
    const QStringList outside {
        "reports address \"10.78.0.2\" but its reply came from 10.77.0.2",
        "address 10.78.0.2 is outside the subnet 10.77.0.0/24 of interface 10.77.0.1"
    };
    QTest::newRow("outside the subnet")
        << QStringList { "AA:01/10.78.0.2" } << outside
        << QStringList { "warning: device AA:01 (10.78.0.2) on 10.77.0.1: " + outside.at(0),
                         "warning: device AA:01 (10.78.0.2) on 10.77.0.1: " + outside.at(1) };
    // Three devices with two warnings each give six entries in JSON, yet only two lines on
    // standard error, one for each cause, naming all three devices.
    QStringList relayed;
    for (int i = 1; i <= 3; ++i)
        relayed << QStringLiteral(
                       "reports address \"10.78.0.%1\" but its reply came from 10.77.0.2")
                       .arg(i)
                << QStringLiteral(
                       "address 10.78.0.%1 is outside the subnet 10.77.0.0/24 of interface "
                       "10.77.0.1")
                       .arg(i);
    QTest::newRow("three devices behind one relay")
        << QStringList { "AA:01/10.78.0.1", "AA:02/10.78.0.2", "AA:03/10.78.0.3" } << relayed
        << QStringList { "warning: on 10.77.0.1: the replies of 3 devices came from 10.77.0.2, not "
                         "from the addresses they report: AA:01 (10.78.0.1), AA:02 (10.78.0.2) and "
                         "AA:03 (10.78.0.3)",
                         "warning: on 10.77.0.1: 3 devices have addresses outside the subnet "
                         "10.77.0.0/24 of interface 10.77.0.1: AA:01 (10.78.0.1), AA:02 "
                         "(10.78.0.2) and AA:03 (10.78.0.3)" };
    const QString shared = QStringLiteral(
        "address 10.77.0.2 is reported by 2 devices: AA:01 and AA:02");
    // Both devices carry the conflict in their JSON, so it is expected twice there but told once
    // on standard error. The address is also the true sender's, so no other warning joins in.
    QTest::newRow("one address, two MACs")
        << QStringList { "AA:01/10.77.0.2", "AA:02/10.77.0.2" } << QStringList { shared, shared }
        << QStringList { "warning: on 10.77.0.1: " + shared };
}

void TestCli::warnings()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, lines);
    const int fd = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(fd >= 0);
    QStringList line = command(
        QString(), { "-i", NetnsLab::toolAddress, "--duration", "1", "--format", "jsonl" });
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());
    // The test cannot see when the program's port opens, and a reply sent before that is lost. So
    // the replies are sent again every 150 ms until the program ends, and the first comes after
    // one such wait.
    while (!cli.waitForFinished(150)) {
        for (const QString &device : devices) {
            const QStringList parts = device.split('/');
            sendTo(fd, reply(parts.at(0), parts.at(1)), NetnsLab::toolAddress,
                   DiscoveryProtocol::replyPort);
        }
    }
    ::close(fd);
    QCOMPARE(cli.exitCode(), 0);
    const QList<QJsonObject> objects = jsonLines(cli.readAllStandardOutput());
    const QByteArray err = cli.readAllStandardError();
    // The same replies were sent many times over; each device must still be listed once.
    QCOMPARE(objects.size(), devices.size());
    QStringList warned;
    for (const QJsonObject &object : objects) {
        for (const QVariant &warning : object.value("warnings").toArray().toVariantList())
            warned << warning.toString();
    }
    // The comparison keeps the order, both of the devices and of the warnings within each device.
    QCOMPARE(warned, expected);
    QStringList told;
    for (const QByteArray &errLine : err.split('\n')) {
        // Warning lines begin with a prefix and a colon. Skipping the two characters of ": " keeps
        // the text from "warning: " on, which is how the table writes it. Lines without a warning,
        // such as hints, are left out.
        const int at = errLine.indexOf(": warning: ");
        if (at >= 0)
            told << QString::fromUtf8(errLine.mid(at + 2));
    }
    QCOMPARE(told, lines);
}

void TestCli::siteFromVisitToVisit()
{
    const QString sitePath = m_dir.filePath("visit.site.json");
    const QString nextPath = m_dir.filePath("next.site.json");
    const QString reportPath = m_dir.filePath("visit.html");
    const QStringList search { "-i", NetnsLab::toolAddress, "--duration", "1" };
    QString error;
    {
        // The first visit's fleet is confined to this block, so it is gone before the second one
        // is started at the same address.
        FleetProcess fleet(*m_lab);
        QVERIFY2(fleet.start({ "--count", "6", "--mix", "0,1,0", "--seed", "9" }, &error),
                 qPrintable(error));
        const CliRun saved = run(search + QStringList { "--save-site", sitePath });
        QVERIFY(fleet.stop());
        QCOMPARE(saved.exitCode, 0);
    }
    SiteFile::Site site;
    QVERIFY2(SiteFile::read(sitePath, &site, &error), qPrintable(error));
    QCOMPARE(site.expected.size(), 6);
    // The operator names the site, places a device with a note meant to be
    // obeyed, and sets the receivers' firmware none of them runs yet.
    site.details.name = QStringLiteral("Aurora <script>alert(1)</script>");
    const DEVICEINFO placed = site.expected.at(0).device;
    QVERIFY(site.setPlace(placed, { "Ballroom", "A3", "\x1b[2J<b>loose</b>" }));
    // No device of the fleet runs V9.9.9, so the next visit must mention the site's target. That
    // is checked on its standard error below.
    site.targets.insert(QStringLiteral("TVX100R(RX)"), QStringLiteral("V9.9.9"));
    FileError writeError;
    QVERIFY2(SiteFile::write(sitePath, site, &writeError), qPrintable(writeError.reason));

    // The next visit: one device gone, one with newer firmware, one new.
    FleetProcess fleet(*m_lab);
    // The same seed gives the same six devices again, and --change then alters them: one removed,
    // one with other firmware, one added. The visit thus hears 6 - 1 + 1 = 6.
    QVERIFY2(fleet.start({ "--count", "6", "--mix", "0,1,0", "--seed", "9", "--change",
                           "remove=1,firmware=1,add=1" },
                         &error),
             qPrintable(error));
    const CliRun visit = run(search
                             + QStringList { "--site", sitePath, "--format", "jsonl", "--report",
                                             reportPath, "--save-site", nextPath });
    // A second search against the same site, only to see the CSV. It saves nothing, so it does not
    // disturb what the first one wrote to nextPath.
    const CliRun table = run(search + QStringList { "--site", sitePath, "--format", "csv" });
    QVERIFY(fleet.stop());
    // 3 is the code for a search that worked but whose devices differ from the list it was
    // compared with.
    QCOMPARE(visit.exitCode, 3);
    QVERIFY2(visit.err.contains("the site's target"), visit.err.constData());
    QVERIFY2(visit.err.contains("since visit.site.json"), visit.err.constData());

    QMap<QString, int> statuses;
    const QString mac = placed.devmac;
    bool placedSeen = false;
    for (const QJsonObject &line : jsonLines(visit.out)) {
        // A status not seen before starts at 0 in the map, so the increment counts it from the
        // first line on.
        ++statuses[line.value("status").toString()];
        if (line.value("mac").toString() != mac)
            continue;
        placedSeen = true;
        QCOMPARE(line.value("location").toString(), QStringLiteral("Ballroom, A3"));
        QCOMPARE(line.value("note").toString(), QStringLiteral("\x1b[2J<b>loose</b>"));
    }
    // Without this the test would also pass if the placed device had no line at all, since the
    // checks in the loop would then be skipped.
    QVERIFY(placedSeen);
    QCOMPARE(statuses.value("missing"), 1);
    QCOMPARE(statuses.value("new"), 1);
    QCOMPARE(statuses.value("changed"), 1);
    // The note read back from the JSON holds the escape character, but the output itself must
    // carry it only in escaped form.
    QVERIFY(!visit.out.contains('\x1b'));
    QVERIFY2(table.out.startsWith("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,"
                                  "Location,Note,Status,Previous\r\n"),
             table.out.left(200).constData());
    // The place is written as one field, and the comma between room and position forces the quotes
    // around it.
    QVERIFY(table.out.contains(mac.toUtf8() + ",") && table.out.contains(",\"Ballroom, A3\","));

    // The report: the site's name as text, the note shown, not obeyed.
    QFile report(reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray html = report.readAll();
    // Markup from the site's name and the note must come out as entities. The note's escape
    // character is shown as the visible text \x1b, since an entity would not make it readable.
    QVERIFY(html.contains("Aurora &lt;script&gt;alert(1)&lt;/script&gt;"));
    QVERIFY(html.contains("\\x1b[2J&lt;b&gt;loose&lt;/b&gt;"));
    QVERIFY(!html.contains("<script") && !html.contains("<b>"));
    QVERIFY(html.contains(NetnsLab::toolAddress));

    // Saved again: this visit's devices, the site's own record kept.
    SiteFile::Site next;
    QVERIFY2(SiteFile::read(nextPath, &next, &error), qPrintable(error));
    // Six, not seven: the device that is gone is dropped from the saved list and the new one takes
    // its place.
    QCOMPARE(next.expected.size(), 6);
    QCOMPARE(next.details, site.details);
    QCOMPARE(next.places, site.places);
    QCOMPARE(next.targets, site.targets);
}

void TestCli::hostileTextReachesNoTerminal_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("table") << "table";
    QTest::newRow("jsonl") << "jsonl";
}

// Two devices with a name and an address that would set the title, clear
// the screen, forge a line and turn the text around: on standard output, in
// the warnings and in the conflict on standard error they are shown, never
// obeyed.
void TestCli::hostileTextReachesNoTerminal()
{
    QFETCH(QString, format);
    // Every character the check below forbids has a part here: escape sequences, BEL, carriage
    // return, line feed, tab, DEL, the C1 control 0x9b and the right-to-left override 0x202e.
    const QString name = QStringLiteral("\x1b]0;owned\x07\x1b[2J\r\nforged\t") + QChar(0x9b)
        + QChar(0x202e) + QStringLiteral("\x7f");
    const QString address = QStringLiteral("10.77.0.9\x1b[2J");
    const int fd = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(fd >= 0);
    QStringList line = command(
        QString(), { "-i", NetnsLab::toolAddress, "--duration", "1", "--format", format });
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());
    while (!cli.waitForFinished(150)) {
        // Both devices report the same address, which is also not the sender's. This brings up the
        // two warnings that print the hostile address on standard error.
        for (const char *mac : { "AA:01", "AA:02" })
            sendTo(fd, reply(mac, address, name), NetnsLab::toolAddress,
                   DiscoveryProtocol::replyPort);
    }
    ::close(fd);
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray out = cli.readAllStandardOutput();
    const QByteArray err = cli.readAllStandardError();
    // Only line feeds end lines; no other control, DEL, C1 or override is left.
    for (const QByteArray &stream : { out, err }) {
        // The bytes are decoded first, because 0x9b and 0x202e are several bytes each in UTF-8 and
        // would not be recognised one byte at a time. Tabs and carriage returns fail too; only the
        // line feed is allowed below the space.
        for (const QChar c : QString::fromUtf8(stream.constData(), stream.size())) {
            const bool shown = c == QLatin1Char('\n')
                || (c >= QLatin1Char(' ') && c.unicode() != 0x7f && c.unicode() != 0x9b
                    && c.unicode() != 0x202e);
            QVERIFY2(shown, qPrintable("U+" + QString::number(c.unicode(), 16)));
        }
    }
    // The expected text runs on to the line feed, so the escaped address neither broke the line
    // nor cut it short.
    QVERIFY2(
        err.contains("warning: on 10.77.0.1: the replies of 2 devices came from 10.77.0.2, not "
                     "from the addresses they report: AA:01 (10.77.0.9\\x1b[2J) and AA:02 "
                     "(10.77.0.9\\x1b[2J)\n"),
        err.constData());
    QVERIFY2(err.contains("warning: on 10.77.0.1: address 10.77.0.9\\x1b[2J is reported by 2 "),
             err.constData());
    if (format == "table") {
        // The header and two devices give three line feeds. If the name's own were passed through,
        // each device would add one more and the count would be 5.
        QCOMPARE(out.count('\n'), 3);
        QVERIFY2(out.contains("\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0aforged\\x09\\x9b"
                              "\\u202e\\x7f"),
                 out.constData());
    } else {
        // JSON must lose nothing: the output holds only escapes, but parsing it gives back the
        // very name and address that were sent.
        const QList<QJsonObject> objects = jsonLines(out);
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.at(0).value("name").toString(), name);
        QCOMPARE(objects.at(0).value("ip").toString(), address);
    }
}

// The include after this line is needed because the Q_OBJECT class is declared in this source file
// and not in a header, so moc's output has to be compiled together with it.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
