// SPDX-License-Identifier: MIT
// The rows the device table shows: those the filter and "attention only" let
// through, in the list's order, kept right as devices are listed, sorted,
// moved by a watch, marked as needing attention, and missing from a
// comparison.
#include "application.h"
#include "core/list/devicelist.h"
#include "core/list/devicesorter.h"
#include "core/list/warningindex.h"
#include "core/search/searchgroup.h"
#include "core/survey/devicefilter.h"
#include "devicefilterproxy.h"
#include "devicerecords.h"
#include "devicetablemodel.h"
#include "warnedrows.h"

#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QtTest>

class TestDeviceFilterProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void showsWhatTheFilterLetsThrough_data();
    void showsWhatTheFilterLetsThrough();
    void interfaceColumnReachesTheView();
};

namespace {

// A list shown through the model and the proxy; warned names the MACs that
// need attention, which the model reads through a warning index.
struct Table : WarnedRows
{
    DeviceList list;
    DeviceTableModel model { list };
    DeviceFilterProxy proxy { &model };
    QSet<QString> warned;

    WarningIndex warnings;

    Table() { model.setWarnings(this); }

    bool isWarned(int row) const override
    {
        return row >= 0 && row < warnings.size() && warnings.concerns(row);
    }

    // The index judged again from warned: a warned device answered from
    // an address it does not report.
    void rewarn()
    {
        warnings.clear();
        for (const DEVICEINFO &device : list.records()) {
            FoundDevice found;
            found.device = device;
            if (warned.contains(device.devmac))
                found.sender = QStringLiteral("10.77.9.9");
            warnings.append(found, QHostAddress());
        }
    }

    void append(const QString &mac, const QString &address, const QString &alias)
    {
        list.append(DeviceRecords::device(mac, address, alias), 0, QString());
        rewarn();
        model.appendListed();
    }

    // What shows, worked out from scratch: the MACs in row order, and how
    // many of them are listed devices.
    QStringList expected(int *listed = nullptr) const
    {
        QStringList macs;
        for (int row = 0; row < list.size(); ++row) {
            const DEVICEINFO &device = list.records().at(row);
            if ((!proxy.isAttentionOnly() || warned.contains(device.devmac))
                && DeviceFilter::matches(device, proxy.filterText()))
                macs << device.devmac;
        }
        if (listed)
            *listed = macs.size();
        for (const FoundDevice &missing : model.missingRows()) {
            if (!proxy.isAttentionOnly()
                && DeviceFilter::matches(missing.device, proxy.filterText()))
                macs << missing.device.devmac;
        }
        return macs;
    }

    QStringList shown() const
    {
        QStringList macs;
        for (int row = 0; row < proxy.rowCount(); ++row) {
            const QModelIndex index = proxy.index(row, 0);
            const int source = proxy.mapToSource(index).row();
            // Each shown row maps back onto itself.
            if (proxy.mapFromSource(proxy.mapToSource(index)) != index)
                macs << QStringLiteral("(row %1 maps elsewhere)").arg(row);
            else if (source < model.listedRows())
                macs << list.records().at(source).devmac;
            else
                macs << model.missingRows().at(source - model.listedRows()).device.devmac;
        }
        return macs;
    }
};

} // namespace

void TestDeviceFilterProxy::showsWhatTheFilterLetsThrough_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("attentionOnly");
    QTest::newRow("everything") << QString() << false;
    QTest::newRow("a name") << "lobby" << false;
    QTest::newRow("an address, any case") << "10.0.0.1" << false;
    QTest::newRow("in no device") << "nowhere" << false;
    QTest::newRow("attention only") << QString() << true;
    QTest::newRow("attention only, and a name") << "lobby" << true;
}

void TestDeviceFilterProxy::showsWhatTheFilterLetsThrough()
{
    QFETCH(QString, text);
    QFETCH(bool, attentionOnly);
    Table table;
    const auto check = [&](const char *after) {
        QVERIFY2(table.shown() == table.expected(),
                 qPrintable(QStringLiteral("after %1: shown %2, expected %3")
                                .arg(QLatin1String(after), table.shown().join(' '),
                                     table.expected().join(' '))));
        int listed = 0;
        table.expected(&listed);
        QCOMPARE(table.proxy.shownListed(), listed);
    };
    table.append("AA:01", "10.0.0.12", "Lobby display");
    table.warned << "AA:03"
                 << "AA:06";
    table.proxy.setFilterText(text);
    table.proxy.setAttentionOnly(attentionOnly);
    check("the filter was set");

    // Listed while the filter stands: each row judged as it comes.
    table.append("AA:02", "10.0.0.3", "Hall");
    table.append("AA:03", "10.0.0.15", "lobby camera");
    table.append("AA:04", "10.0.0.1", "Office");
    check("devices were listed");

    // A device listed before needs attention now: it shows under "attention only".
    table.append("AA:05", "10.0.0.7", "LOBBY exit");
    table.warned << "AA:01";
    table.rewarn();
    table.model.noteWarned(0);
    check("a listed device came to need attention");

    // Sorted by IP: the list itself reorders, and what shows follows it.
    table.model.reorder([&](const DeviceTableModel::Swap &swap) {
        table.list.sort(DeviceSorter::IpColumn, Qt::AscendingOrder, swap);
        table.rewarn();
    });
    check("a sort by IP");

    // A watch keeps a changed device where it was: the last row takes the first's place.
    table.append("AA:06", "10.0.0.2", "lobby spare");
    check("one more device");
    table.list.moveOnto(table.list.size() - 1, 0);
    table.rewarn();
    table.model.moveListedOnto(table.list.size(), 0);
    check("a watch's move");

    // A comparison's saved devices that were not found follow the listed rows.
    table.model.setMissingRows(
        { DeviceRecords::found(DeviceRecords::device("AA:07", "10.0.0.9", "Lobby old")),
          DeviceRecords::found(DeviceRecords::device("AA:08", "10.0.0.10", "Store")) });
    table.append("AA:09", "10.0.0.11", "lobby new");
    check("missing rows, then one more device");
    table.model.removeMissingRow(0);
    check("a missing device was found");

    // The filter narrowed and widened again, then Clear.
    table.proxy.setFilterText(text + "x");
    table.proxy.setFilterText(text);
    check("the filter narrowed and widened");
    table.model.clear();
    table.list.clear();
    check("Clear");
    QCOMPARE(table.proxy.rowCount(), 0);
}

// The Interface column comes and goes with the model; a view over the
// proxy must show it and map its cells back, or a click there finds no cell.
void TestDeviceFilterProxy::interfaceColumnReachesTheView()
{
    // The Interface column names the address of ours the row answered on.
    SearchGroup search({ InterfaceSelection::Entry {
        QStringLiteral("10.77.1.1"), QStringLiteral("tool1"), QStringLiteral("h1"),
        QHostAddress(QStringLiteral("255.255.255.0")) } });
    DeviceTableModel model(search.list());
    DeviceFilterProxy proxy(&model);
    model.setSearch(&search);
    search.list().append(DeviceRecords::device(QStringLiteral("AA:01"), QStringLiteral("10.77.1.5"),
                                               QStringLiteral("one")),
                         0, QString());
    model.appendListed();
    QTableView view;
    view.setModel(&proxy);
    for (const bool shown : { true, false, true }) {
        model.setInterfaceColumn(shown);
        const int columns = DeviceColumns::Count + (shown ? 1 : 0);
        QCOMPARE(proxy.columnCount(), columns);
        QCOMPARE(view.horizontalHeader()->count(), columns);
    }
    const QModelIndex cell = proxy.index(0, DeviceColumns::Count);
    QVERIFY(cell.isValid());
    QCOMPARE(proxy.mapToSource(cell).column(), int(DeviceColumns::Count));
    QCOMPARE(cell.data().toString(), QStringLiteral("10.77.1.1"));
}

QTEST_MAIN(TestDeviceFilterProxy)
#include "tst_devicefilterproxy.moc"
