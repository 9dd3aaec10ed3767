// SPDX-License-Identifier: MIT
// The table's tooltip line that names the card a device answered on: shown
// before the cell's own tooltip, and never taken for markup.
#include "application.h"
#include "devicecell.h"
#include "interfacetip.h"

#include <QTableWidget>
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
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shown");

    const int none = int(DeviceCell::Mark::None);
    QTest::newRow("no line: the table's own tooltip") << QString() << none << ""
                                                      << "";
    QTest::newRow("a line alone") << "Answered on 10.77.1.1 (tool1)" << none << ""
                                  << "Answered on 10.77.1.1 (tool1)";
    // A name the system gives is text, even where it reads as markup.
    QTest::newRow("markup in a name")
        << "Answered on 10.77.1.1 (<b>lan</b> & <img src=x>)" << none << ""
        << "Answered on 10.77.1.1 (<b>lan</b> & <img src=x>)";
    QTest::newRow("a plain tooltip of its own")
        << "Answered on 10.77.0.1 (tool0)" << int(DeviceCell::Mark::New) << ""
        << "Answered on 10.77.0.1 (tool0)\nNew: not in the saved list";
    QTest::newRow("a rich tooltip of its own")
        << "Answered on 10.77.0.1 (tool0)" << int(DeviceCell::Mark::Changed) << "<i>V1</i>"
        << "Answered on 10.77.0.1 (tool0)\nWas: <i>V1</i>";
}

void TestInterfaceTip::lineComesBeforeTheCellsOwn()
{
    QFETCH(QString, line);
    QFETCH(int, mark);
    QFETCH(QString, before);
    QFETCH(QString, shown);

    QTableWidget table(2, 2);
    auto *cell = new DeviceCell(QStringLiteral("V2"));
    cell->setMark(DeviceCell::Mark(mark), before);
    table.setItem(1, 1, cell);
    QList<int> asked;
    const InterfaceTip tip(&table, [&](int row) {
        asked << row;
        return line;
    });
    const QString text = tip.textAt(1, 1);
    QCOMPARE(asked, QList<int> { 1 });
    QCOMPARE(text.isEmpty(), line.isEmpty());
    if (!text.isEmpty()) {
        QVERIFY(Qt::mightBeRichText(text));
        QCOMPARE(readAs(text), shown);
    }
}

QTEST_MAIN(TestInterfaceTip)
#include "tst_interfacetip.moc"
