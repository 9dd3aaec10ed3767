// SPDX-License-Identifier: MIT
#include "hostiletext.h"
#include "application.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/platform/interfacememory.h"
#include "core/output/outsidetext.h"
#include "core/platform/firewallprobe.h"
#include "lab/clirun.h"
#include "lab/datagrams.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "modalcatcher.h"
#include "pdftext.h"
#include "lab/netnslab.h"
#include "replyfactory.h"
#include "widget.h"
#include "devicetablemodel.h"
#include "dialoganswer.h"
#include "core/list/devicecolumns.h"
#include "core/list/firmwaresummary.h"
#include "core/site/sitefile.h"
#include "tablecells.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// The site as first surveyed, and as found on the next visit.
const QStringList siteA { "--count", "6", "--seed", "5" };
// The same seed keeps the devices of siteA, then one is added, one removed and one given another
// firmware. That leaves 6 - 1 + 1 = 6 devices to find: four unchanged, one changed and one new,
// with the removed one known from the saved list alone.
const QStringList siteB { "--count", "6", "--seed", "5", "--change", "add=1,remove=1,firmware=1" };

// Put by foreignReply() into its replies as the host id they answer. Tests look for this text in
// the tool's messages, where it is written out again, so the two must change together.
const QString otherHostId = QStringLiteral("665544332211");

// Whether text holds what a terminal would obey, other than line feeds.
bool hasControl(const QByteArray &text)
{
    // Decoding first makes the check work on characters rather than bytes: U+202E arrives as the
    // three bytes e2 80 ae, and none of them on its own would be recognised as that character.
    for (const QChar c : QString::fromUtf8(text)) {
        if (c != '\n' && OutsideText::isControl(c))
            return true;
    }
    return false;
}

} // namespace

// A site surveyed twice in the lab: the list saved on the first visit
// compared with the second, in the window and on the command line; and
// searches that find nothing, with the reason they tell.
class TestFleetSurvey : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the tests and cleanupTestCase() after them, and runs the
    // tests between in the order declared here. A slot ending in _data is not a test itself: it
    // fills the table of rows for the test of the same name.
    void initTestCase();
    void cleanupTestCase();
    void commandLineComparesWithTheSavedList();
    void commandLineRefusesAMalformedList_data();
    void commandLineReadsBackASearchThatFoundNothing();
    void commandLineRefusesAMalformedList();
    void windowComparesWithTheSavedList();
    void windowKeepsASiteFromOneVisitToTheNext();
    void emptySearchBehindAFirewall();
    void firewallLayoutsInTheToolNamespace_data();
    void firewallLayoutsInTheToolNamespace();
    void emptySearchHearingAnotherComputersReplies();
    void emptySearchQuotesForeignHostIdsAsText_data();
    void emptySearchQuotesForeignHostIdsAsText();
    void windowStartsWhereItLastSearched();

private:
    // The whole command line as one list, program first. Callers that start it themselves take the
    // first entry off as the program.
    QStringList cliCommand(const QStringList &arguments) const;
    CliRun runCli(const QStringList &arguments);
    // A window search of the whole cycle, with foreign replies (foreign, or
    // else foreignReply()'s) sent meanwhile from the device side when
    // foreignFd is a socket.
    bool search(Widget &widget, int foreignFd = -1, const QByteArray &foreign = QByteArray());
    // Runs nft in the tool's namespace. The result is true just when it ended normally within ten
    // seconds with exit code 0.
    bool nft(const QStringList &arguments);
    // Loads a saved layout into the tool's namespace as its maker would:
    // LAYOUT.iptables through iptables-nft-restore, LAYOUT.nft through nft.
    bool loadFirewall(const QString &file);
    // A well-formed reply that answers otherHostId instead of this computer's request. The number
    // i tells one made-up device from the next.
    QByteArray foreignReply(int i) const;

    // One lab shared by all the tests, so whatever a test changes in its namespaces, such as
    // firewall rules, is still there for the next one.
    std::unique_ptr<NetnsLab> m_lab;
    // Lives as long as the test object, so files from one test remain during the others. A name
    // used twice, such as title.csv, is overwritten.
    QTemporaryDir m_dir;
};

void TestFleetSurvey::initTestCase()
{
    setUpApplication();
    // Fills m_lab, which the tests and helpers use without testing it for null.
    ENTER_LAB(m_lab);
}

void TestFleetSurvey::cleanupTestCase() { m_lab.reset(); }

QStringList TestFleetSurvey::cliCommand(const QStringList &arguments) const
{
    // The list execIn() returns comes first, so the command reads: what enters the namespace, then
    // the program CLI_BIN, then its own arguments.
    return m_lab->execIn(m_lab->toolNamespace()) << QStringLiteral(CLI_BIN) << arguments;
}

CliRun TestFleetSurvey::runCli(const QStringList &arguments)
{
    // Returns when the command has ended, with its exit code and both outputs. A test that has to
    // send datagrams during the run therefore starts its own QProcess instead.
    return runToEnd(cliCommand(arguments));
}

bool TestFleetSurvey::search(Widget &widget, int foreignFd, const QByteArray &foreign)
{
    // The button doubles as the sign of a running search: it is disabled while one runs and
    // enabled again at the end. This relies on the click having disabled it by the time
    // mouseClick() returns, or the loop below would end at once.
    auto *button = widget.findChild<QPushButton *>("searchBtn");
    QTest::mouseClick(button, Qt::LeftButton);
    QElapsedTimer waited;
    waited.start();
    int sent = 0;
    while (!button->isEnabled() && waited.elapsed() < 15000) {
        // Without a fixed reply, each round sends the next numbered one, so the window hears a new
        // device about every 100 ms. A given reply is repeated unchanged and the counter stays at
        // 0.
        if (foreignFd >= 0)
            sendTo(foreignFd, foreign.isEmpty() ? foreignReply(sent++) : foreign,
                   NetnsLab::toolAddress, DiscoveryProtocol::replyPort);
        // Runs the event loop while waiting. A plain sleep would stop the window's timers and
        // sockets, and the search would not advance.
        QTest::qWait(100);
    }
    // False means the search was still running when the 15 seconds were over.
    return button->isEnabled();
}

bool TestFleetSurvey::nft(const QStringList &arguments)
{
    QStringList line = m_lab->execIn(m_lab->toolNamespace()) << QStringLiteral("nft") << arguments;
    QProcess process;
    // takeFirst() shortens the very list passed as the second argument. start() takes that list by
    // reference, so it sees the arguments without the program, whichever of the two is evaluated
    // first.
    process.start(line.takeFirst(), line);
    // waitForFinished() is also false when the program could not be started. The exit status is
    // tested besides the code, because the code means nothing after a crash.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool TestFleetSurvey::loadFirewall(const QString &file)
{
    const QString path = QStringLiteral(NFTABLES_DATA "/") + file;
    // The suffix alone picks the loader, so a layout saved from iptables must be named .iptables;
    // any other name is given to nft -f.
    const bool iptables = file.endsWith(QLatin1String(".iptables"));
    QStringList line = m_lab->execIn(m_lab->toolNamespace())
        << (iptables ? QStringList { QStringLiteral("iptables-nft-restore"), path }
                     : QStringList { QStringLiteral("nft"), QStringLiteral("-f"), path });
    QProcess process;
    process.start(line.takeFirst(), line);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QByteArray TestFleetSurvey::foreignReply(int i) const
{
    // The last part of the MAC is i modulo 100 in two decimal digits: 7 gives AA:CC:00:00:00:07,
    // and 107 gives the same again. The IP address is the same for every i, so many replies still
    // count as one sender.
    return ReplyFactory::datagram(
        otherHostId,
        ReplyFactory::device(
            i, QStringLiteral("AA:CC:00:00:00:%1").arg(i % 100, 2, 10, QLatin1Char('0')),
            QStringLiteral("10.77.0.2")));
}

void TestFleetSurvey::commandLineComparesWithTheSavedList()
{
    const QStringList search { "-i", NetnsLab::toolAddress, "--duration", "1" };
    const QString csv = m_dir.filePath("site-a.csv");
    const QString saveText = m_dir.filePath("site-a.txt");
    const QString jsonl = m_dir.filePath("site-a.jsonl");
    const QString table = m_dir.filePath("site-a.table");
    {
        // The fleet lives in this block so that it is gone before the second one, with the changed
        // site, starts in the same lab.
        FleetProcess fleet(*m_lab);
        QString error;
        QVERIFY2(fleet.start(siteA, &error), qPrintable(error));
        QCOMPARE(runCli(search + QStringList { "--format", "csv", "-o", csv }).exitCode, 0);
        QCOMPARE(runCli(search + QStringList { "--format", "export", "-o", saveText }).exitCode, 0);
        QCOMPARE(runCli(search + QStringList { "--format", "jsonl", "-o", jsonl }).exitCode, 0);
        // No --format here: the default form, the table meant for reading, must be accepted by
        // --compare like the others.
        QCOMPARE(runCli(search + QStringList { "-o", table }).exitCode, 0);
        // The site as saved compares as the same, whichever form was saved.
        for (const QString &saved : { csv, saveText, jsonl, table }) {
            const CliRun same = runCli(search + QStringList { "--compare", saved });
            // The exit codes these tests expect with --compare: 0 for no change, 3 for
            // differences, 2 for a list that is refused, and 1 when nothing answered, whatever the
            // list holds.
            QCOMPARE(same.exitCode, 0);
            QVERIFY2(same.err.contains("No change since " + QFileInfo(saved).fileName().toUtf8()
                                       + ": 6 devices, all the same"),
                     same.err.constData());
        }
        QVERIFY(fleet.stop());
    }

    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start(siteB, &error), qPrintable(error));
    const CliRun changed = runCli(search + QStringList { "--compare", csv, "--format", "jsonl" });
    QCOMPARE(changed.exitCode, 3);
    QVERIFY2(changed.err.contains("1 new, 1 missing, 1 changed since site-a.csv"),
             changed.err.constData());
    QMap<QString, int> statuses;
    // The device gone since the first visit has a line too, so seven are counted: six devices
    // found and one missing.
    for (const QJsonObject &device : jsonLines(changed.out)) {
        ++statuses[device["status"].toString()];
        if (device["status"].toString() == "changed") {
            const QJsonObject previous = device["previous"].toObject();
            // "previous" holds just the fields that differ. A further key would mean that a value
            // the fleet left alone was reported as changed.
            QCOMPARE(previous.keys(), QStringList { "firmware" });
            QVERIFY(previous["firmware"].toString() != device["firmware"].toString());
        }
    }
    QCOMPARE(
        statuses,
        (QMap<QString, int> { { "new", 1 }, { "missing", 1 }, { "changed", 1 }, { "same", 4 } }));

    const CliRun changesOnly = runCli(search
                                      + QStringList { "--compare", saveText, "--changes-only" });
    QCOMPARE(changesOnly.exitCode, 3);
    const QList<QByteArray> lines = changesOnly.out.trimmed().split('\n');
    // The heading and one line each for the new, the missing and the changed device; the four
    // unchanged ones are left out. Without trimmed() above, the final line feed would add an empty
    // fifth entry.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).endsWith("Status   Previous"));
    QCOMPARE(changesOnly.out.count(" new"), 1);
    QCOMPARE(changesOnly.out.count(" missing"), 1);
    QCOMPARE(changesOnly.out.count(" changed  Firmware: V"), 1);
    QVERIFY(fleet.stop());

    // With nothing found, the search failed rather than the site changed.
    const CliRun none = runCli(search + QStringList { "--compare", csv });
    // The fleet has stopped, so all six saved devices are listed as missing, yet the code is 1 and
    // not 3: a script can tell a failed search from a changed site.
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(none.out.count(" missing"), 6);
}

void TestFleetSurvey::commandLineRefusesAMalformedList_data()
{
    // The file's name and bytes, and what standard error says after its path.
    QTest::addColumn<QString>("name");
    // Bytes rather than text, so that control characters and a cut-off end reach the file exactly
    // as written here.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("said");
    const QByteArray cutShort =
        "{\n    \"devmac\": \"AA:BB:00:00:00:01\"\n}\n{\n    \"devmac\": \"AA:BB\",\n";
    QTest::newRow("cut short") << "bad.txt" << cutShort
                               << QByteArray("bad.txt, object 2 (line 4): the file ends inside it");
    QTest::newRow("escape sequences in a field")
        << "title.csv"
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware\r\n"
                      "\x1b]0;x\x07\x1b[2J,TVX100T(TX),Hall,AA:BB:00:00:00:01,10.0.0.1,"
                      "255.255.255.0,10.0.0.254,V1.0.0\r\n")
        << QByteArray("title.csv, line 2: a control character (byte 0x1b)");
    QTest::newRow("an override in a field")
        << "title.csv"
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware\r\n"
                      "\xe2\x80\xae"
                      "1,TVX100T(TX),Hall,AA:BB:00:00:00:01,10.0.0.1,"
                      "255.255.255.0,10.0.0.254,V1.0.0\r\n")
        << QByteArray("title.csv, line 2: the ID \"\\u202e1\" is no whole number");
    // The content is the same as in the first row, so just the name differs. Linux allows such
    // characters in a file name, and the message must write them as escapes wherever it gives the
    // path.
    QTest::newRow("escape sequences in the name")
        << "bad\x1b[2J" + QString(QChar(0x202e)) + ".txt" << cutShort
        << QByteArray("bad\\x1b[2J\\u202e.txt, object 2 (line 4): the file ends inside it");
}

void TestFleetSurvey::commandLineReadsBackASearchThatFoundNothing()
{
    // What the command line writes when nothing answers, in every form, is
    // a list to compare with: an empty one.
    const QStringList search { "-i", NetnsLab::toolAddress, "--duration", "0.3" };
    for (const QString format : { "table", "csv", "jsonl", "export" }) {
        const QString saved = m_dir.filePath("nothing." + format);
        const CliRun written = runCli(search + QStringList { "--format", format, "-o", saved });
        // A search without answers ends with 1 but still writes its output file, which the next
        // check confirms.
        QCOMPARE(written.exitCode, 1);
        QVERIFY2(QFileInfo(saved).isFile(), qPrintable(format));
        const CliRun compared = runCli(search + QStringList { "--compare", saved });
        // The comparison finds no change, but that does not turn the code into 0: finding nothing
        // outweighs an unchanged list.
        QCOMPARE(compared.exitCode, 1);
        QVERIFY2(
            compared.err.contains("No change since nothing." + format.toUtf8() + ": 0 devices"),
            compared.err.constData());
    }
}

void TestFleetSurvey::commandLineRefusesAMalformedList()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, said);
    const QString bad = m_dir.filePath(name);
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers; the command line runs as another process and
    // would otherwise read an incomplete file.
    file.close();
    FleetProcess fleet(*m_lab);
    QString error;
    // Devices are running although the list is refused, because the fleet records the requests it
    // hears. Without it, the check for no requests at the end would prove nothing.
    QVERIFY2(fleet.start({ "--count", "2" }, &error), qPrintable(error));
    const CliRun result = runCli(
        { "-i", NetnsLab::toolAddress, "--duration", "1", "--compare", bad });
    QVERIFY(fleet.stop());
    QCOMPARE(result.exitCode, 2);
    // The expected texts begin with the bare file name, so the folder is put in front here: the
    // message has to give the full path.
    QVERIFY2(result.err.contains(m_dir.path().toUtf8() + '/' + said), result.err.constData());
    QVERIFY2(!hasControl(result.err), result.err.constData());
    QVERIFY(result.out.isEmpty());
    // The list is read before anything is sent.
    QCOMPARE(fleet.requests.size(), 0);
}

void TestFleetSurvey::windowComparesWithTheSavedList()
{
    // Set up before the window so that it covers the whole test; later its list must be empty,
    // which shows that no box interrupted the searches.
    ModalCatcher catcher;
    Widget widget;
    widget.show();
    QVERIFY(selectLabAddress(widget));
    const QString saved = m_dir.filePath("window-site.txt");
    {
        FleetProcess fleet(*m_lab);
        QString error;
        QVERIFY2(fleet.start(siteA, &error), qPrintable(error));
        QVERIFY(search(widget));
        QVERIFY(fleet.stop());
        QCOMPARE(widget.devices().size(), 6);
        QVERIFY(widget.saveDevices(saved));
    }
    // The list was saved from the devices the window still holds, so comparing at once, without a
    // new search, must find no difference.
    QVERIFY(widget.compareWith(saved));
    auto *summary = widget.findChild<QLabel *>("comparisonLabel");
    QCOMPARE(summary->text(),
             QStringLiteral("No change since window-site.txt: 6 devices, all the same"));

    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start(siteB, &error), qPrintable(error));
    // compareWith() is not called again. The saved list stays in force, and the new search updates
    // the same label.
    QVERIFY(search(widget));
    QVERIFY(fleet.stop());
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));
    QCOMPARE(summary->text(), QStringLiteral("1 new, 1 missing, 1 changed since window-site.txt"));

    auto *table = widget.findChild<QTableView *>("tableWidget");
    QCOMPARE(widget.devices().size(), 6);
    // The missing device has a row in the table but is not among devices(), hence seven rows for
    // six devices.
    QCOMPARE(table->model()->rowCount(), 7);
    // Each cell's own mark; its tooltip shows the mark after any warnings.
    const auto tip = [&](int row, int column) {
        const QString mark =
            TableCells::data(table, row, column, DeviceTableModel::MarkToolTipRole).toString();
        const QString shown = TableCells::data(table, row, column, Qt::ToolTipRole).toString();
        // A mark that its tooltip leaves out comes back as "hidden: ...", so its cell reads h in
        // the patterns below and the comparison fails. An empty mark is contained in any text and
        // comes back empty.
        return shown.contains(mark) ? mark : QStringLiteral("hidden: ") + mark;
    };
    QStringList rows;
    // Turns each row into one letter per column: a dot for no mark, otherwise the first character
    // of the mark. A row changed only in its eighth column, the firmware, gives ".......<", since
    // the mark of a changed value begins with "<".
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        QString marks;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            marks += tip(row, column).isEmpty() ? QLatin1Char('.') : tip(row, column).at(0);
        rows << marks;
    }
    // Four alike, one new, one with a new firmware (its old one in the
    // tooltip), and the one gone greyed at the end.
    QCOMPARE(rows.count("........"), 4);
    QCOMPARE(rows.count("NNNNNNNN"), 1);
    QCOMPARE(rows.count(".......<"), 1);
    QCOMPARE(rows.last(), QStringLiteral("MMMMMMMM"));
    // The row is found by its pattern, so the test does not depend on where the table puts the
    // changed device.
    const int changedRow = rows.indexOf(".......<");
    QVERIFY2(tip(changedRow, 7).contains("Was: V"), qPrintable(tip(changedRow, 7)));
    // The mark must give the old version alone; the cell itself already shows the new one.
    QVERIFY(!tip(changedRow, 7).contains(TableCells::text(table, changedRow, 7)));
    // The counts are those of the devices found.
    QCOMPARE(widget.transmitterCount() + widget.receiverCount() + widget.wallPlateCount(), 6);
}

// A site from one visit to the next in the window: saved from a search with
// a place typed for a device, a target firmware added to the file, then
// opened on the next visit, when DHCP has moved that device; its report as
// a web page and as PDF, with a name a device may not turn into markup.
void TestFleetSurvey::windowKeepsASiteFromOneVisitToTheNext()
{
    const QString alias = QStringLiteral("<script>alert(1)</script><b>rx</b>");
    const QStringList first { "--count", "6", "--seed", "7", "--alias", alias };
    // Same seed and alias as the first visit, so the six devices return with the same MACs and one
    // of them has a new address.
    const QStringList next { "--count", "6",   "--seed",   "7",
                             "--alias", alias, "--change", "address=1" };
    const QString site = m_dir.filePath("visit.json");
    ModalCatcher catcher;
    const QString hostileNote = QStringLiteral("<i>spare PSU</i> & \"fan\"");
    // What the table should show on the second visit, by MAC: first the room and rack as one text,
    // such as "Room 2, A3", then the note. The MAC is the key because the address of a device may
    // change and its row may too.
    QMap<QString, QPair<QString, QString>> places;
    QString targetModel;
    QString targetVersion;
    {
        // The first window ends with this block, so the places can reach the second one only
        // through the site file.
        Widget widget;
        widget.show();
        QVERIFY(selectLabAddress(widget));
        FleetProcess fleet(*m_lab);
        QString error;
        QVERIFY2(fleet.start(first, &error), qPrintable(error));
        QVERIFY(search(widget));
        QVERIFY(fleet.stop());
        QCOMPARE(widget.devices().size(), 6);
        QVERIFY(widget.saveSite(site, true));
        // A place for every device, since which one DHCP moves is the fleet's choice.
        for (int row = 0; row < widget.devices().size(); ++row) {
            const QString note = row == 0 ? hostileNote : QStringLiteral("note %1").arg(row);
            // Prepared before editPlace(), which returns only after the dialog has been dealt
            // with; answered then tells whether the dialog really appeared.
            DialogAnswer answer("locationNoteDialog",
                                { { "roomEdit", QStringLiteral("Room %1").arg(row) },
                                  { "rackEdit", "A3" },
                                  { "noteEdit", note } });
            widget.editPlace(row);
            QVERIFY(answer.answered);
            places.insert(widget.devices().at(row).devmac,
                          { QStringLiteral("Room %1, A3").arg(row), note });
        }
        QVERIFY(widget.saveSite(site, false));
        const int row = 0;
        // The target is the version the first device already runs. That device is therefore on
        // target, and those of the same model with another version are off it.
        targetModel = FirmwareSummary::modelOf(widget.devices().at(row));
        targetVersion = widget.devices().at(row).version;
    }
    // The model's target firmware, as an integrator sets it in the file.
    {
        SiteFile::Site saved;
        QString error;
        QVERIFY2(SiteFile::read(site, &saved, &error), qPrintable(error));
        // The target is added to the site as read, and the whole is written back, so the devices
        // and places saved before stay in the file.
        saved.targets.insert(targetModel, targetVersion);
        FileError failure;
        QVERIFY2(SiteFile::write(site, saved, &failure), qPrintable(failure.reason));
    }

    Widget widget;
    widget.show();
    QVERIFY(selectLabAddress(widget));
    // Opened before the search, so that the results are compared with the saved devices and
    // receive their places.
    QVERIFY(widget.openSite(site));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start(next, &error), qPrintable(error));
    QVERIFY(search(widget));
    QVERIFY(fleet.stop());
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));
    auto *summary = widget.findChild<QLabel *>("comparisonLabel");
    QCOMPARE(summary->text(), QStringLiteral("0 new, 0 missing, 1 changed since visit.json"));

    auto *table = widget.findChild<QTableView *>("tableWidget");
    // The place columns follow the fixed device columns: Location at this index and the note at
    // the next.
    const int location = int(DeviceColumns::Count);
    QCOMPARE(table->model()->headerData(location, Qt::Horizontal).toString(),
             QStringLiteral("Location"));
    // Each place is still with its device's MAC, also the one whose address changed.
    QStringList moved;
    // Rows are matched by MAC, not by number, because the order may differ from that of the first
    // visit.
    for (int row = 0; row < widget.devices().size(); ++row) {
        const QString mac = widget.devices().at(row).devmac;
        QVERIFY2(places.contains(mac), qPrintable(mac));
        QCOMPARE(TableCells::text(table, row, location), places.value(mac).first);
        QCOMPARE(TableCells::text(table, row, location + 1), places.value(mac).second);
        const QString was = TableCells::data(table, row, DeviceColumns::Ip,
                                             DeviceTableModel::MarkToolTipRole)
                                .toString();
        // The mark in the address column gives the old address, which tells which device the fleet
        // moved. Exactly one is expected after the loop.
        if (was.contains("Was: 10.78."))
            moved << mac;
    }
    QCOMPARE(moved.size(), 1);
    // Every other device of the model is off the site's target.
    int offTarget = 0;
    for (int row = 0; row < widget.devices().size(); ++row) {
        const DEVICEINFO &device = widget.devices().at(row);
        // Worked out here from model and version, independently of the window, and then compared
        // with what the window warns of.
        const bool off = FirmwareSummary::modelOf(device) == targetModel
            && device.version != targetVersion;
        offTarget += off ? 1 : 0;
        // The fleet's 10.78 addresses lie outside the lab's subnet too: a
        // device may need attention for that as well, counted once.
        QVERIFY(!off || widget.isWarned(row));
        // Checked both ways: the target is named in the tooltip of a device that is off it, and in
        // no other.
        QCOMPARE(widget.problemToolTip(row).contains(
                     QStringLiteral("while the site's target for %1 is %2")
                         .arg(targetModel, targetVersion)),
                 off);
    }
    // Keeps the loop from passing with nothing to check: the seed must yield at least one more
    // device of the target model with another version.
    QVERIFY(offTarget > 0);
    QVERIFY(widget.attentionCount() >= offTarget);
    QVERIFY(widget.attentionCount() <= widget.devices().size());

    // The report: well-formed, no element of any outside text, the rows in
    // the table's order, the searches' figures from this search.
    const QString html = m_dir.filePath("visit.html");
    // The second argument picks the form: false writes the web page, true the PDF further down.
    QVERIFY(widget.writeReport(html, false));
    QFile file(html);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    // Reading the page as XML is strict: outside text that was not escaped shows up as an element
    // of its own or breaks the parsing.
    QXmlStreamReader xml(page);
    QStringList cells;
    QString cell;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            QVERIFY2(xml.name() != QLatin1String("script") && xml.name() != QLatin1String("b")
                         && xml.name() != QLatin1String("i"),
                     qPrintable(xml.name().toString()));
            if (xml.name() == QLatin1String("td")) {
                inCell = true;
                cell.clear();
            }
        } else if (xml.isCharacters() && inCell) {
            // The text of one cell may come in several pieces, so they are joined until the cell
            // ends.
            cell += xml.text();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("td")) {
            cells << cell;
            inCell = false;
        }
    }
    // atEnd() is true after an error as well, so the loop may have stopped in the middle of the
    // page. This tells the two apart.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The parser has undone the escaping, so the whole markup must come back as the plain text of
    // one cell.
    QVERIFY(cells.contains(alias));
    QVERIFY(cells.contains(hostileNote));
    int last = -1;
    for (int row = 0; row < widget.devices().size(); ++row) {
        // Each search starts after the previous device's cell. A MAC that is absent or stands
        // earlier gives -1, which is not above last, not even in the first round, where last is -1
        // too.
        const int at = cells.indexOf(widget.devices().at(row).devmac, last + 1);
        QVERIFY2(at > last, qPrintable(widget.devices().at(row).devmac));
        last = at;
    }
    QVERIFY(cells.contains(QLatin1String(NetnsLab::toolAddress)));

    // By this point the web page has been checked in full. Without the program the test is
    // reported as skipped, but only the PDF part is left out.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString pdf = m_dir.filePath("visit.pdf");
    QVERIFY(widget.writeReport(pdf, true));
    const QString text = pdfTextWithoutBlanks(pdftotext, pdf);
    QVERIFY(!text.isEmpty());
    // Blanks are removed here as they are from the PDF's text, since line breaks in the page may
    // split a value: "Room 2, A3" is looked for as "Room2,A3". The loop variable is a copy,
    // because remove() alters it.
    for (QString literal :
         { alias, hostileNote, moved.constFirst(), places.value(moved.constFirst()).first })
        QVERIFY2(text.contains(literal.remove(QRegularExpression(QStringLiteral("\\s")))),
                 qPrintable(literal));
}

// The drop that stops the replies sits in a chain the input hook jumps to,
// as ufw, Docker and iptables-nft lay their rules out.
void TestFleetSurvey::emptySearchBehindAFirewall()
{
    // Given these folders, findExecutable() looks in them and not in PATH, which often lacks the
    // sbin folders for an ordinary user.
    if (QStandardPaths::findExecutable("nft", { "/usr/sbin", "/sbin" }).isEmpty())
        QSKIP("nft is not installed");
    // The rules are in place before the first search and stay until both the command line and the
    // window have searched.
    QVERIFY(loadFirewall("jump.nft"));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "3" }, &error), qPrintable(error));

    // The same wording is expected in three places: standard error, the JSON report and the
    // window's notice.
    const QByteArray rule =
        "nftables drops the replies to UDP port 8003: table inet filter, chain blocks "
        "(through input): \"udp dport 8003 drop\"";
    const CliRun result = runCli(
        { "-i", NetnsLab::toolAddress, "--duration", "1", "--format", "jsonl" });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("nothing at all reached port 8003 on 10.77.0.1 (tool0)"),
             result.err.constData());
    QVERIFY2(result.err.contains("1. A firewall on this computer drops the replies to port 8003: "
                                 + rule),
             result.err.constData());
    QVERIFY2(result.err.contains("this computer also has 10.77.1.1 (tool1)"),
             result.err.constData());
    const QList<QJsonObject> objects = jsonLines(result.out);
    // With no device found, the JSON output is the report on the empty search and nothing else.
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.constLast()["report"].toString(), QStringLiteral("empty search"));
    QCOMPARE(objects.constLast()["requests"].toInt(), 4);
    QCOMPARE(objects.constLast()["datagrams"].toInt(), 0);
    QCOMPARE(objects.constLast()["firewall"].toArray().first().toString(), QString::fromUtf8(rule));

    Widget widget;
    QVERIFY(selectLabAddress(widget));
    QVERIFY(search(widget));
    QVERIFY(fleet.stop());
    // The namespace is shared, so rules left in it would keep replies from the tests that follow.
    QVERIFY(nft({ "flush", "ruleset" }));
    QVERIFY(widget.devices().isEmpty());
    QVERIFY2(widget.noticeText().contains("4 requests left from 10.77.0.1, port 8002"),
             qPrintable(widget.noticeText()));
    QVERIFY2(widget.noticeText().contains(QString::fromUtf8(rule)),
             qPrintable(widget.noticeText()));
    // The fleet did answer: the rule is what kept the replies out.
    QVERIFY(fleet.summaryValue("sent") > 0);
}

// The layouts ufw, Docker and firewalld make, loaded as they load them, and
// read back through nft as an empty search reads them.
void TestFleetSurvey::firewallLayoutsInTheToolNamespace_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("finding");

    // No single rule is to blame here: the packet reaches the end of the chain and its policy
    // drops it, so the finding quotes the policy.
    QTest::newRow("ufw, through iptables-nft")
        << "ufw.iptables"
        << "nftables drops the replies to UDP port 8003: table ip filter, chain INPUT: policy drop";
    // Nothing is dropped in this layout. The replies are redirected to a container's address, so
    // the finding says they are sent elsewhere and quotes the dnat rule.
    QTest::newRow("Docker publishing 8003/udp")
        << "docker-publishing.nft"
        << "nftables sends the replies to UDP port 8003 sent to this computer elsewhere: table ip "
           "nat, chain DOCKER "
           "(through PREROUTING): \"iifname != \"docker0\" udp dport 8003 dnat to "
           "172.17.0.2:8003\"";
    // A reject also keeps the replies from the tool, so it is reported in the same words as a
    // drop.
    QTest::newRow("firewalld")
        << "firewalld.nft"
        << "nftables drops the replies to UDP port 8003: table inet firewalld, chain filter_INPUT: "
           "\"reject with icmpx admin-prohibited\"";
}

void TestFleetSurvey::firewallLayoutsInTheToolNamespace()
{
    QFETCH(QString, file);
    QFETCH(QString, finding);
    if (QStandardPaths::findExecutable("nft", { "/usr/sbin", "/sbin" }).isEmpty())
        QSKIP("nft is not installed");
    // This second program is needed only for the layout saved from iptables; the other rows run
    // without it.
    if (file.endsWith(".iptables")
        && QStandardPaths::findExecutable("iptables-nft-restore", { "/usr/sbin", "/sbin" })
               .isEmpty())
        QSKIP("iptables-nft-restore is not installed");
    QVERIFY(loadFirewall(file));
    // Asks the probe directly, without a search or a fleet, so the result depends on the loaded
    // rules alone.
    const QStringList findings = FirewallProbe::findings(
        { DiscoveryProtocol::replyPort, QStringLiteral("tool0"), NetnsLab::toolAddress,
          QString::fromLatin1(DiscoveryProtocol::multicastGroup()) });
    // Flushed before the findings are checked, because a failed check returns at once and would
    // leave the rules for the next row.
    QVERIFY(nft({ "flush", "ruleset" }));
    QVERIFY2(findings.contains(finding), qPrintable(findings.join('\n')));
}

void TestFleetSurvey::emptySearchHearingAnotherComputersReplies()
{
    const int fd = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(fd >= 0);
    QStringList line = cliCommand({ "-i", NetnsLab::toolAddress, "--duration", "1.5" });
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());
    // Sends a reply about every 50 ms while the command line searches. A hundred rounds cover some
    // five seconds, well beyond the 1.5 seconds of the search, and the limit ends the loop if the
    // program hangs.
    for (int i = 0; cli.state() != QProcess::NotRunning && i < 100; ++i) {
        sendTo(fd, foreignReply(i), NetnsLab::toolAddress, DiscoveryProtocol::replyPort);
        cli.waitForFinished(50);
    }
    // The state is tested first because waitForFinished() returns false for a process that has
    // already ended.
    QVERIFY(cli.state() == QProcess::NotRunning || cli.waitForFinished(10000));
    const QByteArray err = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 1);
    // Dozens of replies with differing MACs came from one address, so a single sender is counted.
    QVERIFY2(err.contains("from 1 sender (10.77.0.2), but none answered this computer's request"),
             err.constData());
    QVERIFY2(err.contains("replies answered another computer's search (host id 665544332211)"),
             err.constData());
    QVERIFY2(
        err.contains("Likely cause: The devices answer another computer's search but not ours"),
        err.constData());
    // Datagrams did arrive, so the firewall must not be named as the cause.
    QVERIFY2(!err.contains("firewall on this computer drops"), err.constData());

    Widget widget;
    QVERIFY(selectLabAddress(widget));
    QVERIFY(search(widget, fd));
    ::close(fd);
    const QString notice = widget.noticeText();
    QVERIFY2(notice.contains("answered another computer's search (host id 665544332211)"),
             qPrintable(notice));
    // The notice also gives this computer's own host id, so that a reader can compare the two.
    QVERIFY2(notice.contains(widget.hostIdentifier()), qPrintable(notice));
}

void TestFleetSurvey::emptySearchQuotesForeignHostIdsAsText_data() { addHostileHostIds(); }

// Replies that hold our host id in their text, so that they are parsed, but
// answer another host id: standard error, the JSON report and the window's
// notice quote it as text.
void TestFleetSurvey::emptySearchQuotesForeignHostIdsAsText()
{
    QFETCH(QString, hostId);
    QString ours;
    // Finds the host id the tool uses on the lab's interface, which the reply below has to
    // contain.
    for (const auto &entry : InterfaceSelection::usableEntries()) {
        if (entry.address == NetnsLab::toolAddress)
            ours = entry.hostId;
    }
    QVERIFY(!ours.isEmpty());
    const QByteArray reply = ReplyFactory::datagram(
        hostId,
        ReplyFactory::with(ReplyFactory::device(1, "AA:CC:00:00:00:01", "10.77.0.2"), "alias",
                           ours));
    // The expected text runs to the closing bracket and full stop, so an id that is cut short or
    // continued does not match.
    const QString quoted = "answered another computer's search (host id "
        + OutsideText::escaped(hostId) + ").";
    const int fd = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(fd >= 0);

    QStringList line = cliCommand(
        { "-i", NetnsLab::toolAddress, "--duration", "1", "--format", "jsonl" });
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());
    for (int i = 0; cli.state() != QProcess::NotRunning && i < 100; ++i) {
        sendTo(fd, reply, NetnsLab::toolAddress, DiscoveryProtocol::replyPort);
        cli.waitForFinished(50);
    }
    QVERIFY(cli.state() == QProcess::NotRunning || cli.waitForFinished(10000));
    const QByteArray err = cli.readAllStandardError();
    const QByteArray out = cli.readAllStandardOutput();
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(err.contains(quoted.toUtf8()), err.constData());
    QVERIFY2(!hasControl(err), err.constData());
    // Checked on the raw output, before the JSON is parsed: control characters in an id may appear
    // there only as escapes.
    QVERIFY2(!hasControl(out), out.constData());
    const QList<QJsonObject> objects = jsonLines(out);
    QCOMPARE(objects.size(), 1);
    // Parsing undoes the escapes, so the original id must come back whole. It is listed once
    // although the reply was sent many times.
    QCOMPARE(objects.constFirst()["other_hostids"].toArray(), QJsonArray { hostId });

    Widget widget;
    QVERIFY(selectLabAddress(widget));
    // The same hostile reply is passed as the fixed one; otherwise search() would send those of
    // foreignReply().
    QVERIFY(search(widget, fd, reply));
    ::close(fd);
    auto *notice = widget.findChild<QMessageBox *>("noticeBox");
    QVERIFY(notice);
    // By default a message box guesses from the text whether it is rich text, so an id with tags
    // could be drawn as markup.
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    QVERIFY2(notice->text().contains(quoted), qPrintable(notice->text()));
    QVERIFY2(!hasControl(notice->text().toUtf8()), qPrintable(notice->text()));
}

void TestFleetSurvey::windowStartsWhereItLastSearched()
{
    const QString tool1 = InterfaceSelection::entryText("10.77.1.1", "tool1");
    {
        // The first window searches from the second interface and is then destroyed. No fleet
        // answers, so a search that finds nothing must be remembered as well.
        Widget widget;
        auto *box = widget.findChild<QComboBox *>("networkInterfaceComboBox");
        box->setCurrentIndex(box->findText(tool1));
        QVERIFY(search(widget));
    }
    {
        Widget widget;
        // A new window must start on the remembered interface without any choice being made in it.
        QCOMPARE(widget.localAddress(), QStringLiteral("10.77.1.1"));
        QCOMPARE(widget.findChild<QComboBox *>("networkInterfaceComboBox")->currentText(), tool1);
    }
    // An interface no longer there: the first entry, as always.
    InterfaceMemory::remember({ "10.99.0.1", "gone0", "0A0000000009", {} });
    Widget widget;
    QCOMPARE(widget.findChild<QComboBox *>("networkInterfaceComboBox")->currentIndex(), 0);
}

// Supplies main() and the application object. The moc output is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestFleetSurvey)
#include "tst_fleetsurvey.moc"
