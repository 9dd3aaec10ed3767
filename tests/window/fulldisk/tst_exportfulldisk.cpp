// SPDX-License-Identifier: MIT
// Saving onto a full disk: the old file stays byte for byte and the system's
// reason is told, by the core, the window's Save and the command line's -o,
// whether the new list is written beside the old file or, in a folder we
// may not write, over it in place. exportfulldisk_test.sh runs it on a tiny file
// system of its own.
#include "application.h"
#include "core/io/filewriter.h"
#include "core/format/csvformat.h"
#include "core/format/textformat.h"
#include "core/output/deviceexport.h"
#include "replyfactory.h"
#include "widget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>

namespace {

QList<DEVICEINFO> devices(int count)
{
    QList<DEVICEINFO> list;
    for (int i = 0; i < count; ++i) {
        DEVICEINFO d;
        d.deviceJson = QJsonDocument(ReplyFactory::device(i, QStringLiteral("aa:%1").arg(i),
                                                          QStringLiteral("10.0.0.%1").arg(i)))
                           .toJson(QJsonDocument::Compact);
        list << d;
    }
    return list;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeOld(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes a file until the file system has no byte left.
bool fill(const QString &path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray page(4096, 'f');
    while (filler.write(page) > 0) { }
    while (filler.write("f", 1) > 0) { }
    return filler.error() == QFileDevice::ResourceError;
}

const QString noSpace = qt_error_string(ENOSPC);

// As the window's Save writes: the text export, or the CSV.
bool save(const QString &path, const QList<DEVICEINFO> &list, bool csv, QString *error)
{
    FileWriter::Options options;
    options.textLineEnds = !csv;
    options.inPlace = true;
    FileError failure;
    const bool saved = FileWriter::write(
        path, csv ? CsvFormat::text(list) : TextFormat::write(list), options, &failure);
    *error = failure.reason;
    return saved;
}

} // namespace

class TestExportFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void core_data();
    void core();
    void inPlaceKeepsTheOldListRecoverable_data();
    void inPlaceKeepsTheOldListRecoverable();
    void windowSaysWhy();
    void commandLine_data();
    void commandLine();
    void metricsFile_data();
    void metricsFile();

private:
    // Writes old (if any) as the list's file, fills the disk, and makes the
    // folder read-only unless folderWritable.
    void prepare(const QByteArray &old, bool folderWritable);
    void addColumns();

    QString m_root;
    QString m_folder;
    QString m_path;
};

void TestExportFullDisk::initTestCase()
{
    m_root = qEnvironmentVariable("FULLDISK_DIR");
    if (m_root.isEmpty())
        QSKIP("run by exportfulldisk_test.sh, on a file system of its own");
    m_folder = m_root + "/list";
    m_path = m_folder + "/devices.txt";
    setUpApplication();
}

void TestExportFullDisk::init() { QVERIFY(QDir(m_root).mkdir("list")); }

void TestExportFullDisk::cleanup()
{
    chmod(QFile::encodeName(m_folder).constData(), 0755);
    QDir(m_folder).removeRecursively();
    QFile::remove(m_root + "/filler");
}

void TestExportFullDisk::prepare(const QByteArray &old, bool folderWritable)
{
    if (!old.isNull())
        QVERIFY(writeOld(m_path, old));
    QVERIFY2(fill(m_root + "/filler"), "the file system did not fill up");
    if (!folderWritable)
        QCOMPARE(chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
}

void TestExportFullDisk::addColumns()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("folderWritable");
}

void TestExportFullDisk::core_data()
{
    addColumns();
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("csv");
    for (const bool csv : { false, true }) {
        const char *form = csv ? "CSV" : "text";
        const QByteArray old = csv ? CsvFormat::text(devices(8)) : TextFormat::write(devices(8));
        // Past the old file's last page: these records' CSV lines are short.
        const int longer = csv ? 2000 : 40;
        QTest::addRow("%s beside: longer", form) << old << true << longer << false << csv;
        QTest::addRow("%s beside: shorter", form) << old << true << 2 << false << csv;
        QTest::addRow("%s beside: no old file", form) << QByteArray() << true << 2 << false << csv;
        QTest::addRow("%s in place: longer", form) << old << false << longer << false << csv;
        QTest::addRow("%s in place: longer, the old file empty", form)
            << QByteArray("") << false << longer << false << csv;
        // Written over the old bytes, it needs no space.
        QTest::addRow("%s in place: shorter", form) << old << false << 2 << true << csv;
    }
}

void TestExportFullDisk::core()
{
    QFETCH(QByteArray, old);
    QFETCH(bool, folderWritable);
    QFETCH(int, count);
    QFETCH(bool, saved);
    QFETCH(bool, csv);
    prepare(old, folderWritable);
    const QList<DEVICEINFO> list = devices(count);

    QString error;
    QCOMPARE(save(m_path, list, csv, &error), saved);
    QCOMPARE(error, saved ? QString() : noSpace);
    if (old.isNull())
        QVERIFY(!QFileInfo::exists(m_path));
    else
        QCOMPARE(readAll(m_path),
                 saved ? (csv ? CsvFormat::text(list) : TextFormat::write(list)) : old);
    // No half-written file stays behind.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden),
             old.isNull() ? QStringList() : QStringList { "devices.txt" });
}

void TestExportFullDisk::inPlaceKeepsTheOldListRecoverable_data()
{
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<bool>("tempOnTheFullDisk");
    // Written over in place, an old file's holes take room the disk does not
    // have: the write fails half-way, and so does putting the old bytes back.
    QTest::newRow("fails half-way over a sparse file") << true << false;
    // Where no copy can be kept, nothing is written over, though it would fit.
    QTest::newRow("no room for the copy") << false << true;
}

void TestExportFullDisk::inPlaceKeepsTheOldListRecoverable()
{
    QFETCH(bool, sparse);
    QFETCH(bool, tempOnTheFullDisk);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString tempPath = tempOnTheFullDisk ? m_root : temp.path();
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tempPath));
    {
        QFile old(m_path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(TextFormat::write(devices(2)));
        if (sparse) {
            QVERIFY(old.seek(8 * 4096));
            old.write("the old list's end\n");
        }
    }
    const QByteArray old = readAll(m_path);
    prepare(QByteArray(), false);
    const QList<DEVICEINFO> list = devices(sparse ? 40 : 1);
    QVERIFY(TextFormat::write(list).size() < old.size());

    QString error;
    const bool saved = save(m_path, list, false, &error);
    qputenv("TMPDIR", oldTemp);
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    QVERIFY(!saved);
    const QStringList copies = QDir(tempPath).entryList({ "devices.txt.*.old" }, QDir::Files);
    if (tempOnTheFullDisk) {
        QCOMPARE(
            error,
            QStringLiteral("cannot keep a copy of the old file in %1: %2").arg(m_root, noSpace));
        QCOMPARE(readAll(m_path), old);
        QCOMPARE(copies, QStringList());
        return;
    }
    QCOMPARE(copies.size(), 1);
    const QString copy = temp.filePath(copies.constFirst());
    QCOMPARE(
        error,
        QStringLiteral("%1; the old contents could not be put back: %1; the old file is kept as %2")
            .arg(noSpace, copy));
    QCOMPARE(readAll(copy), old);
}

void TestExportFullDisk::windowSaysWhy()
{
    Widget widget;
    if (widget.hostIdentifier().isEmpty())
        QSKIP("no interface to take replies on");
    for (int i = 0; i < 30; ++i)
        widget.processReply(
            ReplyFactory::datagram(widget.hostIdentifier(),
                                   ReplyFactory::device(i, QStringLiteral("aa:%1").arg(i),
                                                        QStringLiteral("10.0.0.%1").arg(i))));
    QCOMPARE(widget.devices().size(), 30);
    const QByteArray old = "the old list\n";
    prepare(old, true);

    QString text;
    QTimer::singleShot(0, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    QVERIFY(!widget.saveDevices(m_path));
    QCOMPARE(text, QStringLiteral("Could not save the device list to %1: %2").arg(m_path, noSpace));
    QCOMPARE(readAll(m_path), old);
}

void TestExportFullDisk::commandLine_data()
{
    addColumns();
    QTest::newRow("beside") << QByteArray("old\n") << true;
    // A header fits in the page a non-empty old file already has.
    QTest::newRow("in place, over an empty file") << QByteArray("") << false;
}

// Its -o with no device found still writes the CSV header, which needs space.
void TestExportFullDisk::commandLine()
{
    const QString cli = qEnvironmentVariable("FULLDISK_CLI");
    if (cli.isEmpty())
        QSKIP("no command line, or no veth pair for its search");
    QFETCH(QByteArray, old);
    QFETCH(bool, folderWritable);
    prepare(old, folderWritable);

    QProcess process;
    process.start(cli,
                  { "-i", "10.77.250.1", "--duration", "0.2", "--format", "csv", "-o", m_path });
    QVERIFY(process.waitForFinished(10000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains(QStringLiteral("cannot write %1: %2\n").arg(m_path, noSpace).toUtf8()),
             err.constData());
    QCOMPARE(readAll(m_path), old);
}

void TestExportFullDisk::metricsFile_data()
{
    QTest::addColumn<bool>("watch");
    QTest::newRow("one search") << false;
    // It goes on, says when the file is written again, and ends with status 2.
    QTest::newRow("a watch, until there is room again") << true;
}

// A full disk never leaves a cut metrics file that looks fresh: the old one
// stays whole and the reason is told once.
void TestExportFullDisk::metricsFile()
{
    const QString cli = qEnvironmentVariable("FULLDISK_CLI");
    if (cli.isEmpty())
        QSKIP("no command line, or no veth pair for its search");
    QFETCH(bool, watch);
    const QString path = m_folder + "/site.prom";
    const QByteArray old = "talvorn_discovery_old 1\n";
    QVERIFY(writeOld(path, old));
    prepare(QByteArray(), true);
    const struct stat before = [&] {
        struct stat status
        {
        };
        stat(QFile::encodeName(path).constData(), &status);
        return status;
    }();

    QProcess process;
    QStringList arguments { "-i", "10.77.250.1", "--metrics-file", path };
    arguments << (watch ? QStringList { "--watch", "0.2" } : QStringList { "--duration", "0.2" });
    process.start(cli, arguments);
    QVERIFY(process.waitForStarted());
    const QByteArray told =
        QStringLiteral("cannot write the metrics file %1: %2\n").arg(path, noSpace).toUtf8();
    QByteArray err;
    const auto waitFor = [&](const QByteArray &text) {
        QElapsedTimer waited;
        waited.start();
        while (!err.contains(text) && waited.elapsed() < 10000) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        return err.contains(text);
    };
    QVERIFY2(waitFor(told), err.constData());
    QCOMPARE(readAll(path), old);
    struct stat after
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList { "site.prom" });
    if (watch) {
        // Told once, however many searches fail for the same reason.
        QTest::qWait(1000);
        err += process.readAllStandardError();
        QCOMPARE(err.count(told), 1);
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY(QFile::remove(m_root + "/filler"));
        QVERIFY2(waitFor("the metrics file " + QFile::encodeName(path) + " is written again"),
                 err.constData());
        QVERIFY(readAll(path).contains("talvorn_discovery_last_search_timestamp_seconds"));
        ::kill(pid_t(process.processId()), SIGINT);
    }
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
}

QTEST_MAIN(TestExportFullDisk)
#include "tst_exportfulldisk.moc"
