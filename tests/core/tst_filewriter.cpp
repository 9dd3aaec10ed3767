// SPDX-License-Identifier: MIT
// The one writer of every file the programs write: a whole new file or the
// old one as it was, a link in the last component replaced and never
// followed, nothing but a regular file replaced; and the window's reading
// of regular files only.
#include "core/format/csvformat.h"
#include "core/format/textformat.h"
#include "core/io/filewriter.h"
#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"
#include "core/survey/savedlist.h"
#include "devicerecords.h"
#include "platformtext.h"
#include "nonregularfile.h"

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

// As the window's Save writes the text export.
bool save(const QString &path, const QList<DEVICEINFO> &devices, QString *error)
{
    FileWriter::Options options;
    options.textLineEnds = true;
    options.inPlace = true;
    FileError failure;
    const bool saved = FileWriter::write(path, TextFormat::write(devices), options, &failure);
    if (error)
        *error = failure.reason;
    return saved;
}

// As the command line's -o writes.
bool output(const QString &path, const QByteArray &bytes, QString *error)
{
    FileWriter::Options options;
    options.streams = true;
    options.inPlace = true;
    FileError failure;
    const bool written = FileWriter::write(path, bytes, options, &failure);
    if (error)
        *error = failure.reason;
    return written;
}

// As the watch writes its metrics file.
bool metrics(const QString &path, const QByteArray &bytes, QString *error)
{
    FileWriter::Options options;
    options.mode = 0644;
    FileError failure;
    const bool written = FileWriter::write(path, bytes, options, &failure);
    if (error)
        *error = failure.reason;
    return written;
}

// As the writer named ("save", "output" or "metrics") writes bytes; Save
// writes an empty list.
bool writeAs(const QString &writer, const QString &path, const QByteArray &bytes, QString *error)
{
    return writer == QLatin1String("save")  ? save(path, {}, error)
        : writer == QLatin1String("output") ? output(path, bytes, error)
                                            : metrics(path, bytes, error);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestFileWriter : public QObject
{
    Q_OBJECT

private slots:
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
    void replacesALinkNeverItsTarget_data();
    void replacesALinkNeverItsTarget();
    void followsOnlyATrustedLinkToADevice_data();
    void followsOnlyATrustedLinkToADevice();
    void refusesAFolderAnotherUserCanRedirect_data();
    void refusesAFolderAnotherUserCanRedirect();
    void writesTheLongestName_data();
    void writesTheLongestName();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void checksBeforeItWrites_data();
    void checksBeforeItWrites();
    void permissions_data();
    void permissions();
    void readsOnlyARegularFileAtOnce_data();
    void readsOnlyARegularFileAtOnce();
    void messagesStayOneLine_data();
    void messagesStayOneLine();

private:
    QTemporaryDir m_dir;
};

void TestFileWriter::emptyListWritesEmptyFile()
{
    const QString path = m_dir.filePath("empty.txt");
    QVERIFY(save(path, {}, nullptr));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestFileWriter::replacesExistingFile()
{
    const QString path = m_dir.filePath("old.txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    const QList<DEVICEINFO> devices { reported({ { "id", 9 } }) };
    QVERIFY(save(path, devices, nullptr));
    QCOMPARE(readAll(path), inTextMode("{\n    \"id\": 9\n}\n"));
}

void TestFileWriter::failureKeepsOldFileAndSaysWhy()
{
    // A directory stands where the file should go: nothing may be lost or
    // reported as saved.
    const QString path = m_dir.filePath("taken");
    QVERIFY(QDir(m_dir.path()).mkdir("taken"));
    QString error;
    QVERIFY(!save(path, { reported({ { "id", 1 } }) }, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path).isDir());

    QVERIFY(!save(m_dir.filePath("no/such/dir/file.txt"), {}, &error));
    QCOMPARE(error, missingFolderReason());
}

void TestFileWriter::savesOverWritableFileInReadOnlyFolder()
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
    QVERIFY2(save(path, devices, &error), qPrintable(error));
    QCOMPARE(readAll(path), TextFormat::write(devices));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "devices.txt" });

    error.clear();
    QVERIFY(!save(folder + "/new.txt", devices, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(folder + "/new.txt"));
}

void TestFileWriter::replaceInPlaceKeepsOldBytes_data()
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

void TestFileWriter::replaceInPlaceKeepsOldBytes()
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
    const bool saved = FileWriter::replaceInPlace(file, bytes, &error);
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

void TestFileWriter::writesToADevice()
{
#ifdef _WIN32
    QSKIP("no /dev/null");
#else
    // -o writes to it as it is; Save refuses it. Neither replaces it by a
    // file, also not as root.
    QString error;
    QVERIFY2(output("/dev/null", "{}\n", &error), qPrintable(error));
    QVERIFY(!save("/dev/null", { reported({ { "id", 1 } }) }, &error));
    QCOMPARE(error, QString("it is a device, not a regular file"));
    struct stat status;
    QCOMPARE(stat("/dev/null", &status), 0);
    QVERIFY(S_ISCHR(status.st_mode));
#endif
}

void TestFileWriter::writesWhatItOpenedInPlace_data()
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

void TestFileWriter::writesWhatItOpenedInPlace()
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
        const bool written = output(path.arg(ends[1]), bytes, &error);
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
    const bool written = output(path, bytes, &error);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readAll(log), "earlier line\n" + bytes);
    struct stat after;
    QCOMPARE(stat(QFile::encodeName(log).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
#endif
}

void TestFileWriter::inPlaceKeepsACopyUntilDone_data()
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

void TestFileWriter::inPlaceKeepsACopyUntilDone()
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
    const bool saved = FileWriter::writeInPlace(file, bytes, &error);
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

void TestFileWriter::replacesALinkNeverItsTarget_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("targetExists");
    for (const char *writer : { "save", "output", "metrics" }) {
        QTest::addRow("%s, over a link to a file", writer) << writer << true;
        QTest::addRow("%s, over a link to no file yet", writer) << writer << false;
    }
}

// A link in the last component is a name like any other: the new file takes
// its place, and what it led to is never made, written or emptied.
void TestFileWriter::replacesALinkNeverItsTarget()
{
#ifdef _WIN32
    QSKIP("links are made with POSIX calls");
#else
    QFETCH(QString, writer);
    QFETCH(bool, targetExists);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(QDir(top.path()).mkdir("out") && QDir(top.path()).mkdir("elsewhere"));
    const QString target = top.filePath("elsewhere/chosen");
    const QString path = top.filePath("out/site.prom");
    if (targetExists) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept\n");
    }
    QVERIFY(NonRegularFile::link(target, path));
    const QByteArray bytes = "talvorn_discovery_test 1\n";
    QString error;
    const bool written = writeAs(writer, path, bytes, &error);
    QVERIFY2(written, qPrintable(error));
    struct stat named;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &named), 0);
    QVERIFY2(S_ISREG(named.st_mode), "the link is still there");
    QCOMPARE(readAll(path), writer == "save" ? QByteArray() : bytes);
    QCOMPARE(entries(top.filePath("elsewhere")),
             targetExists ? QStringList { "chosen" } : QStringList());
    if (targetExists)
        QCOMPARE(readAll(target), QByteArray("kept\n"));
    QCOMPARE(entries(top.filePath("out")), QStringList { "site.prom" });
#endif
}

void TestFileWriter::followsOnlyATrustedLinkToADevice_data()
{
    QTest::addColumn<bool>("othersLink");
    QTest::newRow("our own link") << false;
    QTest::newRow("another user's link in their folder") << true;
}

// -o follows a link to a device only where we or root made it (/dev/stdout):
// outside a sticky folder the system would let a root run follow another
// user's link onto a disk, so such a link is replaced like any other name.
void TestFileWriter::followsOnlyATrustedLinkToADevice()
{
#ifdef _WIN32
    QSKIP("links are made with POSIX calls");
#else
    QFETCH(bool, othersLink);
    constexpr uid_t other = 65534;
    if (othersLink && geteuid() != 0)
        QSKIP("only root can make a link another user owns");
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(QDir(top.path()).mkdir("theirs"));
    const QByteArray folder = QFile::encodeName(top.filePath("theirs"));
    const QString path = top.filePath("theirs/list.txt");
    const QByteArray name = QFile::encodeName(path);
    if (othersLink)
        QCOMPARE(::chown(folder.constData(), other, other), 0);
    QVERIFY(NonRegularFile::link("/dev/null", path, othersLink ? other : uid_t(-1)));
    const QByteArray bytes = "{}\n";
    QString error;
    QVERIFY2(output(path, bytes, &error), qPrintable(error));
    struct stat named;
    QCOMPARE(::lstat(name.constData(), &named), 0);
    if (othersLink) {
        QVERIFY2(S_ISREG(named.st_mode), "another user's link was followed");
        QCOMPARE(readAll(path), bytes);
    } else {
        QVERIFY2(S_ISLNK(named.st_mode), "our own link was replaced");
    }
    QCOMPARE(entries(top.filePath("theirs")), QStringList { "list.txt" });
    struct stat device;
    QCOMPARE(::stat("/dev/null", &device), 0);
    QVERIFY(S_ISCHR(device.st_mode));
#endif
}

void TestFileWriter::refusesAFolderAnotherUserCanRedirect_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("refused");
    for (const char *writer : { "metrics", "output" }) {
        QTest::addRow("%s, their folder in their folder", writer)
            << writer << "their folder" << false;
        QTest::addRow("%s, our link in our folder", writer) << writer << "our link" << false;
        QTest::addRow("%s, their link in their folder, to ours", writer)
            << writer << "their link" << true;
        QTest::addRow("%s, their link, further down the path", writer)
            << writer << "their link, deeper" << true;
        QTest::addRow("%s, their link climbing out by ..", writer)
            << writer << "their link, relative" << true;
    }
}

// A root watch writes into a folder inside one another user owns (as
// node_exporter's folder often is); that user may swap the folder for a
// link to /etc at any time, so root never passes from their folder into
// one that is not theirs, and nothing there is made, replaced or written
// through (our own link to a device included).
void TestFileWriter::refusesAFolderAnotherUserCanRedirect()
{
#ifdef _WIN32
    QSKIP("owners are POSIX");
#else
    QFETCH(QString, writer);
    QFETCH(QString, layout);
    QFETCH(bool, refused);
    constexpr uid_t other = 65534;
    if (geteuid() != 0)
        QSKIP("only root can make a folder another user owns");
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(QDir(top.path()).mkpath("theirs") && QDir(top.path()).mkpath("ours/sub"));
    const QByteArray theirs = QFile::encodeName(top.filePath("theirs"));
    QCOMPARE(::chown(theirs.constData(), other, other), 0);
    const QByteArray textfiles = theirs + "/textfiles";
    if (layout == "their folder") {
        QCOMPARE(::mkdir(textfiles.constData(), 0755), 0);
        QCOMPARE(::chown(textfiles.constData(), other, other), 0);
    } else if (layout == "our link") {
        QVERIFY(NonRegularFile::link(top.filePath("ours"), top.filePath("link")));
    } else {
        const QString target = layout == "their link, relative" ? QStringLiteral("../ours")
                                                                : top.filePath("ours");
        QVERIFY(NonRegularFile::link(target, top.filePath("theirs/textfiles"), other));
    }
    const QString path = layout == "our link" ? top.filePath("link/site.prom")
        : layout == "their link, deeper"      ? top.filePath("theirs/textfiles/sub/site.prom")
                                              : top.filePath("theirs/textfiles/site.prom");
    const QString landing = layout == "their link, deeper" ? top.filePath("ours/sub")
                                                           : top.filePath("ours");
    // Where a redirect lands, a link of ours to a device, which -o would
    // follow from a path it trusts.
    const QByteArray planted = QFile::encodeName(landing + "/site.prom");
    if (refused)
        QVERIFY(NonRegularFile::link("/dev/null", landing + "/site.prom"));
    const QStringList landed = entries(landing);
    const QByteArray bytes = "talvorn_discovery_test 1\n";
    QString error;
    const bool written = writeAs(writer, path, bytes, &error);
    if (refused) {
        QVERIFY2(!written, "root followed another user's link");
        QCOMPARE(error, QString("its folder is reached through a folder another user owns"));
        QCOMPARE(entries(landing), landed);
        struct stat named;
        QCOMPARE(::lstat(planted.constData(), &named), 0);
        QVERIFY(S_ISLNK(named.st_mode));
    } else {
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(readAll(path), bytes);
    }
#endif
}

void TestFileWriter::writesTheLongestName_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("name");
    for (const char *writer : { "save", "output", "metrics" }) {
        QTest::addRow("%s, ASCII", writer) << writer << QString(255, QLatin1Char('a'));
        // Two bytes a letter: the new file's name must not end half-way
        // through one.
        QTest::addRow("%s, two-byte letters", writer)
            << writer << QString(127, QChar(0x00e9)) + QLatin1Char('a');
    }
}

// A name as long as the file system allows is written like any other: the
// new file beside it is named within the same limit.
void TestFileWriter::writesTheLongestName()
{
    QFETCH(QString, writer);
    QFETCH(QString, name);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString path = top.filePath(name);
    {
        QFile old(path);
        if (!old.open(QIODevice::WriteOnly))
            QSKIP("this file system takes no name that long");
        old.write("old\n");
    }
    const QByteArray bytes = "talvorn_discovery_test 1\n";
    QString error;
    const bool written = writeAs(writer, path, bytes, &error);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readAll(path), writer == "save" ? QByteArray() : bytes);
    QCOMPARE(entries(top.path()), QStringList { name });
}

void TestFileWriter::checksBeforeItWrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("streams");
    QTest::addColumn<QString>("reason"); // empty: it may be written
    QTest::newRow("nothing yet") << "none" << false << "";
    QTest::newRow("a regular file") << "file" << false << "";
    QTest::newRow("a missing folder") << "no folder" << false << "its folder does not exist";
    QTest::newRow("a missing folder, streams")
        << "no folder" << true << "its folder does not exist";
    QTest::newRow("a folder, streams") << "folder" << true << "it is a folder";
    QTest::newRow("a pipe") << "pipe" << false << "it is a pipe, not a regular file";
    // What opening it gives decides, and it is not opened to find out: a
    // pipe no one reads would hold the check.
    QTest::newRow("a pipe, streams") << "pipe" << true << "";
    QTest::newRow("a device") << "device" << false << "it is a device, not a regular file";
    QTest::newRow("a device, streams") << "device" << true << "";
}

void TestFileWriter::checksBeforeItWrites()
{
#ifdef _WIN32
    QSKIP("pipes and devices in the file system are POSIX");
#else
    QFETCH(QString, kind);
    QFETCH(bool, streams);
    QFETCH(QString, reason);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QString path = top.filePath("list.csv");
    if (kind == "file") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\n") == 4);
    } else if (kind == "no folder")
        path = top.filePath("no/such/list.csv");
    else if (kind == "folder")
        QVERIFY(QDir(top.path()).mkdir("list.csv"));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "device")
        path = QStringLiteral("/dev/null");
    FileWriter::Options options;
    options.streams = streams;
    options.inPlace = streams;
    FileError error;
    QCOMPARE(FileWriter::canWrite(path, options, &error), reason.isEmpty());
    QCOMPARE(error.reason, reason);
    if (!reason.isEmpty())
        QCOMPARE(error.path, path);
    // The check writes nothing.
    if (kind == "file")
        QCOMPARE(readAll(path), QByteArray("old\n"));
    else if (kind == "none")
        QVERIFY(!QFileInfo::exists(path));
#endif
}

void TestFileWriter::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    for (const char *writer : { "save", "metrics" }) {
        QTest::addRow("%s, a folder", writer) << writer << "folder"
                                              << "it is a folder";
        QTest::addRow("%s, a pipe", writer) << writer << "pipe"
                                            << "it is a pipe, not a regular file";
        QTest::addRow("%s, a socket", writer) << writer << "socket"
                                              << "it is a socket, not a regular file";
    }
}

// What is not a regular file is neither written into nor replaced, and the
// check before a watch's first request says the same.
void TestFileWriter::refusesWhatIsNoRegularFile()
{
#ifdef _WIN32
    QSKIP("pipes and sockets in the file system are POSIX");
#else
    QFETCH(QString, writer);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    NonRegularFile special("site.prom");
    QVERIFY(special.isValid());
    const QString path = special.path();
    const QByteArray name = special.name();
    QVERIFY(special.make(kind));
    struct stat before;
    QCOMPARE(::lstat(name.constData(), &before), 0);

    FileError checked;
    QVERIFY(!FileWriter::isReplaceable(path, &checked));
    QCOMPARE(checked.reason, reason);
    QString error;
    const bool written = writer == "save" ? save(path, { reported({ { "id", 1 } }) }, &error)
                                          : metrics(path, "talvorn_discovery_test 1\n", &error);
    QVERIFY(!written);
    QCOMPARE(error, reason);
    struct stat after;
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(entries(special.folder()), QStringList { "site.prom" });
    QVERIFY(special.nothingWritten());
#endif
}

void TestFileWriter::permissions_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("umask");
    // The old file's mode; -1 where there is none.
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("mode");
    QTest::newRow("new, umask 022") << "save" << 022 << -1 << 0644;
    QTest::newRow("new, umask 027") << "save" << 027 << -1 << 0640;
    QTest::newRow("over a private file") << "save" << 022 << 0600 << 0600;
    QTest::newRow("over a set-user file") << "save" << 022 << 04755 << 0755;
    QTest::newRow("metrics, new, umask 077") << "metrics" << 077 << -1 << 0644;
    QTest::newRow("metrics, over a private file") << "metrics" << 022 << 0600 << 0644;
}

void TestFileWriter::permissions()
{
#ifdef _WIN32
    QSKIP("modes are POSIX");
#else
    QFETCH(QString, writer);
    QFETCH(int, umask);
    QFETCH(int, oldMode);
    QFETCH(int, mode);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString path = top.filePath("list.txt");
    const QByteArray name = QFile::encodeName(path);
    if (oldMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();
        QCOMPARE(::chmod(name.constData(), mode_t(oldMode)), 0);
    }
    const mode_t umaskBefore = ::umask(mode_t(umask));
    QString error;
    const bool written = writeAs(writer, path, "", &error);
    ::umask(umaskBefore);
    QVERIFY2(written, qPrintable(error));
    struct stat status;
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), mode);
#endif
}

void TestFileWriter::readsOnlyARegularFileAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a regular file") << "file" << QString();
    QTest::newRow("a pipe nobody writes") << "pipe"
                                          << "it is not a regular file";
    QTest::newRow("a folder") << "folder"
                              << "it is a folder";
    QTest::newRow("nothing") << "none" << qt_error_string(ENOENT);
}

// The window's compare reads only a regular file, and says so at once for
// anything else; the command line's read() still takes a pipe.
void TestFileWriter::readsOnlyARegularFileAtOnce()
{
#ifdef _WIN32
    QSKIP("pipes in the file system are POSIX");
#else
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    NonRegularFile special("list.txt");
    QVERIFY(special.isValid());
    const QString path = special.path();
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind != "none") {
        // A pipe's writer lets a reader that waited go on at last.
        QVERIFY(special.make(kind, NonRegularFile::LateWriter));
    }
    SavedList::List list;
    QString error;
    const bool read = SavedList::readRegular(path, &list, &error);
    QVERIFY2(special.returnedFirst(), "the read waited for a writer");
    QCOMPARE(read, reason.isEmpty());
    QCOMPARE(error, reason.isEmpty() ? QString() : OutsideText::path(path) + ": " + reason);
#endif
}

void TestFileWriter::messagesStayOneLine_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a write into a missing folder") << "write";
    QTest::newRow("a metrics file that is a folder") << "check";
    QTest::newRow("a saved list that is not there") << "read";
    QTest::newRow("a saved list that is a folder") << "read regular";
    QTest::newRow("a saved list too long") << "read long";
}

// A path holding a line break or a terminal's escape stays one name on one
// line in every message that names it.
void TestFileWriter::messagesStayOneLine()
{
    QFETCH(QString, what);
#ifdef Q_OS_WIN
    // Such a name cannot be made there; a name that is not there still can be told.
    if (what != "write" && what != "read")
        QSKIP("Windows allows no control character in a file's name");
#endif
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString hostile = QStringLiteral("x\nerror: forged line\x1b[2J");
    const QString path = top.filePath(hostile);
    QString message;
    if (what == "write") {
        FileError error;
        QVERIFY(!FileWriter::write(path + "/list.txt", "x", {}, &error));
        message = error.message("cannot write %1: %2");
    } else if (what == "check" || what == "read regular") {
        QVERIFY(QDir(top.path()).mkdir(hostile));
        FileError error;
        if (what == "check") {
            QVERIFY(!FileWriter::isReplaceable(path, &error));
            message = error.message("cannot write the metrics file %1: %2");
        } else {
            SavedList::List list;
            QVERIFY(!SavedList::readRegular(path, &list, &message));
        }
    } else {
        if (what == "read long") {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(SavedList::maxFileBytes + 1));
        }
        SavedList::List list;
        QVERIFY(!SavedList::read(path, &list, &message));
    }
    QVERIFY2(!message.contains('\n') && !message.contains(QChar(0x1b)), qPrintable(message));
    QVERIFY2(message.contains("x\\x0aerror: forged line\\x1b[2J"), qPrintable(message));
}

QTEST_APPLESS_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
