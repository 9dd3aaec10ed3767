// SPDX-License-Identifier: MIT
#ifndef INTAKEHARNESS_H
#define INTAKEHARNESS_H

#include "core/protocol/deviceinfo.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

class QLabel;
class QTableView;
class Widget;

// Drives the reply intake of one real, hidden main window for the fuzz
// targets and checks the device list after every input. A broken rule
// aborts, so that libFuzzer keeps the input that broke it.
class IntakeHarness
{
public:
    // The one harness of the process; the first call creates the offscreen
    // application and the window.
    static IntakeHarness &instance();

    Widget &widget() { return *m_widget; }
    QString hostId() const { return m_hostId; }

    // The datagrams one fuzz input stands for: the input itself, and, when
    // the input (up to its first zero byte) is a JSON document, that
    // document with "ack"."hostid" set to this machine's host identifier,
    // in Base64 with the input's tail after the zero byte kept.
    QList<QByteArray> datagramsFor(const QByteArray &input) const;

    // Hands one datagram to processReply() and checks that what happened is
    // what the discovery rules say: listed exactly when the reply answers
    // our request and is no duplicate, with the fields the reply gave.
    // Returns true when a device was listed; sentDevice then receives the
    // reply's "device" object as sent.
    bool feed(const QByteArray &datagram, QJsonObject *sentDevice = nullptr);

    // Table, counters and duplicates, for the records listed since the last
    // check (all == true: for every record).
    void checkInvariants(bool all = false);

    // Presses Clear, after a full check, and checks that all is gone.
    void clear();

    // Devices listed so far in this process, those cleared away included.
    qint64 listedInAll() const { return m_cleared + m_checked; }

    // Bytes of export text held by the listed records.
    qint64 heldJsonBytes() const { return m_jsonBytes; }

private:
    IntakeHarness();
    void checkRow(int row);

    Widget *m_widget = nullptr;
    const QTableView *m_table = nullptr;
    const QLabel *m_countLabel = nullptr;
    QString m_hostId;
    int m_checked = 0;
    qint64 m_jsonBytes = 0;
    qint64 m_cleared = 0;
    QHash<QString, int> m_identities; // device identity text -> list index
    int m_tally[4] = {}; // listed records per model kind, counted here
};

// Writes the reason to standard error and aborts.
[[noreturn]] void fuzzFailure(const char *what, const QString &detail = QString());

#endif // INTAKEHARNESS_H
