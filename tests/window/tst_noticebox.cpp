// SPDX-License-Identifier: MIT
// The window's boxes on their own: the notice box gathers what one search
// tells, each thing once, as plain text, and stays out of the operator's
// way; the error box is modal and plain too.
#include "application.h"
#include "core/output/outsidetext.h"
#include "modalcatcher.h"
#include "noticebox.h"

#include <QMessageBox>
#include <QWidget>
#include <QtTest>

class TestNoticeBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(); }
    void gathersEachNoticeOnce_data();
    void gathersEachNoticeOnce();
    void closedOrClearedStartsAfresh();
    void errorIsModalAndPlain();
};

void TestNoticeBox::gathersEachNoticeOnce_data()
{
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("told");

    const QString lost = QStringLiteral("4 replies were lost.");
    const QString full = QStringLiteral("The list is full.");
    const QString hostile = QStringLiteral("<a href=x>name</a>") + QChar(0x202e) + "\x1b[2J";
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one") << QStringList { lost } << lost;
    QTest::newRow("two, in turn") << QStringList { lost, full } << lost + "\n\n" + full;
    QTest::newRow("the same twice, once")
        << QStringList { lost, full, lost } << lost + "\n\n" + full;
    // Told as shown: markup stays text, controls and overrides are escaped,
    // and a repeat of it is still found.
    QTest::newRow("outside text, shown safely, once")
        << QStringList { hostile, hostile } << OutsideText::shown(hostile);
}

void TestNoticeBox::gathersEachNoticeOnce()
{
    QFETCH(QStringList, notices);
    QFETCH(QString, told);

    QWidget window;
    NoticeBox boxes(&window);
    for (const QString &notice : notices)
        boxes.showNotice(notice);
    QCOMPARE(boxes.text(), told);
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("noticeBox"));
    QCOMPARE(box != nullptr, !notices.isEmpty());
    if (!box)
        return;
    // Intake goes on while the operator reads it.
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->windowTitle(), QStringLiteral("Warning"));
    QCOMPARE(box->text(), told);
}

void TestNoticeBox::closedOrClearedStartsAfresh()
{
    QWidget window;
    NoticeBox boxes(&window);
    boxes.showNotice(QStringLiteral("first"));
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("noticeBox"));
    QVERIFY(box);
    // The operator closed it: what came before was read.
    box->hide();
    boxes.showNotice(QStringLiteral("second"));
    QCOMPARE(boxes.text(), QStringLiteral("second"));
    QVERIFY(box->isVisible());

    // A new search: nothing is told until it tells something.
    boxes.clear();
    QVERIFY(!box->isVisible());
    QCOMPARE(boxes.text(), QString());
    boxes.showNotice(QStringLiteral("second"));
    QCOMPARE(boxes.text(), QStringLiteral("second"));
    // One box however many searches.
    QCOMPARE(window.findChildren<QMessageBox *>().size(), 1);
}

void TestNoticeBox::errorIsModalAndPlain()
{
    QWidget window;
    NoticeBox boxes(&window);
    ModalCatcher catcher;
    const QString text = QStringLiteral("Cannot open <b>site</b>.json");
    boxes.showError(text);
    QCOMPARE(catcher.seen, QStringList { QStringLiteral("Error: ") + text });
    QCOMPARE(catcher.formats, QList<Qt::TextFormat> { Qt::PlainText });
    // Not the notice box, which keeps what it tells.
    QCOMPARE(boxes.text(), QString());
}

QTEST_MAIN(TestNoticeBox)
#include "tst_noticebox.moc"
