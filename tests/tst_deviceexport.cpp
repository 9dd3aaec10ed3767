// SPDX-License-Identifier: MIT
#include "deviceexport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills only the raw JSON and leaves every other field at its default. The JSON is compact, so the
// indentation in an exported file must come from the export itself.
DEVICEINFO withJson(const QJsonObject &object)
{
    DEVICEINFO d;
    d.deviceJson = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return d;
}

// A file that cannot be opened gives a marker text, which tells it apart from an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Each test writes through DeviceExport::writeFile() and then looks at the disk, not just at the
// result.
class TestDeviceExport : public QObject
{
    Q_OBJECT

private slots:
    void matchesReferenceFile();
    void emptyListWritesEmptyFile();
    void replacesExistingFile();
    void failureKeepsOldFileAndSaysWhy();

private:
    // Shared by all tests, so each uses a file name of its own. The folder goes with its contents
    // when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestDeviceExport::matchesReferenceFile()
{
    const QList<DEVICEINFO> devices {
        withJson({ { "id", 1 }, { "alias", "left" } }),
        withJson({ { "id", 2 }, { "chip", "lq7100a_16m" }, { "alias", "right" } }),
    };
    const QString path = m_dir.filePath("devices.txt");
    QString error;
    QVERIFY2(DeviceExport::writeFile(path, devices, &error), qPrintable(error));
    QCOMPARE(readAll(path), readAll(QFINDTESTDATA("data/two-devices.txt")));
    // The text made in memory and the bytes on disk must be the same, so neither path may format
    // on its own.
    QCOMPARE(DeviceExport::text(devices), readAll(path));
}

void TestDeviceExport::emptyListWritesEmptyFile()
{
    const QString path = m_dir.filePath("empty.txt");
    QVERIFY(DeviceExport::writeFile(path, {}, nullptr));
    // Checked before the size, because QFileInfo also gives size 0 for a file that does not exist.
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestDeviceExport::replacesExistingFile()
{
    const QString path = m_dir.filePath("old.txt");
    {
        // The block closes the file, and so flushes it, before the export replaces it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Far longer than the 16 bytes written next, so a file overwritten without being cut would
        // keep a tail of x.
        old.write(QByteArray(10000, 'x'));
    }
    const QList<DEVICEINFO> devices { withJson({ { "id", 9 } }) };
    QVERIFY(DeviceExport::writeFile(path, devices, nullptr));
    QCOMPARE(readAll(path), QByteArray("{\n    \"id\": 9\n}\n"));
}

void TestDeviceExport::failureKeepsOldFileAndSaysWhy()
{
    // A directory stands where the file should go: nothing may be lost or
    // reported as saved.
    const QString path = m_dir.filePath("taken");
    QVERIFY(QDir(m_dir.path()).mkdir("taken"));
    QString error;
    QVERIFY(!DeviceExport::writeFile(path, { withJson({ { "id", 1 } }) }, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path).isDir());

    // Even with no devices to write, a missing folder is a failure and not an empty success.
    QVERIFY(!DeviceExport::writeFile(m_dir.filePath("no/such/dir/file.txt"), {}, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_APPLESS_MAIN(TestDeviceExport)
#include "tst_deviceexport.moc"
