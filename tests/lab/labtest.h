// SPDX-License-Identifier: MIT
#ifndef LABTEST_H
#define LABTEST_H

#include "core/net/interfaceselection.h"
#include "netnslab.h"
#include "widget.h"

#include <QComboBox>
#include <QtTest>

// In a test's initTestCase(): skips where no lab can be built, else builds
// one into lab and moves the test's thread to its tool side.
#define ENTER_LAB(lab)                                                                             \
    do {                                                                                           \
        const QString labUnavailable = NetnsLab::unavailableReason();                              \
        if (!labUnavailable.isEmpty())                                                             \
            QSKIP(qPrintable(labUnavailable));                                                     \
        (lab).reset(new NetnsLab);                                                                 \
        QString labError;                                                                          \
        QVERIFY2((lab)->up(&labError), qPrintable(labError));                                      \
        QVERIFY2((lab)->enterToolNamespace(&labError), qPrintable(labError));                      \
    } while (false)

// Chooses the lab's first tool-side address in the window's interface box.
inline bool selectLabAddress(Widget &widget)
{
    auto *box = widget.findChild<QComboBox *>(QStringLiteral("networkInterfaceComboBox"));
    box->setCurrentIndex(box->findText(InterfaceSelection::entryText(
        QLatin1String(NetnsLab::toolAddress), QStringLiteral("tool0"))));
    return widget.localAddress() == QLatin1String(NetnsLab::toolAddress);
}

#endif // LABTEST_H
