// SPDX-License-Identifier: MIT
#include "misbehaviour.h"

#include <numeric>

namespace Misbehaviour {

namespace {

struct KindInfo
{
    const char *name;
    const char *description;
    bool accepted;
};

const std::array<KindInfo, KindCount> kindTable { {
    { "wronghost", "another host's identifier in the ack", false },
    { "casehost", "our host identifier with its letter case swapped", false },
    { "failstatus", "a status other than \"success\"", false },
    { "wrongcmd", "a command other than \"config get device\"", false },
    { "garbage", "random bytes", false },
    { "nonbase64", "a correct reply sent as plain JSON, not Base64", false },
    { "trailingzeros", "a correct reply padded with zero bytes inside and after the Base64", true },
    { "oversized", "a correct reply too large for one 4096-byte datagram", false },
    { "repeat", "a fleet device's reply sent twice", true },
    { "changed", "a fleet device with one field changed (firmware, address or name)", true },
    { "late", "extra devices that answer only after --late-after", true },
} };

} // namespace

QString name(Kind kind) { return QLatin1String(kindTable[kind].name); }

QStringList names()
{
    QStringList list;
    for (int k = 0; k < KindCount; ++k)
        list << name(Kind(k));
    return list;
}

QString description(Kind kind) { return QLatin1String(kindTable[kind].description); }

bool isAccepted(Kind kind) { return kindTable[kind].accepted; }

int Counts::total() const { return std::accumulate(perKind.begin(), perKind.end(), 0); }

bool parse(const QString &list, Counts *counts, QString *error)
{
    const QStringList items = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &rawItem : items) {
        const QString item = rawItem.trimmed();
        const int equals = item.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? item : item.left(equals).trimmed();
        int value = 1;
        if (equals >= 0) {
            bool ok = false;
            value = item.mid(equals + 1).trimmed().toInt(&ok);
            if (!ok || value < 0 || value > 10000) {
                *error = QStringLiteral("bad count in \"%1\" (0 to 10000)").arg(item);
                return false;
            }
        }
        if (key == QLatin1String("all")) {
            counts->perKind.fill(value);
            continue;
        }
        const int index = names().indexOf(key);
        if (index < 0) {
            *error = QStringLiteral("unknown misbehaviour \"%1\"; known: %2")
                         .arg(key, names().join(QLatin1String(", ")));
            return false;
        }
        (*counts)[Kind(index)] = value;
    }
    return true;
}

} // namespace Misbehaviour
