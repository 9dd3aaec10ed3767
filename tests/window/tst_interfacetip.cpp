// SPDX-License-Identifier: MIT
// The table's tooltip line that names the card a device answered on: shown
// before the cell's own tooltip, and never taken for markup.
#include "application.h"
#include "core/list/devicelist.h"
#include "core/output/outsidetext.h"
#include "devicerecords.h"
#include "devicetablemodel.h"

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

// The window's card line, as it makes it: escaped, in a paragraph of its own.
QString cardLine(const QString &line)
{
    return line.isEmpty()
        ? QString()
        : QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(OutsideText::html(line));
}

} // namespace

void TestInterfaceTip::lineComesBeforeTheCellsOwn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shown");

    const int same = int(DeviceChange::Same);
    QTest::newRow("no line: the table's own tooltip") << QString() << same << ""
                                                      << "";
    QTest::newRow("a line alone") << "Answered on 10.77.1.1 (tool1)" << same << ""
                                  << "Answered on 10.77.1.1 (tool1)";
    // A name the system gives is text, even where it reads as markup.
    QTest::newRow("markup in a name")
        << "Answered on 10.77.1.1 (<b>lan</b> & <img src=x>)" << same << ""
        << "Answered on 10.77.1.1 (<b>lan</b> & <img src=x>)";
    QTest::newRow("a plain tooltip of its own")
        << "Answered on 10.77.0.1 (tool0)" << int(DeviceChange::New) << ""
        << "Answered on 10.77.0.1 (tool0)\nNew: not in the saved list";
    QTest::newRow("a rich tooltip of its own")
        << "Answered on 10.77.0.1 (tool0)" << int(DeviceChange::Changed) << "<i>V1</i>"
        << "Answered on 10.77.0.1 (tool0)\nWas: <i>V1</i>";
}

void TestInterfaceTip::lineComesBeforeTheCellsOwn()
{
    QFETCH(QString, line);
    QFETCH(int, status);
    QFETCH(QString, before);
    QFETCH(QString, shown);

    DeviceList list;
    DeviceTableModel model(list);
    for (int n = 0; n < 2; ++n) {
        list.append(DeviceRecords::device(QStringLiteral("AA:0%1").arg(n),
                                          QStringLiteral("10.77.0.%1").arg(n + 5)),
                    0, QString());
        model.appendListed();
    }
    DeviceComparison::Entry entry;
    entry.status = DeviceComparison::Status(status);
    if (entry.status == DeviceChange::Changed)
        entry.changes << DeviceComparison::Change { 1, before };
    model.setComparison(1, entry);
    QList<int> asked;
    model.setNotes({ {},
                     [&](int row) {
                         asked << row;
                         return cardLine(line);
                     },
                     {} });
    const QString text = model.index(1, 1).data(Qt::ToolTipRole).toString();
    QCOMPARE(asked, QList<int> { 1 });
    QCOMPARE(text.isEmpty(), line.isEmpty());
    if (!text.isEmpty()) {
        QVERIFY(Qt::mightBeRichText(text));
        QCOMPARE(readAs(text), shown);
    }
}

QTEST_MAIN(TestInterfaceTip)
#include "tst_interfacetip.moc"
