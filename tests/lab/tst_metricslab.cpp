// SPDX-License-Identifier: MIT
#include "core/list/deviceclassifier.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/net/interfaceselection.h"
#include "lab/datagrams.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "lab/netnslab.h"
#include "core/metrics/metricsfile.h"
#include "replyfactory.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Where node_exporter listens: the loopback of the lab's tool namespace,
// which nothing else uses.
const char exporterAddress[] = "127.0.0.1";
// The exporter's command line and scrape() both take address and port from these constants, so the
// two cannot drift apart.
const quint16 exporterPort = 9100;

// One series of a scrape.
struct Series
{
    QByteArray name;
    // Comparing whole maps checks that no label is absent, extra or different, whatever order the
    // line had them in.
    QMap<QString, QString> labels;
    // Kept as the text of the line, so a test can ask for exactly "1"; valueOf converts it where a
    // number is wanted.
    QByteArray value;
};

// Reads a label value after its opening quote, undoing the format's escapes.
bool readLabelValue(const QByteArray &line, int *at, QByteArray *value)
{
    // Appends to *value without clearing it. On success *at is one past the closing quote, where
    // parseScrape expects a comma or the closing brace.
    for (; *at < line.size(); ++*at) {
        const char c = line.at(*at);
        if (c == '"') {
            ++*at;
            return true;
        }
        if (c == '\\') {
            // A backslash at the end of the line has nothing to escape, so the line is refused.
            if (++*at == line.size())
                return false;
            const char escaped = line.at(*at);
            // The format knows just these three escapes in a label value; any other means the line
            // was written wrongly.
            if (escaped != '\\' && escaped != '"' && escaped != 'n')
                return false;
            *value += escaped == 'n' ? '\n' : escaped;
        } else {
            *value += c;
        }
    }
    // The line ended inside the quotes. A raw line break in a label value ends up here, since the
    // body is split at line breaks first.
    return false;
}

// The series of Prometheus' text format; false on a line that is none.
bool parseScrape(const QByteArray &body, QList<Series> *all)
{
    // Adds to *all, so callers reusing a list clear it first. After a false return the list still
    // holds the series of the lines before the bad one. An empty body is no error and gives no
    // series.
    for (const QByteArray &line : body.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        Series series;
        int at = 0;
        // The name ends at the brace or, for a series without labels, at the space before the
        // value.
        while (at < line.size() && line.at(at) != '{' && line.at(at) != ' ')
            ++at;
        series.name = line.left(at);
        if (at < line.size() && line.at(at) == '{') {
            ++at;
            while (at < line.size() && line.at(at) != '}') {
                // Traced for a{mac="x"} 1: at is 2 and equals is 5, so the name is "mac". Reading
                // starts at 7 and leaves at on the brace at 9, and the text from 10 on, trimmed,
                // is the value "1".
                const int equals = line.indexOf("=\"", at);
                if (equals < 0)
                    return false;
                const QString name = QString::fromUtf8(line.mid(at, equals - at));
                at = equals + 2;
                QByteArray value;
                if (!readLabelValue(line, &at, &value))
                    return false;
                series.labels.insert(name, QString::fromUtf8(value));
                // The comma is optional, so one after the last label is accepted as well.
                if (at < line.size() && line.at(at) == ',')
                    ++at;
            }
            ++at;
        }
        series.value = line.mid(at).trimmed();
        all->append(series);
    }
    return true;
}

// Compares the full name, so talvorn_discovery_devices does not also return series of
// talvorn_discovery_device_info. The order of the scrape is kept.
QList<Series> named(const QList<Series> &all, const char *name)
{
    QList<Series> found;
    for (const Series &series : all) {
        if (series.name == name)
            found << series;
    }
    return found;
}

// A label value as Prometheus keeps it: the file's text with its escapes undone.
QString stored(const QString &reported)
{
    // labelValue returns the text with its quotes, which is why reading starts at 1. Since the
    // expected text goes through this function, it follows whatever the function shortens or
    // replaces, and the tests compare what comes out at the far end of the exporter.
    const QByteArray quoted = MetricsFile::labelValue(reported);
    QByteArray value;
    int at = 1;
    readLabelValue(quoted, &at, &value);
    return QString::fromUtf8(value);
}

} // namespace

// The watch's metrics file served by the real node_exporter, in a lab of
// the test's own: the simulated fleet's devices and the test's own
// (hostile) ones appear in the scrape as the file has them, the fleet's go
// once it stops answering, and promtool finds nothing wrong with the scrape.
// The command line's handling of the file: a single search, a folder that
// is not there, writes that fail while the watch goes on.
class TestMetricsLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void watchFeedsNodeExporter();
    void singleSearch_data();
    void singleSearch();
    void failedWritesAreToldAndTheWatchGoesOn();

private:
    // Returns a whole command line that starts with what enters the namespace. Callers take the
    // first element as the program and pass the rest as arguments.
    QStringList command(const QStringList &arguments) const;
    // The id of the address the command line searches from, which replies have to echo. Empty if
    // that address is not among the usable entries.
    QString hostId() const;
    // node_exporter's /metrics, or empty with the reason in *error.
    QByteArray scrape(QString *error) const;
    QByteArray reply(const QString &mac, const QString &name) const;

    std::unique_ptr<NetnsLab> m_lab;
    // The folder the exporter reads. The fleet's expect file lies here too, but the textfile
    // collector reads only names that end in .prom.
    QTemporaryDir m_textfiles;
    QProcess m_exporter;
    QString m_promtool;
};

void TestMetricsLab::initTestCase()
{
    // Looked for before the lab is built, so a machine without the tools skips the tests without
    // setting up namespaces.
    const QString exporter = QStandardPaths::findExecutable(
        QStringLiteral("prometheus-node-exporter"));
    m_promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (exporter.isEmpty() || m_promtool.isEmpty())
        QSKIP("needs prometheus-node-exporter and promtool (Debian: prometheus-node-exporter, "
              "prometheus; scripts/dev/install-deps.sh test installs both)");
    ENTER_LAB(m_lab);
    QVERIFY(m_textfiles.isValid());
    // The textfile collector alone, on the tool namespace's loopback.
    QStringList line = m_lab->execIn(m_lab->toolNamespace())
        << exporter
        << QStringLiteral("--web.listen-address=%1:%2").arg(exporterAddress).arg(exporterPort)
        << QStringLiteral("--collector.disable-defaults") << QStringLiteral("--collector.textfile")
        << QStringLiteral("--collector.textfile.directory=") + m_textfiles.path();
    // Puts both output channels into one, so the failure message below shows whatever the exporter
    // printed.
    m_exporter.setProcessChannelMode(QProcess::MergedChannels);
    // start() takes the list by reference, so it sees the arguments without the program whichever
    // of the two is evaluated first.
    m_exporter.start(line.takeFirst(), line);
    QVERIFY2(m_exporter.waitForStarted(), qPrintable(m_exporter.errorString()));
    QString error;
    QElapsedTimer waited;
    waited.start();
    // A started process need not be listening yet, so the first scrapes may be refused. The loop
    // tries again for up to 10 s, and error then describes the last attempt.
    while (scrape(&error).isEmpty() && waited.elapsed() < 10000)
        QTest::qWait(100);
    QVERIFY2(error.isEmpty(), qPrintable(error + '\n' + m_exporter.readAll()));
}

void TestMetricsLab::cleanupTestCase()
{
    // Not running also covers a setup that was skipped before the exporter was started.
    if (m_exporter.state() != QProcess::NotRunning) {
        // Asks first and kills after 5 s. The exporter has to be gone before the lab is reset,
        // because it runs in the lab's namespace.
        m_exporter.terminate();
        if (!m_exporter.waitForFinished(5000))
            m_exporter.kill();
        m_exporter.waitForFinished();
    }
    m_lab.reset();
}

QStringList TestMetricsLab::command(const QStringList &arguments) const
{
    return m_lab->execIn(m_lab->toolNamespace()) << QStringLiteral(CLI_BIN) << arguments;
}

QString TestMetricsLab::hostId() const
{
    // Lists the interfaces of the namespace this process is in, so it finds the tool address only
    // after ENTER_LAB.
    for (const auto &entry : InterfaceSelection::usableEntries()) {
        if (entry.address == QLatin1String(NetnsLab::toolAddress))
            return entry.hostId;
    }
    return QString();
}

QByteArray TestMetricsLab::scrape(QString *error) const
{
    QTcpSocket socket;
    socket.connectToHost(QString::fromLatin1(exporterAddress), exporterPort);
    if (!socket.waitForConnected(2000)) {
        *error = socket.errorString();
        return QByteArray();
    }
    // With HTTP/1.0 the server closes the connection after the body. The end of the response is
    // therefore the end of the stream, and no length or chunk has to be read.
    socket.write("GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray response;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        response += socket.readAll();
    // Collects what arrived together with the close, when the loop has already ended.
    response += socket.readAll();
    const int body = response.indexOf("\r\n\r\n");
    // A server may answer a 1.0 request with either version in its status line, so both are
    // accepted.
    if (!response.startsWith("HTTP/1.0 200") && !response.startsWith("HTTP/1.1 200")) {
        *error = QStringLiteral("node_exporter answered: ") + QString::fromUtf8(response.left(200));
        return QByteArray();
    }
    // A caller that retries tells success by the empty error, so the text of an earlier attempt
    // must not remain.
    error->clear();
    // Skips the four bytes of the blank line that ends the headers.
    return response.mid(body + 4);
}

// Replies differ only in hardware address and name; the id 7 and the IP address are the same in
// each, so the tests tell these devices apart by their mac label.
QByteArray TestMetricsLab::reply(const QString &mac, const QString &name) const
{
    return ReplyFactory::datagram(
        hostId(), ReplyFactory::with(ReplyFactory::device(7, mac, "10.77.0.2"), "alias", name));
}

void TestMetricsLab::watchFeedsNodeExporter()
{
    const int fleetSize = 12;
    const int goneAfter = 3;
    // Has to lie in the collector's folder and end in .prom, or the exporter would not serve it.
    const QString file = m_textfiles.filePath(QStringLiteral("talvorn-discovery-tool0.prom"));
    const QString expectFile = m_textfiles.filePath(QStringLiteral("fleet.expect"));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", QString::number(fleetSize), "--mix", "2,1,1", "--seed", "31",
                           "--reply-to", "mixed", "--expect-file", expectFile },
                         &error),
             qPrintable(error));

    // The test's own devices answer every search: one plain, one whose name
    // would end its label and forge a series, one whose name is no valid
    // text and longer than a label may be.
    const QString forging = QStringLiteral(
        "Lobby\"} talvorn_discovery_device_info{mac=\"forged\"} 1\n"
        "fake_series 1\n\\\x1b[2J");
    // 150 letters, then half of a surrogate pair, which is not valid text by itself, then "end" to
    // show whether the tail was cut off.
    const QString invalid = QStringLiteral("x").repeated(150) + QChar(0xd800)
        + QStringLiteral("end");
    const QList<QPair<QString, QString>> own { { "AA:BB:CC:00:00:01", "Plain" },
                                               { "AA:BB:CC:00:00:02", forging },
                                               { "AA:BB:CC:00:00:03", invalid } };
    const int fd = m_lab->deviceSocket(NetnsLab::deviceAddress, 0);
    QVERIFY(fd >= 0);
    QStringList line = command({ "-i", NetnsLab::toolAddress, "--watch", "1", "--gone-after",
                                 QString::number(goneAfter), "--metrics-file", file });
    QProcess cli;
    // The watch keeps printing while the test runs, and nothing here reads it. Only its errors are
    // kept, for the check at the end.
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());

    // Scrapes, answering for the test's devices in between, until done()
    // holds or 15 s passed; the last scrape's series in *series.
    QByteArray body;
    QList<Series> series;
    // Runs at least one round, even when done() already holds, so passing a condition that is true
    // simply refreshes body and series. A scrape that cannot be parsed ends it at once, while a
    // failed one leaves series empty and is tried again.
    const auto until = [&](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        do {
            // Sent anew in each round, about every 200 ms, so that a search started at any moment
            // hears the test's devices while it listens.
            for (const auto &device : own)
                sendTo(fd, reply(device.first, device.second), NetnsLab::toolAddress,
                       DiscoveryProtocol::replyPort);
            QTest::qWait(200);
            QString scrapeError;
            body = scrape(&scrapeError);
            series.clear();
            if (!parseScrape(body, &series))
                return false;
        } while (!done() && waited.elapsed() < 15000);
        return done();
    };
    // Reads the series of the latest scrape, so the same call gives a new answer after each
    // until().
    const auto devices = [&] { return named(series, "talvorn_discovery_device_info"); };
    // -1 stands for a series that is not there, which keeps it apart from one that is present with
    // the value 0. Without a label name the first series of that name counts.
    const auto valueOf = [&](const char *name, const QString &labelName = QString(),
                             const QString &labelValue = QString()) {
        for (const Series &s : named(series, name)) {
            if (labelName.isEmpty() || s.labels.value(labelName) == labelValue)
                return s.value.toDouble();
        }
        return -1.0;
    };
    // 12 devices of the fleet and 3 of the test make 15.
    QVERIFY2(until([&] { return devices().size() == fleetSize + own.size(); }), body.constData());

    // The fleet stops answering; its devices stay for goneAfter searches,
    // time enough to compare each with what the fleet says it sent.
    QVERIFY(fleet.stop());
    // Taken from the last scrape before the stop, as the starting point for counting the searches
    // the fleet's devices outlive.
    const double searchesAtStop = valueOf("talvorn_discovery_searches_total");
    // One more round, so the comparisons below use a scrape made after the fleet had stopped.
    QVERIFY(until([] { return true; }));
    QCOMPARE(devices().size(), fleetSize + own.size());
    const QList<QJsonObject> sent = FleetProcess::expectedDevices(expectFile);
    QCOMPARE(sent.size(), fleetSize);
    // Counts the fleet's devices by model while they are compared, for the totals checked further
    // down.
    QMap<QString, int> perModel;
    for (const QJsonObject &device : sent) {
        const QString mac = device.value("devmac").toString();
        const QString model = DeviceClassifier::label(DeviceClassifier::classify(
            device.value("chip").toString(), device.value("devtype").toString()));
        ++perModel[model];
        // Counting the matches catches a device that is absent as well as one listed twice, which
        // a search for the first match would miss.
        int matching = 0;
        for (const Series &s : devices()) {
            if (s.labels.value("mac") != mac)
                continue;
            ++matching;
            const QMap<QString, QString> expected {
                { "interface", NetnsLab::toolAddress },
                { "mac", mac },
                { "ip", device.value("devaddr").toString() },
                { "id", QString::number(device.value("id").toInt()) },
                { "model", model },
                { "name", device.value("alias").toString() },
                { "firmware", device.value("version").toString() }
            };
            // The whole label set has to match, so an additional label fails as well.
            QCOMPARE(s.labels, expected);
            QCOMPARE(s.value, QByteArray("1"));
        }
        QCOMPARE(matching, 1);
    }
    // The test's own devices: each one series, its name as a terminal shows it.
    for (const auto &device : own) {
        int matching = 0;
        for (const Series &s : devices()) {
            if (s.labels.value("mac") == device.first) {
                ++matching;
                QCOMPARE(s.labels.value("name"), stored(device.second));
            }
        }
        QCOMPARE(matching, 1);
    }
    // The ellipsis at the end shows that the long name was in fact shortened.
    QVERIFY(stored(invalid).endsWith(QChar(0x2026)));
    // A forged fake_series would stand out by its name here. The other forged line has a permitted
    // name, but it would have raised the device count checked above.
    for (const Series &s : std::as_const(series))
        QVERIFY2(s.name.startsWith("talvorn_discovery_") || s.name.startsWith("node_")
                     || s.name.startsWith("go_") || s.name.startsWith("process_")
                     || s.name.startsWith("promhttp_"),
                 s.name.constData());
    // The replies the factory builds are classified as transmitters, so the test's three devices
    // are added to that model.
    perModel[DeviceClassifier::transmitterLabel()] += own.size();
    // A model no device has gives 0 from the map, and valueOf would give -1 for an absent series,
    // so each kind has to be exported even when its count is zero.
    for (int kind = DeviceClassifier::Transmitter; kind < DeviceClassifier::KindCount; ++kind) {
        const QString model = DeviceClassifier::label(DeviceClassifier::Kind(kind));
        QCOMPARE(valueOf("talvorn_discovery_devices", "model", model),
                 double(perModel.value(model)));
    }
    QCOMPARE(valueOf("talvorn_discovery_devices", "model", "unknown"), 0.0);
    QCOMPARE(valueOf("talvorn_discovery_last_search_success"), 1.0);
    // The exporter sets this to 1 when it cannot read or parse a file, so 0 means it accepted the
    // whole file.
    QCOMPARE(valueOf("node_textfile_scrape_error"), 0.0);
    QVERIFY(valueOf("node_textfile_mtime_seconds", "file", file) > 0);

    // Prometheus' linter reads the scrape as the central server would.
    QProcess check;
    // This command reads the metrics from standard input, so it waits until the write channel is
    // closed below.
    check.start(m_promtool, { "check", "metrics" });
    QVERIFY(check.waitForStarted());
    check.write(body);
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(30000));
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    // Remarks about style or naming count as failures too, so the output has to be empty besides
    // the exit code being 0.
    QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

    // Gone after goneAfter searches without them (the one running at the
    // stop may have heard them last).
    QVERIFY2(until([&] { return devices().size() == own.size(); }), body.constData());
    // With goneAfter at 3, at least 2 more searches must have been counted since the stop; the one
    // under way then accounts for the difference.
    QVERIFY2(valueOf("talvorn_discovery_searches_total") - searchesAtStop >= goneAfter - 1,
             body.constData());
    // These totals only grow: 12 devices went, and 15 were new once each. A device that dropped
    // out for a while and came back would push both too high.
    QCOMPARE(valueOf("talvorn_discovery_device_changes_total", "change", "gone"),
             double(fleetSize));
    QCOMPARE(valueOf("talvorn_discovery_device_changes_total", "change", "new"),
             double(fleetSize + own.size()));
    QCOMPARE(valueOf("talvorn_discovery_devices", "model", DeviceClassifier::transmitterLabel()),
             double(own.size()));
    // The model's series stays in the file with 0 after its last device has gone.
    QCOMPARE(valueOf("talvorn_discovery_devices", "model", DeviceClassifier::receiverLabel()), 0.0);

    ::kill(pid_t(cli.processId()), SIGINT);
    // The interrupt must end the watch in good order within 5 s, with exit code 0, as no write
    // failed.
    QVERIFY(cli.waitForFinished(5000));
    ::close(fd);
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(!err.contains("cannot write"), err.constData());
    QCOMPARE(cli.exitCode(), 0);
}

void TestMetricsLab::singleSearch_data()
{
    // Relative to the test's temporary folder; empty means that folder itself.
    QTest::addColumn<QString>("folder");
    // What stands at the file's name before: nothing, or a device node, a
    // pipe, a folder, or a link another user planted in a sticky folder.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("exitCode");
    // Part of the expected error text. Empty means the file is to be written, and singleSearch
    // chooses its checks by that.
    QTest::addColumn<QString>("message");
    QTest::newRow("written after the search") << ""
                                              << "" << false << 0 << "";
    // As the service runs it: another user, no capability, no way to gain one.
    QTest::newRow("by a user without capabilities") << ""
                                                    << "" << true << 0 << "";
    QTest::newRow("a folder that is not there") << "missing"
                                                << "" << false << 2 << "its folder does not exist";
    // Never replaced, as root would replace /dev/null.
    QTest::newRow("a device node")
        << ""
        << "device" << false << 2 << "site.prom: it is a device, not a regular file";
    QTest::newRow("a pipe") << ""
                            << "pipe" << false << 2
                            << "site.prom: it is a pipe, not a regular file";
    QTest::newRow("a folder") << ""
                              << "folder" << false << 2 << "site.prom: it is a folder";
    // Another user owns the folder that holds ours and has swapped it for a
    // link: root refuses to follow it anywhere.
    QTest::newRow("a folder another user swapped for a link")
        << "theirs/textfiles"
        << "redirected" << false << 2
        << "site.prom: its folder is reached through a folder another user owns";
    // Root replaces the link itself and never makes the file it leads to.
    QTest::newRow("a link planted by another user") << ""
                                                    << "link" << false << 0 << "";
}

void TestMetricsLab::singleSearch()
{
    QFETCH(QString, folder);
    QFETCH(QString, before);
    QFETCH(bool, unprivileged);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = QDir(dir.filePath(folder)).filePath(QStringLiteral("site.prom"));
    // The system calls below take the path as bytes in the file system's encoding.
    const QByteArray name = QFile::encodeName(file);
    // The target of the planted link. It is never created here, so its existence afterwards would
    // prove that something wrote through the link.
    const QString chosen = dir.filePath(QStringLiteral("elsewhere/chosen"));
    if (before == "device") {
        // The null device's numbers, in a folder of our own.
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else if (before == "pipe") {
        QCOMPARE(::mkfifo(name.constData(), 0666), 0);
    } else if (before == "folder") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("site.prom")));
    } else if (before == "redirected") {
        // Builds theirs/textfiles as a link to elsewhere, with both theirs and the link owned by
        // user 65534, so the path to site.prom passes through a folder that is not root's.
        const QByteArray theirs = QFile::encodeName(dir.filePath(QStringLiteral("theirs")));
        const QByteArray link = theirs + "/textfiles";
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("theirs"))
                && QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
        QCOMPARE(::chown(theirs.constData(), 65534, 65534), 0);
        QCOMPARE(
            ::symlink(QFile::encodeName(dir.filePath("elsewhere")).constData(), link.constData()),
            0);
        QCOMPARE(::lchown(link.constData(), 65534, 65534), 0);
    } else if (before == "link") {
        // A folder anyone may add to, as /tmp; the link is another user's.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
        QCOMPARE(::symlink(QFile::encodeName(chosen).constData(), name.constData()), 0);
        // lchown changes the link itself; chown would follow it to a target that does not exist
        // and fail.
        QCOMPARE(::lchown(name.constData(), 65534, 65534), 0);
    }
    struct stat beforeStat
    {
    };
    // lstat does not follow a link at the file's own name, so the record is of what stands there,
    // not of where it leads. For the rows with nothing there, stood is false and has to stay
    // false.
    const bool stood = ::lstat(name.constData(), &beforeStat) == 0;
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "5" }, &error), qPrintable(error));
    const QStringList arguments { "-i", NetnsLab::toolAddress, "--duration",
                                  "1",  "--metrics-file",      file };
    QStringList line = command(arguments);
    if (unprivileged) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        // A temporary folder is open to its owner alone. User 65534 is neither the owner nor in
        // the group, so the permissions for others have to let it create the file.
        QVERIFY(QFile::setPermissions(dir.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
        // Entering the namespace comes first because it needs privileges that setpriv then gives
        // up for good.
        line = m_lab->execIn(m_lab->toolNamespace())
            << setpriv << "--reuid=65534"
            << "--regid=65534"
            << "--clear-groups"
            << "--inh-caps=-all"
            << "--bounding-set=-all"
            << "--no-new-privs" << QStringLiteral(CLI_BIN) << arguments;
    }
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForFinished(15000));
    // Stopped before its requests are counted, so that the number is final.
    QVERIFY(fleet.stop());
    const int requests = fleet.requests.size();
    const QByteArray err = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), exitCode);
    if (!message.isEmpty()) {
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        // Told before any request left, and what stood there is as it was.
        QCOMPARE(requests, 0);
        struct stat afterStat
        {
        };
        // Something that stood there must still be there, and a name that was free must not have
        // been taken.
        QCOMPARE(::lstat(name.constData(), &afterStat) == 0, stood);
        if (stood) {
            // The inode shows that the node was not replaced by another; mode and device number
            // show that it was not altered.
            QCOMPARE(afterStat.st_ino, beforeStat.st_ino);
            QCOMPARE(afterStat.st_mode, beforeStat.st_mode);
            QCOMPARE(afterStat.st_rdev, beforeStat.st_rdev);
        }
        return;
    }
    if (before == "link") {
        // The link must have been replaced by a regular file of root's, and its target must not
        // have been made.
        QVERIFY(!QFileInfo::exists(chosen));
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(QFileInfo(file).ownerId(), uint(0));
        // Hidden entries are listed too, so a temporary file left behind the link would be found.
        QCOMPARE(QDir(dir.filePath("elsewhere"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    if (unprivileged)
        QCOMPARE(QFileInfo(file).ownerId(), uint(65534));
    QList<Series> series;
    QVERIFY(parseScrape(written.readAll(), &series));
    // One series for each of the 5 devices of the fleet.
    QCOMPARE(named(series, "talvorn_discovery_device_info").size(), 5);
    const QList<Series> newOnes = named(series, "talvorn_discovery_last_search_devices");
    // One series for each kind of change. A single search has nothing earlier to compare with, so
    // all 5 devices count as new.
    QCOMPARE(newOnes.size(), 3);
    QCOMPARE(newOnes.at(0).labels.value("change"), QString("new"));
    QCOMPARE(newOnes.at(0).value, QByteArray("5"));
}

void TestMetricsLab::failedWritesAreToldAndTheWatchGoesOn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("site.prom"));
    QStringList line = command(
        { "-i", NetnsLab::toolAddress, "--watch", "0.3", "--metrics-file", file });
    QProcess cli;
    cli.start(line.takeFirst(), line);
    QVERIFY(cli.waitForStarted());
    QByteArray err;
    // Collects the error output while it waits, so err holds everything printed so far and
    // conditions can search it. Gives up after 10 s.
    const auto waitFor = [&](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000) {
            cli.waitForReadyRead(100);
            err += cli.readAllStandardError();
        }
        return done();
    };
    // One write has to succeed first, so that the later failure comes in the middle of a running
    // watch.
    QVERIFY(waitFor([&] { return QFileInfo(file).isFile(); }));
    // A folder where the file should go: each write fails, for one reason.
    // Again should a write come between taking the file away and making the folder.
    for (int tries = 0; tries < 10 && !QFileInfo(file).isDir(); ++tries) {
        // If the watch writes the file again before mkpath runs, mkpath fails on it and the next
        // try removes it again. The inner folder keeps site.prom from being empty, so a plain
        // rmdir could not clear it away.
        QFile::remove(file);
        QDir(dir.path()).mkpath(QStringLiteral("site.prom/in the way"));
    }
    QVERIFY(QFileInfo(file).isDir());
    QVERIFY(waitFor([&] { return err.contains("cannot write the metrics file"); }));
    // At --watch 0.3 a second leaves time for further failed writes, yet the same reason may be
    // told only once.
    QTest::qWait(1000);
    err += cli.readAllStandardError();
    QCOMPARE(err.count("cannot write the metrics file"), 1);
    QVERIFY(cli.state() == QProcess::Running);
    // Takes the inner folder away as well, which frees the name for the next write.
    QVERIFY(QDir(file).removeRecursively());
    QVERIFY2(waitFor([&] { return err.contains("is written again"); }), err.constData());
    QVERIFY(QFileInfo(file).isFile());

    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(5000));
    err += cli.readAllStandardError();
    // Ends with 2 although writing had recovered: failures during the watch still show in the exit
    // code.
    QCOMPARE(cli.exitCode(), 2);
    // Both numbers must start with a digit from 1 to 9, so "3 of 9 writes" matches and "0 of 9
    // writes" does not.
    QVERIFY2(QRegularExpression(
                 "[1-9][0-9]* of [1-9][0-9]* writes of the metrics file .*site.prom failed")
                 .match(QString::fromUtf8(err))
                 .hasMatch(),
             err.constData());
}

QTEST_MAIN(TestMetricsLab)
#include "tst_metricslab.moc"
