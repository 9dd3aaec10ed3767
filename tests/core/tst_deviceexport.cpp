// SPDX-License-Identifier: MIT
#include "core/format/textformat.h"
#include "core/output/deviceexport.h"
#include "devicerecords.h"
#include "platformtext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <cstdio>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using DeviceRecords::reported;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A file whose writes stop with an I/O error once failAt bytes have gone
// in, as a disk that fails part-way; later writes go through again unless
// failForever.
class FailingFile : public QFile
{
public:
    FailingFile(const QString &name, qint64 failAt, bool failForever)
        : QFile(name)
        , m_left(failAt)
        , m_failForever(failForever)
    { }

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_left < 0)
            return QFile::writeData(data, len);
        if (m_left == 0) {
            m_left = m_failForever ? 0 : -1;
            errno = EIO;
            return -1;
        }
        const qint64 written = QFile::writeData(data, qMin(len, m_left));
        m_left -= qMax<qint64>(written, 0);
        return written;
    }

private:
    qint64 m_left;
    bool m_failForever;
};

#ifdef _WIN32
// Folder permissions are made with POSIX calls; the Windows build skips this.
class LockedFolder
{
public:
    LockedFolder(const QString &, const QString &) { }
    const char *skipReason() const { return "a read-only folder is made with POSIX calls"; }
};
#else
// While it lives, the test's user may write `file` but add no file to
// `folder`, which holds it. Root ignores folder permissions, so as root the
// file goes to an unprivileged uid that the test then runs as, with the
// folder root's and read-only; any other user gets the folder made
// read-only. Everything is undone on leaving scope, a failed check included.
class LockedFolder
{
public:
    LockedFolder(const QString &folder, const QString &file)
        : m_folder(QFile::encodeName(folder))
    {
        if (geteuid() == 0) {
            if (chown(QFile::encodeName(file).constData(), unprivileged, unprivileged) != 0) {
                m_skip = "cannot hand the file to uid 65534";
                return;
            }
            if (!makeReadOnly())
                return;
            if (seteuid(unprivileged) != 0) {
                m_skip = "cannot run as uid 65534";
                return;
            }
            m_switched = true;
        } else if (!makeReadOnly()) {
            return;
        }
        // Someone with the right to override permissions could add files anyway.
        QFile probe(folder + QLatin1String("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            m_skip = "this user may add files to a read-only folder";
        }
    }

    ~LockedFolder()
    {
        if (m_switched && seteuid(0) != 0)
            qFatal("cannot take back uid 0");
        if (m_readOnly)
            chmod(m_folder.constData(), 0755);
    }

    // Why the folder could not be locked; empty when it is.
    const char *skipReason() const { return m_skip; }

private:
    static constexpr uid_t unprivileged = 65534;

    bool makeReadOnly()
    {
        m_readOnly = chmod(m_folder.constData(), 0555) == 0;
        if (!m_readOnly)
            m_skip = "cannot make the folder read-only";
        return m_readOnly;
    }

    QByteArray m_folder;
    bool m_readOnly = false;
    bool m_switched = false;
    const char *m_skip = "";
};
#endif

} // namespace

class TestDeviceExport : public QObject
{
    Q_OBJECT

private slots:
    void matchesReferenceFile();
    void emptyListWritesEmptyFile();
    void replacesExistingFile();
    void failureKeepsOldFileAndSaysWhy();
    void savesOverWritableFileInReadOnlyFolder();
    void replaceInPlaceKeepsOldBytes_data();
    void replaceInPlaceKeepsOldBytes();
    void writesToADevice();
    void writesWhatItOpenedInPlace_data();
    void writesWhatItOpenedInPlace();
    void inPlaceKeepsACopyUntilDone_data();
    void inPlaceKeepsACopyUntilDone();
    void csvField_data();
    void csvField();
    void csvFile();

private:
    QTemporaryDir m_dir;
};

void TestDeviceExport::matchesReferenceFile()
{
    const QList<DEVICEINFO> devices {
        reported({ { "id", 1 }, { "alias", "left" } }),
        reported({ { "id", 2 }, { "chip", "lq7100a_16m" }, { "alias", "right" } }),
    };
    const QString path = m_dir.filePath("devices.txt");
    QString error;
    QVERIFY2(DeviceExport::writeFile(path, devices, &error), qPrintable(error));
    QCOMPARE(readAll(path), inTextMode(readAll(QFINDTESTDATA("../data/two-devices.txt"))));
    QCOMPARE(inTextMode(TextFormat::write(devices)), readAll(path));
}

void TestDeviceExport::emptyListWritesEmptyFile()
{
    const QString path = m_dir.filePath("empty.txt");
    QVERIFY(DeviceExport::writeFile(path, {}, nullptr));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestDeviceExport::replacesExistingFile()
{
    const QString path = m_dir.filePath("old.txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    const QList<DEVICEINFO> devices { reported({ { "id", 9 } }) };
    QVERIFY(DeviceExport::writeFile(path, devices, nullptr));
    QCOMPARE(readAll(path), inTextMode("{\n    \"id\": 9\n}\n"));
}

void TestDeviceExport::failureKeepsOldFileAndSaysWhy()
{
    // A directory stands where the file should go: nothing may be lost or
    // reported as saved.
    const QString path = m_dir.filePath("taken");
    QVERIFY(QDir(m_dir.path()).mkdir("taken"));
    QString error;
    QVERIFY(!DeviceExport::writeFile(path, { reported({ { "id", 1 } }) }, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path).isDir());

    QVERIFY(!DeviceExport::writeFile(m_dir.filePath("no/such/dir/file.txt"), {}, &error));
    QCOMPARE(error, missingFolderReason());
}

void TestDeviceExport::savesOverWritableFileInReadOnlyFolder()
{
    QTemporaryDir top;
    QVERIFY(top.isValid());
    // The unprivileged user must be able to reach the folder.
    QCOMPARE(chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    const QString folder = top.filePath("locked");
    QVERIFY(QDir(top.path()).mkdir("locked"));
    const QString path = folder + "/devices.txt";
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    const QList<DEVICEINFO> devices { reported({ { "id", 9 } }), reported({ { "id", 10 } }) };

    LockedFolder locked(folder, path);
    if (*locked.skipReason())
        QSKIP(locked.skipReason());

    QString error;
    QVERIFY2(DeviceExport::writeFile(path, devices, &error), qPrintable(error));
    QCOMPARE(readAll(path), TextFormat::write(devices));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "devices.txt" });

    error.clear();
    QVERIFY(!DeviceExport::writeFile(folder + "/new.txt", devices, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(folder + "/new.txt"));
}

void TestDeviceExport::replaceInPlaceKeepsOldBytes_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    // Bytes written before the disk fails; -1 when it does not.
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("failForever");
    QTest::newRow("longer, written") << 10000 << 25000 << -1 << false;
    QTest::newRow("shorter, written") << 10000 << 4000 << -1 << false;
    QTest::newRow("empty, written") << 10000 << 0 << -1 << false;
    QTest::newRow("over an empty file, written") << 0 << 4000 << -1 << false;
    QTest::newRow("longer, fails past the old end") << 10000 << 25000 << 5000 << false;
    QTest::newRow("longer, fails at the first old byte") << 10000 << 25000 << 15000 << false;
    QTest::newRow("longer, fails over the old bytes") << 10000 << 25000 << 20000 << false;
    QTest::newRow("shorter, fails over the old bytes") << 10000 << 4000 << 2000 << false;
    QTest::newRow("fails, and so does putting back") << 10000 << 4000 << 2000 << true;
}

void TestDeviceExport::replaceInPlaceKeepsOldBytes()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(int, failAt);
    QFETCH(bool, failForever);
    QByteArray old(oldSize, 'o');
    for (int i = 0; i < oldSize; i += 100)
        old[i] = char('0' + i / 100 % 10);
    const QByteArray bytes(newSize, 'n');
    const QString path = m_dir.filePath("inplace.txt");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(oldSize));
    }

    FailingFile file(path, failAt, failForever);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QString error;
    const bool saved = DeviceExport::replaceInPlace(file, bytes, &error);
    file.close();
    QCOMPARE(saved, failAt < 0);
    if (failForever) {
        QVERIFY2(
            error.startsWith(qt_error_string(EIO) + "; the old contents could not be put back"),
            qPrintable(error));
        return;
    }
    QCOMPARE(error, saved ? QString() : qt_error_string(EIO));
    QCOMPARE(readAll(path), saved ? bytes : old);
}

void TestDeviceExport::writesToADevice()
{
#ifdef _WIN32
    QSKIP("no /dev/null");
#else
    // Written to as it is: never replaced by a file, also not as root.
    QString error;
    QVERIFY2(DeviceExport::writeFile("/dev/null", { reported({ { "id", 1 } }) }, &error),
             qPrintable(error));
    struct stat status;
    QCOMPARE(stat("/dev/null", &status), 0);
    QVERIFY(S_ISCHR(status.st_mode));
#endif
}

void TestDeviceExport::writesWhatItOpenedInPlace_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("pipe");
    // Our standard output, appended to a file by the shell (>>): whatever the
    // name, the earlier lines stay and the new ones follow them.
    QTest::newRow("/dev/stdout appended to a file") << "/dev/stdout" << false;
    QTest::newRow("/proc/self/fd/1 appended to a file") << "/proc/self/fd/1" << false;
    // A name that leads to a pipe is a stream, whatever the folder holds.
    QTest::newRow("a pipe") << "/dev/fd/%1" << true;
}

void TestDeviceExport::writesWhatItOpenedInPlace()
{
#ifdef _WIN32
    QSKIP("descriptors named by path are POSIX");
#else
    QFETCH(QString, path);
    QFETCH(bool, pipe);
    const QByteArray bytes = "ID,Type\r\n1,TX\r\n";
    QString error;
    if (pipe) {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        const bool written = DeviceExport::writeBytes(path.arg(ends[1]), bytes, QIODevice::NotOpen,
                                                      &error);
        ::close(ends[1]);
        QByteArray read(100, '\0');
        read.resize(int(qMax<ssize_t>(0, ::read(ends[0], read.data(), size_t(read.size())))));
        ::close(ends[0]);
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(read, bytes);
        return;
    }
    const QString log = m_dir.filePath("survey.log");
    {
        QFile earlier(log);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier line\n");
    }
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(log).constData(), &before), 0);
    // Standard output is the log, opened as the shell's >> opens it.
    std::fflush(stdout);
    const int appended = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
    QVERIFY(appended >= 0);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(appended, STDOUT_FILENO);
    ::close(appended);
    const bool written = DeviceExport::writeBytes(path, bytes, QIODevice::NotOpen, &error);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readAll(log), "earlier line\n" + bytes);
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(log).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
#endif
}

void TestDeviceExport::inPlaceKeepsACopyUntilDone_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("failForever");
    QTest::addColumn<bool>("temporaryFolder");
    QTest::newRow("written") << -1 << false << true;
    QTest::newRow("fails, the old bytes put back") << 2000 << false << true;
    // What a crash half-way would leave: the copy is all that is whole.
    QTest::newRow("fails, and so does putting back") << 2000 << true << true;
    QTest::newRow("no temporary folder to keep a copy in") << -1 << false << false;
}

void TestDeviceExport::inPlaceKeepsACopyUntilDone()
{
    QFETCH(int, failAt);
    QFETCH(bool, failForever);
    QFETCH(bool, temporaryFolder);
    QTemporaryDir temp;
    const QString tempPath = temporaryFolder ? temp.path() : temp.filePath("none");
    // Where QDir::tempPath() looks first.
#ifdef _WIN32
    const char *const variable = "TMP";
#else
    const char *const variable = "TMPDIR";
#endif
    const QByteArray oldTemp = qgetenv(variable);
    qputenv(variable, QFile::encodeName(QDir::toNativeSeparators(tempPath)));
    const QByteArray old = QByteArray("old list\n").repeated(1000);
    const QByteArray bytes(4000, 'n');
    const QString path = m_dir.filePath("devices.csv");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    FailingFile file(path, failAt, failForever);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QString error;
    const bool saved = DeviceExport::writeInPlace(file, bytes, &error);
    file.close();
    qputenv(variable, oldTemp);
    if (oldTemp.isNull())
        qunsetenv(variable);

    const QStringList copies = QDir(tempPath).entryList({ "devices.csv.*.old" }, QDir::Files);
    if (!temporaryFolder) {
        QVERIFY(!saved);
        QVERIFY2(error.startsWith("cannot keep a copy of the old file"), qPrintable(error));
        QCOMPARE(readAll(path), old);
        return;
    }
    QCOMPARE(saved, failAt < 0);
    if (!failForever) {
        QCOMPARE(error, saved ? QString() : qt_error_string(EIO));
        QCOMPARE(readAll(path), saved ? bytes : old);
        QCOMPARE(copies, QStringList());
        return;
    }
    QCOMPARE(copies.size(), 1);
    QVERIFY2(error.startsWith(qt_error_string(EIO) + "; the old contents could not be put back: "),
             qPrintable(error));
    const QString kept = QStringLiteral("; the old file is kept as ");
    QVERIFY2(error.contains(kept), qPrintable(error));
    const QFileInfo named(
        QDir::fromNativeSeparators(error.mid(error.lastIndexOf(kept) + kept.size())));
    QCOMPARE(named.fileName(), copies.constFirst());
    QCOMPARE(named.absoluteDir().canonicalPath(), QDir(tempPath).canonicalPath());
    QCOMPARE(readAll(named.filePath()), old);
}

void TestDeviceExport::csvField_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "TVX100T(TX)"
                           << "TVX100T(TX)";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "lobby, left"
                           << "\"lobby, left\"";
    QTest::newRow("quotes") << "the \"big\" one"
                            << "\"the \"\"big\"\" one\"";
    QTest::newRow("line feed") << "a\nb"
                               << "\"a\nb\"";
    QTest::newRow("carriage return inside") << "a\rb"
                                            << "\"a\rb\"";
    // What a spreadsheet would run is made text.
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                             << "\"'=HYPERLINK(\"\"http://x\"\")\"";
    QTest::newRow("plus") << "+1+1"
                          << "'+1+1";
    QTest::newRow("minus formula") << "-2+3"
                                   << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\tx"
                         << "'\tx";
    QTest::newRow("leading carriage return") << "\r=1"
                                             << "\"'\r=1\"";
    QTest::newRow("apostrophe before a formula") << "'=1+1"
                                                 << "''=1+1";
    QTest::newRow("apostrophe before text") << "'quoted"
                                            << "'quoted";
    // A negative ID stays a number.
    QTest::newRow("negative number") << "-1"
                                     << "-1";
    QTest::newRow("negative decimal") << "-1.5"
                                      << "-1.5";
    QTest::newRow("formula sign later") << "a=b"
                                        << "a=b";
    // Control characters are shown, not written: a file holds no NUL or escape.
    QTest::newRow("controls as their symbols")
        << QString("a") + QChar(0) + "\x1b[2J\x7f" << QString::fromUtf8("a\u2400\u241b[2J\u2421");
    QTest::newRow("tab inside kept") << "a\tb"
                                     << "a\tb";
    // A device's \ud800 makes text that is not valid UTF-16: still quoted.
    QTest::newRow("lone surrogate and a comma")
        << QChar(0xd800) + QString(",=1") << QString("\"") + QChar(0xd800) + ",=1\"";
}

void TestDeviceExport::csvField()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(DeviceExport::csvField(value), field);
}

void TestDeviceExport::csvFile()
{
    DEVICEINFO tx = DeviceRecords::device(QStringLiteral("02:00:00:00:00:07"),
                                          QStringLiteral("10.0.0.7"),
                                          QStringLiteral("Hall, \u00e9ast"));
    tx.version = QStringLiteral("=1+1");
    DEVICEINFO unknown;
    const QString path = m_dir.filePath("devices.csv");
    QString error;
    QVERIFY2(DeviceExport::writeCsvFile(path, { tx, unknown }, &error), qPrintable(error));
    const QByteArray expected =
        "ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware\r\n"
        "7,TVX100T(TX),\"Hall, \xc3\xa9"
        "ast\",02:00:00:00:00:07,10.0.0.7,255.255.255.0,10.0.0.254,'=1+1\r\n"
        "-1,,,,,,,\r\n";
    QCOMPARE(readAll(path), expected);
}

QTEST_APPLESS_MAIN(TestDeviceExport)
#include "tst_deviceexport.moc"
