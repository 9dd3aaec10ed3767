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
    void keepsTheLatestWithinItsBound();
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
    // A notice that stands inside an earlier one is a notice of its own.
    const QString fewer = QStringLiteral("2 replies were lost.");
    QTest::newRow("one within another, both")
        << QStringList { "12 replies were lost.", fewer } << "12 replies were lost.\n\n" + fewer;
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

// A Repeat left running with the box open tells each cycle's losses: the
// box keeps the latest and says how many earlier ones it let go.
void TestNoticeBox::keepsTheLatestWithinItsBound()
{
    QWidget window;
    NoticeBox boxes(&window);
    const int told = NoticeBox::maxNotices + 3;
    QStringList latest;
    for (int i = 1; i <= told; ++i) {
        const QString notice = QStringLiteral("%1 replies were lost.").arg(i);
        boxes.showNotice(notice);
        latest << notice;
    }
    latest = latest.mid(told - NoticeBox::maxNotices);
    QCOMPARE(boxes.text(),
             QStringLiteral("3 earlier notices are not shown.\n\n") + latest.join("\n\n"));
    // One more dropped: the count follows.
    boxes.showNotice(QStringLiteral("The list is full."));
    QVERIFY2(boxes.text().startsWith(QStringLiteral("4 earlier notices are not shown.\n\n")),
             qPrintable(boxes.text()));
    QVERIFY(boxes.text().endsWith(QStringLiteral("The list is full.")));
    boxes.clear();
    for (int i = 0; i <= NoticeBox::maxNotices; ++i)
        boxes.showNotice(QStringLiteral("notice %1").arg(i));
    QVERIFY2(boxes.text().startsWith(QStringLiteral("1 earlier notice is not shown.\n\n")),
             qPrintable(boxes.text()));
    boxes.clear();
    boxes.showNotice(QStringLiteral("1 reply was lost."));
    QCOMPARE(boxes.text(), QStringLiteral("1 reply was lost."));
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
