// SPDX-License-Identifier: MIT
#include "core/discoverylog.h"
#include "core/output/outsidetext.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcElsewhere, "elsewhere.part")

class TestDiscoveryLog : public QObject
{
    Q_OBJECT

private slots:
    void ourMessagesKeepTheirForm();
};

// What the programs write to standard error once their handler is in, and
// that others' messages still reach the handler that was there before.
void TestDiscoveryLog::ourMessagesKeepTheirForm()
{
    QTemporaryFile captured;
    QVERIFY2(captured.open(), qPrintable(captured.errorString()));
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);

    std::fflush(stderr);
    const int savedStderr = dup(2);
    QVERIFY(savedStderr >= 0);
    QVERIFY(dup2(captured.handle(), 2) >= 0);
    DiscoveryLog::installHandler(OutsideText::shown);
    qCWarning(lcReceiver, "%s: %s", "Setting SO_REUSEADDR error", "Address already in use");
    qCDebug(lcWindow, "open ui.qss failed");
    // A device's name in a message is shown, not obeyed by the terminal.
    qCWarning(lcReceiver, "reply from %s", "\x1b]0;owned\x07");
    QTest::ignoreMessage(QtWarningMsg, "passed on");
    qCWarning(lcElsewhere, "passed on");
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    qInstallMessageHandler(testHandler);

    captured.seek(0);
    QCOMPARE(captured.readAll(),
             QByteArray("Setting SO_REUSEADDR error: Address already in use\n"
                        "open ui.qss failed\n"
                        "reply from \\x1b]0;owned\\x07\n"));
}

QTEST_APPLESS_MAIN(TestDiscoveryLog)
#include "tst_discoverylog.moc"
