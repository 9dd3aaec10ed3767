// SPDX-License-Identifier: MIT
// Lists N devices in a shown window (offscreen), opens the filter with
// Ctrl+F and types into it, and prints how long each keystroke takes, from
// the key press to the repainted table: typing narrows the rows, Backspace
// widens them, a text in no device hides all, Esc shows all again.
#include "application.h"
#include "replyfactory.h"
#include "widget.h"
#include "benchlib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QByteArray reply(const QString &hostId, int i)
{
    static const char *chips[] = { "lq7100a_16m", "lq8200a_32m", "lq8200awx_32m" };
    QJsonObject device = ReplyFactory::device(
        (i * 7919) % 100000,
        QString::asprintf("02:00:00:%02X:%02X:%02X", i >> 16 & 255, i >> 8 & 255, i & 255),
        QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255),
        QLatin1String(chips[i % 3]), QLatin1String(i % 3 == 1 ? "decoder" : "encoder"));
    device.insert(QStringLiteral("alias"), QStringLiteral("Room %1 display").arg(i % 977));
    return ReplyFactory::datagram(hostId, device);
}

int shownRows(const QTableView *table)
{
    int shown = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown += table->isRowHidden(row) ? 0 : 1;
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchLib::offscreenUnlessAsked();
    QApplication app(argc, argv);
    setUpApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;

    Widget widget;
    widget.show();
    QApplication::setActiveWindow(&widget);
    if (!QTest::qWaitForWindowActive(&widget))
        return 1;
    const QString host = widget.hostIdentifier();
    for (int i = 0; i < count; ++i)
        widget.processReply(reply(host, i));
    QApplication::processEvents();
    auto *table = widget.findChild<QTableView *>(QStringLiteral("tableWidget"));
    auto *filter = widget.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    std::printf("%d devices listed\n", int(widget.devices().size()));

    QElapsedTimer opening;
    opening.start();
    QTest::keyClick(&widget, Qt::Key_F, Qt::ControlModifier);
    QApplication::processEvents();
    std::printf("Ctrl+F opens the filter in %.1f ms\n", opening.nsecsElapsed() / 1e6);
    std::printf("%-28s %9s %10s\n", "keystroke", "ms", "rows shown");
    const auto press = [&](const QString &what, const std::function<void()> &keystroke) {
        QElapsedTimer timer;
        timer.start();
        keystroke();
        // The deferred row layout and the repaint are part of the keystroke.
        QApplication::processEvents();
        table->viewport()->repaint();
        std::printf("%-28s %9.1f %10d\n", qPrintable(what), timer.nsecsElapsed() / 1e6,
                    shownRows(table));
    };
    const auto type = [&](const QString &text) {
        press(QStringLiteral("type \"%1\"").arg(text), [&] { QTest::keyClicks(filter, text); });
    };
    const auto key = [&](const QString &what, Qt::Key k) {
        press(what, [&] { QTest::keyClick(filter, k); });
    };
    for (const QChar c : QStringLiteral("room 12"))
        type(c);
    for (int i = 0; i < 3; ++i)
        key(QStringLiteral("Backspace"), Qt::Key_Backspace);
    type(QStringLiteral("z"));
    key(QStringLiteral("Backspace"), Qt::Key_Backspace);
    key(QStringLiteral("Esc (all shown again)"), Qt::Key_Escape);
    return 0;
}
