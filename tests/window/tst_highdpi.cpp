// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/list/devicecolumns.h"
#include "replyfactory.h"
#include "widget.h"
#include "tablecells.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#include <cstdio>

// The window on displays scaled as laptops are (125 % to 200 %). Qt reads a
// screen's DPI once per process, so each scale is a child process that starts
// as the program does and reports the window's layout in device-independent
// pixels; QT_FONT_DPI stands in for the display's DPI on any platform.
namespace {

const char measureOption[] = "--measure-window";

// The child: main()'s start-up, one device of each model listed, then the
// layout as JSON on standard output.
int measureWindow(int argc, char **argv)
{
    setUpEnvironment();
    QApplication app(argc, argv);
    setUpApplication();
    Widget window;
    using namespace ReplyFactory;
    const QString host = window.hostIdentifier();
    QJsonObject wallPlate = device(6353, "AA:BB:21:49:ED:3C", "10.78.129.243", "lq8200awx_32m");
    wallPlate = with(with(wallPlate, "alias", "WTX-6353"), "version", "V2.4.14");
    window.processReply(datagram(host, with(wallPlate, "devnetmask", "255.255.255.255")));
    window.processReply(datagram(host, device(1712, "AA:BB:6C:BC:5A:BE", "10.78.125.115")));
    window.processReply(
        datagram(host, device(3493, "AA:BB:D7:21:A9:B5", "10.78.51.27", "lq7100a_16m", "decoder")));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;

    auto *table = window.findChild<QTableView *>(QStringLiteral("tableWidget"));
    const QHeaderView *header = table->horizontalHeader();
    // What a cell's text needs: its advance and the margins the item
    // delegate leaves on either side before it elides; and what the header's
    // label needs.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table)
        + 1;
    QJsonArray widths, needed;
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        widths.append(header->sectionSize(column));
        int widest = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            widest = qMax(
                widest,
                table->fontMetrics().horizontalAdvance(TableCells::text(table, row, column)));
        needed.append(qMax(widest + 2 * margin, header->sectionSizeHint(column)));
    }
    const QJsonObject layout {
        { "rows", table->model()->rowCount() },
        { "width", window.width() },
        { "height", window.height() },
        { "ratio", window.windowHandle()->devicePixelRatio() },
        { "fontPixels", QFontInfo(table->font()).pixelSize() },
        { "fontFamily", QFontInfo(table->font()).family() },
        { "rowHeight", table->rowHeight(0) },
        { "columnWidths", widths },
        { "textWidths", needed },
        { "headerLength", header->length() },
        { "viewportWidth", table->viewport()->width() },
        { "horizontalScrollBar", table->horizontalScrollBar()->isVisible() },
    };
    std::fputs(QJsonDocument(layout).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scalesAsOne_data();
    void scalesAsOne();

private:
    QJsonObject layoutAt(int dpi);

    QJsonObject m_unscaled;
};

QJsonObject TestHighDpi::layoutAt(int dpi)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
    // Only the program's own settings may scale the window.
    for (const char *name :
         { "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
           "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY" })
        env.remove(QString::fromLatin1(name));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(measureOption) });
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        qWarning("the window at %d dpi: exit %d, %s", dpi, child.exitCode(),
                 qPrintable(child.errorString()));
        return {};
    }
    return QJsonDocument::fromJson(child.readAllStandardOutput()).object();
}

void TestHighDpi::initTestCase()
{
    m_unscaled = layoutAt(96);
    QVERIFY(!m_unscaled.isEmpty());
    QCOMPARE(m_unscaled["rows"].toInt(), 3);
    QCOMPARE(m_unscaled["ratio"].toDouble(), 1.0);
    QCOMPARE(m_unscaled["width"].toInt(), 1280);
    QCOMPARE(m_unscaled["height"].toInt(), 700);
}

void TestHighDpi::scalesAsOne_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("100 %") << 96;
    QTest::newRow("125 %") << 120;
    QTest::newRow("150 %") << 144;
    QTest::newRow("200 %") << 192;
}

void TestHighDpi::scalesAsOne()
{
    QFETCH(int, dpi);
    const QJsonObject layout = dpi == 96 ? m_unscaled : layoutAt(dpi);
    QVERIFY(!layout.isEmpty());

    // Every pixel of the window grows by the display's factor, fractions
    // kept: 125 % is not rounded to 100 % nor 150 % to 200 %.
    QCOMPARE(layout["ratio"].toDouble(), dpi / 96.0);
    // So in device-independent pixels the layout is the unscaled one: the
    // same window, text of the same size, the same rows and columns.
    for (const char *key : { "width", "height", "fontPixels", "rowHeight", "headerLength" })
        QVERIFY2(layout[key] == m_unscaled[key],
                 qPrintable(QStringLiteral("%1: %2 at %3 dpi, %4 unscaled")
                                .arg(key)
                                .arg(layout[key].toInt())
                                .arg(dpi)
                                .arg(m_unscaled[key].toInt())));
    QCOMPARE(layout["columnWidths"], m_unscaled["columnWidths"]);

    // All eight columns on screen, each text whole.
    QVERIFY(!layout["horizontalScrollBar"].toBool());
    QVERIFY(layout["headerLength"].toInt() <= layout["viewportWidth"].toInt());
    const QJsonArray widths = layout["columnWidths"].toArray();
    const QJsonArray needed = layout["textWidths"].toArray();
    QCOMPARE(widths.size(), int(DeviceColumns::Count));
    for (int column = 0; column < DeviceColumns::Count; ++column)
        QVERIFY2(needed[column].toInt() <= widths[column].toInt(),
                 qPrintable(QStringLiteral("%1 needs %2 pixels, has %3 (%4)")
                                .arg(DeviceColumns::header(column))
                                .arg(needed[column].toInt())
                                .arg(widths[column].toInt())
                                .arg(layout["fontFamily"].toString())));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], measureOption) == 0)
        return measureWindow(argc, argv);
    // The parent only starts the children and compares what they report.
    QCoreApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
