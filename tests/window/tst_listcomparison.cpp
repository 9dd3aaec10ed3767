// SPDX-License-Identifier: MIT
// The window's comparison with a saved list, without a window: its actions
// say whether there is a comparison to stop, a file that holds no list
// changes nothing, and the saved devices not found show only once a whole
// search has been compared.
#include "application.h"
#include "core/format/textformat.h"
#include "core/io/filewriter.h"
#include "devicerecords.h"
#include "devicetablemodel.h"
#include "listcomparison.h"

#include <QAction>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestListComparison : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void actionsFollowTheComparison_data();
    void actionsFollowTheComparison();
    void missingShowOnceASearchEnded();
};

namespace {

// Saved as a list holds them: their own JSON, every field.
DEVICEINFO saved(const QString &mac, const QString &address, const QString &alias)
{
    DEVICEINFO device = DeviceRecords::device(mac, address, alias);
    device.deviceJson =
        QJsonDocument(DeviceRecords::replyDevice(device)).toJson(QJsonDocument::Compact);
    return device;
}

DEVICEINFO hall() { return saved(QStringLiteral("AA:01"), "10.77.0.5", "Hall"); }
DEVICEINFO lobby() { return saved(QStringLiteral("AA:02"), "10.77.0.6", "Lobby"); }

// A list of listed devices with the table's model over it.
struct Table
{
    DeviceList list;
    DeviceTableModel model { list };
    ListComparison comparison { &model };

    void add(const DEVICEINFO &device)
    {
        list.append(device, 0, device.devaddr);
        model.appendListed();
    }
    QList<FoundDevice> listed() const
    {
        QList<FoundDevice> found;
        for (const DEVICEINFO &device : list.records())
            found << DeviceRecords::found(device);
        return found;
    }
};

} // namespace

void TestListComparison::actionsFollowTheComparison_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: the saved devices handed in, as a site's
    QTest::addColumn<bool>("starts");

    QTest::newRow("a site's expected devices") << QByteArray() << true;
    QTest::newRow("a saved list") << TextFormat::write({ hall(), lobby() }) << true;
    QTest::newRow("a file that holds no list") << QByteArray("not a list\n") << false;
}

void TestListComparison::actionsFollowTheComparison()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, starts);

    Table table;
    table.add(hall());
    ListComparison &comparison = table.comparison;
    QAction *compare = comparison.compareAction();
    QAction *stop = comparison.stopAction();
    QCOMPARE(compare->text(), QStringLiteral("Compare with saved list..."));
    QCOMPARE(compare->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(stop->text(), QStringLiteral("Stop comparing"));
    QVERIFY(compare->isEnabled());
    QVERIFY(!stop->isEnabled());
    QSignalSpy told(&comparison, &ListComparison::textChanged);

    if (file.isEmpty()) {
        comparison.startWith({ DeviceRecords::found(hall()), DeviceRecords::found(lobby()) },
                             QStringLiteral("site.json"), table.listed(), true);
    } else {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        FileError written;
        QVERIFY2(FileWriter::write(path, file, FileWriter::Options(), &written),
                 qPrintable(written.reason));
        QString error;
        QCOMPARE(comparison.start(path, table.listed(), true, &error), starts);
        QCOMPARE(error.isEmpty(), starts);
    }
    QCOMPARE(comparison.isComparing(), starts);
    QCOMPARE(stop->isEnabled(), starts);
    // Nothing changes for a file refused: no missing row, no line.
    QCOMPARE(table.model.rowCount(), starts ? 2 : 1);
    QCOMPARE(told.isEmpty(), !starts);
    if (!starts)
        return;

    // The action stops it as the bar's button does: every row plain again.
    told.clear();
    stop->trigger();
    QVERIFY(!comparison.isComparing());
    QVERIFY(!stop->isEnabled());
    QVERIFY(compare->isEnabled());
    QCOMPARE(table.model.rowCount(), 1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toString(), QString());
}

void TestListComparison::missingShowOnceASearchEnded()
{
    Table table;
    ListComparison &comparison = table.comparison;
    // Started while a search runs: what is missing is not known yet.
    comparison.startWith({ DeviceRecords::found(hall()), DeviceRecords::found(lobby()) },
                         QStringLiteral("site.json"), table.listed(), false);
    QCOMPARE(comparison.text(), QStringLiteral("Comparing with site.json"));
    QCOMPARE(table.model.missingRows().size(), 0);
    table.add(hall());
    comparison.listed(0, DeviceRecords::found(hall()));
    QCOMPARE(table.model.missingRows().size(), 0);

    comparison.searchEnded();
    QCOMPARE(table.model.missingRows().size(), 1);
    QCOMPARE(table.model.missingRows().at(0).device.devmac, QStringLiteral("AA:02"));
    QCOMPARE(table.model.rowCount(), 2);
    QVERIFY2(comparison.text().contains(QStringLiteral("1 missing")),
             qPrintable(comparison.text()));

    // It answers late: no longer missing.
    table.add(lobby());
    comparison.listed(1, DeviceRecords::found(lobby()));
    QCOMPARE(table.model.missingRows().size(), 0);
    QCOMPARE(table.model.rowCount(), 2);

    // The list emptied: counted again from the next search.
    table.model.clear();
    table.list.clear();
    comparison.cleared();
    QCOMPARE(comparison.text(), QStringLiteral("Comparing with site.json"));
    QVERIFY(comparison.stopAction()->isEnabled());
}

QTEST_MAIN(TestListComparison)
#include "tst_listcomparison.moc"
