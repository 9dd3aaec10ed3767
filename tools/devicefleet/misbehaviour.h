// SPDX-License-Identifier: MIT
#ifndef MISBEHAVIOUR_H
#define MISBEHAVIOUR_H

#include <QString>
#include <QStringList>

#include <array>

// The ways a simulated fleet can get its replies wrong (or awkward but
// right), and how many of each it sends per request.
namespace Misbehaviour {

enum Kind {
    WrongHost,
    CaseHost,
    FailStatus,
    WrongCmd,
    Garbage,
    NonBase64,
    TrailingZeros,
    Oversized,
    Repeat,
    Changed,
    Late,
    KindCount
};

QString name(Kind kind);
QStringList names();
// What the class does, one line, for --help.
QString description(Kind kind);
// True for the classes whose replies a correct tool takes in.
bool isAccepted(Kind kind);

struct Counts
{
    std::array<int, KindCount> perKind {};

    int &operator[](Kind kind) { return perKind[kind]; }
    int operator[](Kind kind) const { return perKind[kind]; }
    int total() const;
};

// "wronghost=2,garbage,late=3": a class alone means one; "all" sets every
// class. Later items override earlier ones.
bool parse(const QString &list, Counts *counts, QString *error);

} // namespace Misbehaviour

#endif // MISBEHAVIOUR_H
