// SPDX-License-Identifier: MIT
#include "devicerecords.h"
#include "core/list/devicetracker.h"
#include "core/metrics/metricsfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using DeviceRecords::device;
using DeviceRecords::found;

// The metrics file for node_exporter: label values that no device can use
// to break a line or add a series, the whole text against a reference, and
// the write that a scrape never sees half done.
class TestMetricsFile : public QObject
{
    Q_OBJECT

private slots:
    void labelValue_data();
    void labelValue();
    void helpText();
    void text();
    void promtoolFindsNothing();
    void firmwareSeriesAreBounded();
    void write_data();
    void write();

private:
    // Two cycles on two local addresses, with every kind of event and text
    // that must be escaped, bounded or made valid.
    QByteArray siteText() const;
};

void TestMetricsFile::labelValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("plain") << "TX-1712" << QByteArray(R"("TX-1712")");
    QTest::newRow("empty") << "" << QByteArray(R"("")");
    // A backslash is doubled on the terminal, and again by the format.
    QTest::newRow("backslash") << R"(a\b)" << QByteArray(R"("a\\\\b")");
    QTest::newRow("double quote") << R"(say "hi")" << QByteArray(R"("say \"hi\"")");
    // Line breaks never reach the file as such: shown as \x0a, that is, escaped.
    QTest::newRow("line feed") << "a\nb" << QByteArray(R"("a\\x0ab")");
    QTest::newRow("a forged series")
        << "x\"} talvorn_discovery_device_info{mac=\"forged\"} 1\nfake_series 1"
        << QByteArray(
               R"("x\"} talvorn_discovery_device_info{mac=\"forged\"} 1\\x0afake_series 1")");
    QTest::newRow("terminal controls") << QString("\x1b[2J\r\t") + QChar(0x9b) + QChar(0x202e)
            + "\x7f" << QByteArray(R"("\\x1b[2J\\x0d\\x09\\x9b\\u202e\\x7f")");
    QTest::newRow("lone high surrogate") << QString("a") + QChar(0xd83d) + "b"
                                         << QByteArray("\"a\xef\xbf\xbd"
                                                       "b\"");
    QTest::newRow("lone low surrogate at the end")
        << QString("a") + QChar(0xde00) << QByteArray("\"a\xef\xbf\xbd\"");
    QTest::newRow("pair the wrong way round")
        << QString(QChar(0xde00)) + QChar(0xd83d) << QByteArray("\"\xef\xbf\xbd\xef\xbf\xbd\"");
    QTest::newRow("a character beyond the BMP")
        << QString::fromUtf8("Lobby \xf0\x9f\x98\x80") << QByteArray("\"Lobby \xf0\x9f\x98\x80\"");
    QTest::newRow("not Latin") << QString::fromUtf8("\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4")
                               << QByteArray("\"\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4\"");
    const QString longest(MetricsFile::maxLabelLength, QLatin1Char('a'));
    QTest::newRow("as long as may be") << longest << '"' + longest.toLatin1() + '"';
    QTest::newRow("too long: cut, and the cut marked")
        << longest + 'b'
        << '"' + longest.left(MetricsFile::maxLabelLength - 1).toLatin1() + "\xe2\x80\xa6\"";
    // The cut would fall inside the pair: the pair goes whole.
    QTest::newRow("too long: a pair is not split")
        << QString(MetricsFile::maxLabelLength - 2, QLatin1Char('a'))
            + QString::fromUtf8("\xf0\x9f\x98\x80") + "bb"
        << '"' + QByteArray(MetricsFile::maxLabelLength - 2, 'a') + "\xe2\x80\xa6\"";
    // Bounded after escaping for the terminal, before escaping for the format:
    // whole \x1b escapes only, never the start of one.
    QTest::newRow("too long: escapes count")
        << QString(MetricsFile::maxLabelLength, QLatin1Char('\x1b'))
        << '"' + QByteArray(R"(\\x1b)").repeated((MetricsFile::maxLabelLength - 1) / 4)
            + "\xe2\x80\xa6\"";
}

void TestMetricsFile::labelValue()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, label);
    QCOMPARE(MetricsFile::labelValue(text), label);
}

void TestMetricsFile::helpText()
{
    QCOMPARE(MetricsFile::helpText(QStringLiteral("Plain \"text\".")),
             QByteArray("Plain \"text\"."));
    QCOMPARE(MetricsFile::helpText(QStringLiteral("a\\b\nc")), QByteArray(R"(a\\b\nc)"));
}

QByteArray TestMetricsFile::siteText() const
{
    const QString first = QStringLiteral("10.0.0.1");
    const QString second = QStringLiteral("10.0.1.1");
    DEVICEINFO tx = device("AA:BB:00:00:00:01", "10.0.0.11", "TX-1");
    DEVICEINFO rx = device("AA:BB:00:00:00:02", "10.0.0.12", "Lobby \"} fake_series 1\n\x1b[2J\\");
    rx.devtype = QStringLiteral("decoder");
    rx.typeName = QStringLiteral("TVX100R(RX)");
    DEVICEINFO noMac = device("", "10.0.1.13", "no MAC");
    // Two MACs alike up to the bound: one series, two devices counted.
    DEVICEINFO longA = device(QString(200, QLatin1Char('C')) + "1", "10.0.0.14", "long");
    DEVICEINFO longB = device(QString(200, QLatin1Char('C')) + "2", "10.0.0.14", "long");
    DEVICEINFO unknown = device("AA:BB:00:00:00:05", "10.0.1.15", "unknown");
    unknown.chip = QStringLiteral("other");
    unknown.typeName.clear();

    DeviceTracker tracker(1);
    MetricsFile metrics(QStringLiteral("unused.prom"));

    MetricsFile::Search onFirst;
    onFirst.interfaceAddress = first;
    onFirst.succeeded = true;
    onFirst.tally.count(DeviceList::Refused, { ReplyRefusal::OtherHost, "0A0B0C0D0E0F" },
                        "10.0.0.9");
    onFirst.tally.count(DeviceList::Refused, { ReplyRefusal::NotReply, QString() }, "10.0.0.9");
    onFirst.tally.count(DeviceList::Listed, {}, "10.0.0.11");
    onFirst.receiver.received = 40;
    onFirst.receiver.oversized = 1;
    MetricsFile::Search onSecond;
    onSecond.interfaceAddress = second;
    onSecond.succeeded = true;
    onSecond.receiver.received = 8;
    metrics.cycleEnded({ onFirst, onSecond },
                       tracker.update({ found(tx, first), found(rx, first), found(longA, first),
                                        found(longB, first), found(noMac, second) }),
                       Q_INT64_C(1700000000000));

    // The transmitter's firmware changed, the device without MAC went, a
    // device of no known model came, and the second address could not send
    // every request.
    DEVICEINFO newer = tx;
    newer.version = QStringLiteral("V1.0.1");
    onFirst.tally.clear();
    onFirst.tally.count(DeviceList::Refused, { ReplyRefusal::FailedStatus, QString() },
                        "10.0.0.11");
    onFirst.list.unlisted = 3;
    onFirst.receiver.received = 70;
    onFirst.receiver.kernelDrops = 5;
    onSecond.succeeded = false;
    // A site placed the receiver, with a note meant to break the file, and
    // wants the transmitters on V1.0.0: the changed one drifts.
    FoundDevice placed = found(rx, first);
    placed.location = QStringLiteral("Lobby, rack 2");
    placed.note = QStringLiteral("\"} fake_series 1\nnext");
    metrics.setFirmwareTargets({ { QStringLiteral("TVX100T(TX)"), QStringLiteral("V1.0.0") } });
    metrics.cycleEnded({ onFirst, onSecond },
                       tracker.update({ found(newer, first), placed, found(longA, first),
                                        found(longB, first), found(unknown, second) }),
                       Q_INT64_C(1700000030500));
    return metrics.text(tracker);
}

void TestMetricsFile::text()
{
    QFile reference(QFINDTESTDATA("../data/site.prom"));
    QVERIFY2(reference.open(QIODevice::ReadOnly), qPrintable(reference.errorString()));
    QCOMPARE(siteText(), reference.readAll());
}

// Prometheus' own linter reads the text as node_exporter will.
void TestMetricsFile::promtoolFindsNothing()
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        QSKIP("promtool is not installed (Debian: prometheus)");
    QProcess check;
    check.start(promtool, { QStringLiteral("check"), QStringLiteral("metrics") });
    QVERIFY(check.waitForStarted());
    check.write(siteText());
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(30000));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, said.constData());
    QVERIFY2(said.trimmed().isEmpty(), said.constData());
}

void TestMetricsFile::firmwareSeriesAreBounded()
{
    // One more version than series per model, the first on most devices and
    // the second a device's own "other": the rest past the bound are told
    // together in a series no version can name, every series once.
    const int versions = MetricsFile::maxFirmwareSeries + 1;
    QList<FoundDevice> devices;
    for (int v = 0; v < versions; ++v) {
        for (int n = 0; n < (v == 0 ? 3 : v == 1 ? 2 : 1); ++n) {
            DEVICEINFO d = DeviceRecords::device(
                QStringLiteral("AA:00:00:00:%1:%2").arg(v, 2, 16, QLatin1Char('0')).arg(n),
                QStringLiteral("10.0.0.%1").arg(devices.size() + 2));
            d.version = v == 1 ? QStringLiteral("other")
                               : QStringLiteral("V%1").arg(v, 2, 10, QLatin1Char('0'));
            devices << DeviceRecords::found(d, QStringLiteral("10.0.0.1"));
        }
    }
    DeviceTracker tracker(1);
    MetricsFile metrics(QStringLiteral("unused.prom"));
    MetricsFile::Search search;
    search.interfaceAddress = QStringLiteral("10.0.0.1");
    metrics.cycleEnded({ search }, tracker.update(devices), 0);
    QList<QByteArray> series;
    QList<QByteArray> rest;
    QSet<QByteArray> names;
    for (const QByteArray &line : metrics.text(tracker).split('\n')) {
        if (line.startsWith("talvorn_discovery_firmware_devices{"))
            series << line;
        else if (line.startsWith("talvorn_discovery_firmware_other_devices{"))
            rest << line;
        if (line.startsWith("talvorn_discovery_firmware")) {
            const QByteArray name = line.left(line.lastIndexOf(' '));
            QVERIFY2(!names.contains(name), name.constData());
            names.insert(name);
        }
    }
    QCOMPARE(series.size() + rest.size(), MetricsFile::maxFirmwareSeries);
    QCOMPARE(
        series.constFirst(),
        QByteArray(
            R"x(talvorn_discovery_firmware_devices{interface="10.0.0.1",model="TVX100T(TX)",firmware="V00"} 3)x"));
    QCOMPARE(
        series.at(1),
        QByteArray(
            R"x(talvorn_discovery_firmware_devices{interface="10.0.0.1",model="TVX100T(TX)",firmware="other"} 2)x"));
    QCOMPARE(
        rest,
        QList<QByteArray> { QByteArray(
            R"x(talvorn_discovery_firmware_other_devices{interface="10.0.0.1",model="TVX100T(TX)"} 2)x") });
}

void TestMetricsFile::write_data()
{
    // What is at the path before; "none" where its folder does not exist.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("written");
    QTest::newRow("a new file") << "nothing" << true;
    QTest::newRow("over a file only its owner could read") << "private file" << true;
    QTest::newRow("into a folder that does not exist") << "none" << false;
    QTest::newRow("where a folder stands") << "folder" << false;
#ifdef Q_OS_UNIX
    // The link is replaced; the file it names is never made.
    QTest::newRow("over a link") << "link" << true;
    QTest::newRow("where a pipe stands") << "pipe" << false;
#endif
}

void TestMetricsFile::write()
{
    QFETCH(QString, before);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = before == "none" ? dir.filePath("missing/site.prom")
                                          : dir.filePath("site.prom");
    if (before == "private file") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (before == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("site.prom"));
    }
#ifdef Q_OS_UNIX
    else if (before == "link") {
        QCOMPARE(::symlink(QFile::encodeName(dir.filePath("chosen")).constData(),
                           QFile::encodeName(path).constData()),
                 0);
    } else if (before == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
#endif
    const QByteArray text = "talvorn_discovery_test 1\n";
    QString error;
#ifdef Q_OS_UNIX
    // A umask that would keep node_exporter out, had the file not set its own mode.
    const mode_t umaskBefore = ::umask(077);
    const bool ok = MetricsFile::writeAtomically(path, text, &error);
    ::umask(umaskBefore);
#else
    const bool ok = MetricsFile::writeAtomically(path, text, &error);
#endif
    QCOMPARE(ok, written);
    // Nothing is left beside it, whether written or not.
    const QStringList entries =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (before == "none") {
        QVERIFY2(!error.isEmpty(), "no reason given");
        QCOMPARE(entries, QStringList());
        return;
    }
    QCOMPARE(entries, QStringList { "site.prom" });
    if (!written) {
        QVERIFY2(!error.isEmpty(), "no reason given");
        if (before == "folder")
            QVERIFY(QFileInfo(path).isDir());
        else
            QVERIFY(!QFileInfo(path).isFile());
        return;
    }
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
#ifdef Q_OS_UNIX
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0644));
#endif
}

QTEST_APPLESS_MAIN(TestMetricsFile)
#include "tst_metricsfile.moc"
