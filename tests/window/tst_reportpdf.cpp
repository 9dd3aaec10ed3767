// SPDX-License-Identifier: MIT
#include "application.h"
#include "modalcatcher.h"
#include "replyfactory.h"
#include "widget.h"

#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace ReplyFactory;

// Save as PDF of a large list, offscreen: the window goes on while the
// report is laid out, shows what it writes, and writes one at a time.
class TestReportPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theWindowGoesOnWhileAPdfIsWritten();
    void aSecondSaveWaitsForTheFirst();

private:
    // Lists devices id first to first + count - 1.
    void list(int first, int count);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_host;
    std::unique_ptr<Widget> m_widget;
};

namespace {

// Enough devices that the PDF takes Qt a good part of a second or more.
const int manyDevices = 1500;

QString macOf(int id)
{
    return QStringLiteral("AA:BB:00:%1:%2:%3")
        .arg(id >> 16 & 255, 2, 16, QLatin1Char('0'))
        .arg(id >> 8 & 255, 2, 16, QLatin1Char('0'))
        .arg(id & 255, 2, 16, QLatin1Char('0'));
}

bool isPdf(const QString &file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) && read.read(5) == "%PDF-";
}

} // namespace

void TestReportPdf::initTestCase()
{
    setUpApplication();
    QVERIFY(m_dir.isValid());
}

void TestReportPdf::init()
{
    m_widget.reset(new Widget);
    m_host = m_widget->hostIdentifier();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
}

void TestReportPdf::cleanup() { m_widget.reset(); }

void TestReportPdf::list(int first, int count)
{
    for (int id = first; id < first + count; ++id)
        m_widget->processReply(datagram(
            m_host,
            device(id, macOf(id), QStringLiteral("10.0.%1.%2").arg(id / 250).arg(id % 250 + 1))));
}

void TestReportPdf::theWindowGoesOnWhileAPdfIsWritten()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("drives the window offscreen");
    list(1, manyDevices);
    QCOMPARE(m_widget->listedDevices().size(), manyDevices);
    ModalCatcher catcher;
    const QString file = path("many <b>devices\n.pdf");
    int ticks = 0;
    QString busyText;
    int listedMeanwhile = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        ++ticks;
        auto *busy = m_widget->findChild<QProgressDialog *>(QStringLiteral("reportBusy"));
        if (!busy || !busy->isVisible() || !busyText.isEmpty())
            return;
        const QLabel *label = busy->findChild<QLabel *>();
        busyText = label->text();
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // A reply that comes while the report is written is listed as ever.
        list(manyDevices + 1, 1);
        listedMeanwhile = m_widget->listedDevices().size();
    });
    tick.start(10);
    QVERIFY2(m_widget->writeReport(file, true), qPrintable(catcher.seen.join('\n')));
    tick.stop();
    QVERIFY(isPdf(file));
    QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    // The path is told as the window tells outside text: markup as text,
    // the line break escaped.
    QVERIFY2(busyText.contains(QStringLiteral("many <b>devices\\x0a.pdf")), qPrintable(busyText));
    QCOMPARE(listedMeanwhile, manyDevices + 1);
    QVERIFY(catcher.seen.isEmpty());
    QCOMPARE(m_widget->findChild<QProgressDialog *>(QStringLiteral("reportBusy")), nullptr);
}

void TestReportPdf::aSecondSaveWaitsForTheFirst()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("drives the window offscreen");
    list(1, manyDevices);
    ModalCatcher catcher;
    const QString first = path("first.pdf");
    const QString second = path("second.pdf");
    const QString web = path("second.html");
    bool tried = false;
    bool secondWritten = true;
    bool webWritten = true;
    bool secondShownBusy = false;
    // Once the first is under way: a second PDF, and a web page, asked for.
    QTimer::singleShot(50, this, [&] {
        tried = true;
        secondWritten = m_widget->writeReport(second, true);
        webWritten = m_widget->writeReport(web, false);
        auto *busy = m_widget->findChild<QProgressDialog *>(QStringLiteral("reportBusy"));
        secondShownBusy = busy && busy->isVisible();
    });
    QVERIFY(m_widget->writeReport(first, true));
    QVERIFY(tried);
    QVERIFY(!secondWritten);
    QVERIFY(!webWritten);
    // Refused, it brought the running one's dialog forward, and no box.
    QVERIFY(secondShownBusy);
    QVERIFY(catcher.seen.isEmpty());
    QVERIFY(isPdf(first));
    QVERIFY(!QFile::exists(second));
    QVERIFY(!QFile::exists(web));
    // Once the first is written, the next Save is taken.
    QVERIFY(m_widget->writeReport(second, true));
    QVERIFY(isPdf(second));
}

QTEST_MAIN(TestReportPdf)
#include "tst_reportpdf.moc"
