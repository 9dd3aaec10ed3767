// SPDX-License-Identifier: MIT
#ifndef HOSTILETEXT_H
#define HOSTILETEXT_H

#include <QString>
#include <QtTest>

// Host ids another computer's reply may carry, each built to be obeyed
// rather than shown: markup for a rich-text box, escapes for a terminal, an
// override that reorders a line. The column "hostId", a row each.
inline void addHostileHostIds()
{
    QTest::addColumn<QString>("hostId");
    QTest::newRow("a link") << "<a href=http://e.vil>FIX IT</a>";
    QTest::newRow("a heading") << "<h1>UPDATE</h1>";
    QTest::newRow("title and clear screen") << "\x1b]0;x\x07\x1b[2J";
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "FEDCBA";
    QTest::newRow("C1 CSI") << QString(QChar(0x9b)) + "2J";
}

#endif // HOSTILETEXT_H
