// SPDX-License-Identifier: MIT
// The table's tooltip line that names the card a device answered on: read
// for the row asked, shown before the cell's own tooltip, and never taken
// for markup.
#include "application.h"
#include "core/list/devicelist.h"
#include "core/search/searchgroup.h"
#include "devicerecords.h"
#include "devicetablemodel.h"
#include "rowtooltips.h"

#include <QTextDocument>
#include <QtTest>

class TestInterfaceTip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void lineComesBeforeTheCellsOwn_data();
    void lineComesBeforeTheCellsOwn();
};

namespace {

// What a rich-text tooltip reads as, once laid out.
QString readAs(const QString &tip)
{
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

void TestInterfaceTip::lineComesBeforeTheCellsOwn_data()
{
    // name: the second address's interface; empty for one address searched.
    // card: the address the asked row answered on (the other row, the other).
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shown");

    const int same = int(DeviceChange::Same);
    QTest::newRow("no line: the table's own tooltip") << QString() << 0 << same << ""
                                                      << "";
    QTest::newRow("a line alone") << "tool1" << 1 << same << ""
                                  << "Answered on 10.77.1.1 (tool1)";
    // A name the system gives is text, even where it reads as markup.
    QTest::newRow("markup in a name") << "<b>lan</b> & <img src=x>" << 1 << same << ""
                                      << "Answered on 10.77.1.1 (<b>lan</b> & <img src=x>)";
    QTest::newRow("a plain tooltip of its own")
        << "tool1" << 0 << int(DeviceChange::New) << ""
        << "Answered on 10.77.0.1 (tool0)\nNew: not in the saved list";
    QTest::newRow("a rich tooltip of its own")
        << "tool1" << 0 << int(DeviceChange::Changed) << "<i>V1</i>"
        << "Answered on 10.77.0.1 (tool0)\nWas: <i>V1</i>";
}

void TestInterfaceTip::lineComesBeforeTheCellsOwn()
{
    QFETCH(QString, name);
    QFETCH(int, card);
    QFETCH(int, status);
    QFETCH(QString, before);
    QFETCH(QString, shown);

    QList<InterfaceSelection::Entry> entries { { QStringLiteral("10.77.0.1"),
                                                 QStringLiteral("tool0"), QStringLiteral("h0"),
                                                 QHostAddress(QStringLiteral("255.255.255.0")) } };
    if (!name.isEmpty())
        entries << InterfaceSelection::Entry { QStringLiteral("10.77.1.1"), name,
                                               QStringLiteral("h1"),
                                               QHostAddress(QStringLiteral("255.255.255.0")) };
    SearchGroup search(entries);
    DeviceList &list = search.list();
    DeviceTableModel model(list);
    RowToolTips tips(search);
    model.setToolTips(&tips);
    // Row 0 answered on the other address, so that reading it shows another line.
    for (int n = 0; n < 2; ++n) {
        list.append(DeviceRecords::device(QStringLiteral("AA:0%1").arg(n),
                                          QStringLiteral("10.77.%1.%2").arg(card).arg(n + 5)),
                    entries.size() > 1 && n == 0 ? 1 - card : card, QString());
        model.appendListed();
    }
    DeviceComparison::Entry entry;
    entry.status = DeviceComparison::Status(status);
    if (entry.status == DeviceChange::Changed)
        entry.changes << DeviceComparison::Change { 1, before };
    model.setComparison(1, entry);
    const QString text = model.index(1, 1).data(Qt::ToolTipRole).toString();
    QCOMPARE(text.isEmpty(), shown.isEmpty());
    if (!text.isEmpty()) {
        QVERIFY(Qt::mightBeRichText(text));
        QCOMPARE(readAs(text), shown);
    }
}

QTEST_MAIN(TestInterfaceTip)
#include "tst_interfacetip.moc"
