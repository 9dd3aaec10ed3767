// SPDX-License-Identifier: MIT
#include "jsonkeys.h"

#include <QSet>
#include <QString>
#include <QVector>

namespace JsonKeys {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the string that starts at json[*at] == '"' into its decoded UTF-16
// code units and leaves *at just past the closing quote.
QString readString(const QByteArray &json, int *at)
{
    QString units;
    QByteArray plain;
    auto flush = [&] {
        units += QString::fromUtf8(plain);
        plain.clear();
    };
    int i = *at + 1;
    while (i < json.size() && json.at(i) != '"') {
        const char c = json.at(i);
        if (c != '\\') {
            plain += c;
            ++i;
            continue;
        }
        flush();
        const char e = i + 1 < json.size() ? json.at(i + 1) : '\0';
        i += 2;
        switch (e) {
        case 'b': units += QChar('\b'); break;
        case 'f': units += QChar('\f'); break;
        case 'n': units += QChar('\n'); break;
        case 'r': units += QChar('\r'); break;
        case 't': units += QChar('\t'); break;
        case 'u': {
            ushort unit = 0;
            for (int k = 0; k < 4 && i < json.size(); ++k, ++i)
                unit = ushort(unit * 16 + qMax(0, hexValue(json.at(i))));
            units += QChar(unit);
            break;
        }
        default: units += QLatin1Char(e); break;
        }
    }
    flush();
    *at = i + 1;
    return units;
}

struct Level
{
    bool object;
    bool expectKey;
    QSet<QString> keys;
};

} // namespace

bool hasRepeatedKey(const QByteArray &json)
{
    QVector<Level> levels;
    int i = 0;
    while (i < json.size()) {
        const char c = json.at(i);
        if (c == '"') {
            const QString text = readString(json, &i);
            if (!levels.isEmpty() && levels.last().object && levels.last().expectKey) {
                Level &level = levels.last();
                if (level.keys.contains(text))
                    return true;
                level.keys.insert(text);
                level.expectKey = false;
            }
            continue;
        }
        if (c == '{' || c == '[')
            levels.append({ c == '{', c == '{', {} });
        else if ((c == '}' || c == ']') && !levels.isEmpty())
            levels.removeLast();
        else if (c == ',' && !levels.isEmpty() && levels.last().object)
            levels.last().expectKey = true;
        ++i;
    }
    return false;
}

} // namespace JsonKeys
