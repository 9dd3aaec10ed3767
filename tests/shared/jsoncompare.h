// SPDX-License-Identifier: MIT
#ifndef JSONCOMPARE_H
#define JSONCOMPARE_H

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace JsonCompare {

// Equal JSON, except that numbers only need the same double value. Qt 5's
// writer prints every number through a double, so a whole number beyond
// 2^53 comes back from a printed document as its nearest double while
// QJsonValue's own operator== still tells the two apart.
inline bool sameAsDoubles(const QJsonValue &a, const QJsonValue &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Double:
        return a.toDouble() == b.toDouble();
    case QJsonValue::Array: {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i) {
            if (!sameAsDoubles(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
            if (!sameAsDoubles(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace JsonCompare

#endif // JSONCOMPARE_H
