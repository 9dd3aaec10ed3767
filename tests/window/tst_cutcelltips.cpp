// SPDX-License-Identifier: MIT
// A cut cell's tooltip over texts as long as a saved list lets a field be:
// it leads with the text as the cell shows it, never as markup, and stays
// a tooltip a screen can hold however long the text.
#include "cutcelltips.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

class TestCutCellTips : public QObject
{
    Q_OBJECT

private slots:
    void toolTip_data();
    void toolTip();
};

void TestCutCellTips::toolTip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("leads"); // what the tip's text begins with

    const QString words = QStringLiteral("Hall B, left of the stage, ceiling projector");
    QTest::newRow("a long name, whole") << words << words;
    QTest::newRow("markup stays text")
        << "<img src=x onerror=alert(1)>" + words << "<img src=x onerror=alert(1)>" + words;
    QTest::newRow("one word of 100,000 characters")
        << QString(100000, QLatin1Char('x'))
        << QString(CutCellTips::maxTipCharacters, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("words of 256 KiB")
        << QStringLiteral("ab ").repeated(256 * 1024 / 3)
        << QStringLiteral("ab ").repeated(256 * 1024 / 3).left(CutCellTips::maxTipCharacters)
            + QChar(0x2026);
    // A cut between a surrogate pair would leave half a character.
    QTest::newRow("cut at a surrogate pair")
        << QString(CutCellTips::maxTipCharacters - 1, QLatin1Char('y'))
            + QString::fromUtf8("\xf0\x9f\x8e\xa4").repeated(10)
        << QString(CutCellTips::maxTipCharacters - 1, QLatin1Char('y')) + QChar(0x2026);
}

void TestCutCellTips::toolTip()
{
    QFETCH(QString, text);
    QFETCH(QString, leads);

    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(text));
    model.item(0, 0)->setToolTip(QStringLiteral("the model's own line"));
    QTableView view;
    view.setModel(&model);
    view.setColumnWidth(0, 80);
    view.resize(200, 100);
    const QModelIndex index = model.index(0, 0);
    QVERIFY(CutCellTips::isCut(&view, index));

    const QString tip = CutCellTips::toolTip(&view, index);
    QVERIFY(tip.startsWith(QLatin1String("<qt>")));
    // Markup a bounded text adds: the paragraphs and their escapes.
    QVERIFY2(tip.size() <= 6 * CutCellTips::maxTipCharacters + 200,
             qPrintable(QString::number(tip.size())));
    QTextDocument shown;
    shown.setHtml(tip);
    const QString plain = shown.toPlainText();
    QVERIFY2(plain.startsWith(leads), qPrintable(plain.left(200)));
    QVERIFY(plain.endsWith(QLatin1String("the model's own line")));
    QVERIFY(!plain.contains(QChar(0xfffd)));
}

QTEST_MAIN(TestCutCellTips)
#include "tst_cutcelltips.moc"
