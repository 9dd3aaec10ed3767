// SPDX-License-Identifier: MIT
#include "core/io/filewriter.h"
#include "core/format/csvformat.h"
#include "core/format/textformat.h"
#include "core/output/deviceexport.h"
#include "devicerecords.h"
#include "platformtext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using DeviceRecords::reported;

namespace {

// Checks the text and CSV exports down to the bytes. Two tests write records through FileWriter
// into a temporary directory and read the files back with readAll(), while csvField() runs a table
// of single values through the quoting. A file that cannot be opened reads as "<unreadable>", so
// the comparison fails and shows why, instead of passing for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestDeviceExport : public QObject
{
    Q_OBJECT

private slots:
    void matchesReferenceFile();
    void csvField_data();
    void csvField();
    void csvFile();

private:
    // Shared by the tests, which therefore use different file names; it is removed with the test
    // object.
    QTemporaryDir m_dir;
};

void TestDeviceExport::matchesReferenceFile()
{
    // One record reports no chip and the other does, so both cases are compared with the
    // reference.
    const QList<DEVICEINFO> devices {
        reported({ { "id", 1 }, { "alias", "left" } }),
        reported({ { "id", 2 }, { "chip", "lq7100a_16m" }, { "alias", "right" } }),
    };
    const QString path = m_dir.filePath("devices.txt");
    FileWriter::Options options;
    options.textLineEnds = true;
    FileError error;
    QVERIFY2(FileWriter::write(path, TextFormat::write(devices), options, &error),
             qPrintable(error.reason));
    // The reference goes through inTextMode() because textLineEnds was asked for when writing.
    QCOMPARE(readAll(path), inTextMode(readAll(QFINDTESTDATA("../data/two-devices.txt"))));
    QCOMPARE(inTextMode(TextFormat::write(devices)), readAll(path));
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
    // Quotes inside are doubled and the whole field is quoted.
    QTest::newRow("quotes") << "the \"big\" one"
                            << "\"the \"\"big\"\" one\"";
    // A line break would end the record if the field were not quoted.
    QTest::newRow("line feed") << "a\nb"
                               << "\"a\nb\"";
    QTest::newRow("carriage return inside") << "a\rb"
                                            << "\"a\rb\"";
    // What a spreadsheet would run is made text.
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                             << "\"'=HYPERLINK(\"\"http://x\"\")\"";
    // The apostrophe alone does not call for quotes: there is no comma, quote or line break here.
    QTest::newRow("plus") << "+1+1"
                          << "'+1+1";
    // A minus sign is let through only before a plain number, as the rows with -1 and -1.5 show.
    QTest::newRow("minus formula") << "-2+3"
                                   << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\tx"
                         << "'\tx";
    // Both rules apply: the apostrophe goes in front, then the carriage return has the field
    // quoted.
    QTest::newRow("leading carriage return") << "\r=1"
                                             << "\"'\r=1\"";
    // A second apostrophe keeps this value apart from a plain =1+1, which is written with one.
    QTest::newRow("apostrophe before a formula") << "'=1+1"
                                                 << "''=1+1";
    QTest::newRow("apostrophe before text") << "'quoted"
                                            << "'quoted";
    // A negative ID stays a number.
    QTest::newRow("negative number") << "-1"
                                     << "-1";
    QTest::newRow("negative decimal") << "-1.5"
                                      << "-1.5";
    // Only the first character makes a formula.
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
    // The ID, type, netmask and gateway expected below are not set here: they come from device().
    DEVICEINFO tx = DeviceRecords::device(QStringLiteral("02:00:00:00:00:07"),
                                          QStringLiteral("10.0.0.7"),
                                          QStringLiteral("Hall, \u00e9ast"));
    tx.version = QStringLiteral("=1+1");
    DEVICEINFO unknown;
    const QString path = m_dir.filePath("devices.csv");
    FileError error;
    QVERIFY2(FileWriter::write(path, CsvFormat::text({ tx, unknown }), {}, &error),
             qPrintable(error.reason));
    // Records end in CR LF on every platform and the name is UTF-8. The literal is split after
    // \xa9 because the "a" that follows would be read as another hex digit. A default record gives
    // the ID -1 and seven empty fields, so it keeps all eight columns.
    const QByteArray expected =
        "ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware\r\n"
        "7,TVX100T(TX),\"Hall, \xc3\xa9"
        "ast\",02:00:00:00:00:07,10.0.0.7,255.255.255.0,10.0.0.254,'=1+1\r\n"
        "-1,,,,,,,\r\n";
    QCOMPARE(readAll(path), expected);
}

// These tests need no application object, so none is made.
QTEST_APPLESS_MAIN(TestDeviceExport)
#include "tst_deviceexport.moc"
