// SPDX-License-Identifier: MIT
#include "jsonkeys.h"

#include <QString>

#include <string>
#include <vector>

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

// The key that starts at json[*at] == '"', leaving *at just past its closing
// quote. A key without escapes is its bytes; one with escapes is decoded and
// written as UTF-8, so that both spellings of a key compare equal. Short keys
// stay in the string's own storage: no allocation for the usual reply.
std::string readKey(const QByteArray &json, int *at)
{
    const char *data = json.constData();
    const int size = json.size();
    int i = *at + 1;
    const int start = i;
    while (i < size && data[i] != '"' && data[i] != '\\')
        ++i;
    if (i >= size || data[i] == '"') {
        *at = i + 1;
        return std::string(data + start, size_t(i - start));
    }

    QString units = QString::fromUtf8(data + start, i - start);
    while (i < size && data[i] != '"') {
        if (data[i] != '\\') {
            const int run = i;
            while (i < size && data[i] != '"' && data[i] != '\\')
                ++i;
            units += QString::fromUtf8(data + run, i - run);
            continue;
        }
        const char e = i + 1 < size ? data[i + 1] : '\0';
        i += 2;
        switch (e) {
        case 'b': units += QChar('\b'); break;
        case 'f': units += QChar('\f'); break;
        case 'n': units += QChar('\n'); break;
        case 'r': units += QChar('\r'); break;
        case 't': units += QChar('\t'); break;
        case 'u': {
            ushort unit = 0;
            for (int k = 0; k < 4 && i < size; ++k, ++i)
                unit = ushort(unit * 16 + qMax(0, hexValue(data[i])));
            units += QChar(unit);
            break;
        }
        default: units += QLatin1Char(e); break;
        }
    }
    *at = i + 1;
    const QByteArray utf8 = units.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// Skips the string value that starts at json[*at] == '"'.
void skipString(const QByteArray &json, int *at)
{
    const char *data = json.constData();
    int i = *at + 1;
    while (i < json.size() && data[i] != '"')
        i += data[i] == '\\' ? 2 : 1;
    *at = i + 1;
}

struct Level
{
    bool object;
    bool expectKey;
    // An object holds a handful of keys: a plain list beats a hash here.
    std::vector<std::string> keys;
};

} // namespace

bool hasRepeatedKey(const QByteArray &json)
{
    std::vector<Level> levels;
    int i = 0;
    while (i < json.size()) {
        const char c = json.at(i);
        if (c == '"') {
            if (levels.empty() || !levels.back().object || !levels.back().expectKey) {
                skipString(json, &i);
                continue;
            }
            Level &level = levels.back();
            std::string key = readKey(json, &i);
            for (const std::string &seen : level.keys) {
                if (seen == key)
                    return true;
            }
            level.keys.push_back(std::move(key));
            level.expectKey = false;
            continue;
        }
        if (c == '{' || c == '[')
            levels.push_back({ c == '{', c == '{', {} });
        else if ((c == '}' || c == ']') && !levels.empty())
            levels.pop_back();
        else if (c == ',' && !levels.empty() && levels.back().object)
            levels.back().expectKey = true;
        ++i;
    }
    return false;
}

} // namespace JsonKeys
