// SPDX-License-Identifier: MIT
#include "core/protocol/jsonkeys.h"

#include "core/protocol/keyedhash.h"

#include <QString>

#include <cstring>
#include <forward_list>
#include <string>
#include <vector>

namespace JsonKeys {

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

namespace {

// A key as the scan compares it: bytes of the text itself, or of a decoded
// copy when the key has escapes.
struct Key
{
    const char *data;
    int size;
    bool heldContainer; // some occurrence so far held a filled object or array

    bool operator==(const Key &other) const
    {
        return size == other.size && std::memcmp(data, other.data, size_t(size)) == 0;
    }
};

// The key that starts at json[*at] == '"', leaving *at just past its closing
// quote. A key without escapes is its bytes in the text; one with escapes is
// decoded into *decoded and written as UTF-8, so that both spellings of a key
// compare equal.
Key readKey(const QByteArray &json, int *at, std::forward_list<std::string> *decoded)
{
    const char *data = json.constData();
    const int size = json.size();
    int i = *at + 1;
    const int start = i;
    while (i < size && data[i] != '"' && data[i] != '\\')
        ++i;
    if (i >= size || data[i] == '"') {
        *at = i + 1;
        return { data + start, i - start, false };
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
        case 'b':
            units += QChar('\b');
            break;
        case 'f':
            units += QChar('\f');
            break;
        case 'n':
            units += QChar('\n');
            break;
        case 'r':
            units += QChar('\r');
            break;
        case 't':
            units += QChar('\t');
            break;
        case 'u': {
            ushort unit = 0;
            for (int k = 0; k < 4 && i < size; ++k, ++i)
                unit = ushort(unit * 16 + qMax(0, hexValue(data[i])));
            units += QChar(unit);
            break;
        }
        default:
            units += QLatin1Char(e);
            break;
        }
    }
    *at = i + 1;
    const QByteArray utf8 = units.toUtf8();
    decoded->emplace_front(utf8.constData(), size_t(utf8.size()));
    return { decoded->front().data(), int(decoded->front().size()), false };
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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int skipSpace(const QByteArray &json, int at)
{
    while (at < json.size() && isSpace(json.at(at)))
        ++at;
    return at;
}

// Whether the value after the key that ends just before json[at] is an object
// or array with something in it. Qt allocates nothing for {} and [], so only
// these are lost when the key comes again.
bool valueIsFilledContainer(const QByteArray &json, int at)
{
    at = skipSpace(json, at);
    if (at < json.size() && json.at(at) == ':')
        at = skipSpace(json, at + 1);
    if (at >= json.size())
        return false;
    const char open = json.at(at);
    if (open != '{' && open != '[')
        return false;
    at = skipSpace(json, at + 1);
    return at < json.size() && json.at(at) != (open == '{' ? '}' : ']');
}

struct Level
{
    bool object;
    bool expectKey;
    int firstKey; // this level's keys are KeyScan::m_keys[firstKey..]
    // Open-addressed positions in m_keys, plus one, once the object has many keys.
    std::vector<int> index;
};

class KeyScan
{
public:
    explicit KeyScan(const QByteArray &json)
        : m_json(json)
    { }

    bool repeatsKeyAfterContainer()
    {
        const QByteArray &json = m_json;
        m_levels.reserve(8);
        m_keys.reserve(32);
        int i = 0;
        while (i < json.size()) {
            const char c = json.at(i);
            if (c == '"') {
                if (m_levels.empty() || !m_levels.back().object || !m_levels.back().expectKey) {
                    skipString(json, &i);
                    continue;
                }
                Key key = readKey(json, &i, &m_decoded);
                key.heldContainer = valueIsFilledContainer(json, i);
                if (repeatsContainer(m_levels.back(), key))
                    return true;
                m_levels.back().expectKey = false;
                continue;
            }
            if (c == '{' || c == '[') {
                m_levels.push_back({ c == '{', c == '{', int(m_keys.size()), {} });
            } else if ((c == '}' || c == ']') && !m_levels.empty()) {
                m_keys.erase(m_keys.begin() + m_levels.back().firstKey, m_keys.end());
                m_levels.pop_back();
            } else if (c == ',' && !m_levels.empty() && m_levels.back().object) {
                m_levels.back().expectKey = true;
            }
            ++i;
        }
        return false;
    }

private:
    // Most objects hold a handful of keys, where a list beats a hash; past
    // that an index keeps an object with thousands of keys linear.
    static constexpr int maxListed = 16;

    // Notes one occurrence of key in level's object; true when an earlier
    // one held a filled container, which the parser would lose.
    bool repeatsContainer(Level &level, const Key &key)
    {
        if (Key *seen = find(level, key)) {
            if (seen->heldContainer)
                return true;
            seen->heldContainer = key.heldContainer;
            return false;
        }
        m_keys.push_back(key);
        if (!level.index.empty()) {
            if (2 * (m_keys.size() - size_t(level.firstKey)) > level.index.size())
                buildIndex(level);
            else
                place(level, int(m_keys.size()) - 1);
        }
        return false;
    }

    Key *find(Level &level, const Key &key)
    {
        if (level.index.empty()) {
            if (int(m_keys.size()) - level.firstKey <= maxListed) {
                for (size_t k = size_t(level.firstKey); k < m_keys.size(); ++k) {
                    if (m_keys[k] == key)
                        return &m_keys[k];
                }
                return nullptr;
            }
            buildIndex(level);
        }
        const size_t mask = level.index.size() - 1;
        for (size_t slot = hash(key) & mask; level.index[slot]; slot = (slot + 1) & mask) {
            Key &seen = m_keys[size_t(level.index[slot] - 1)];
            if (seen == key)
                return &seen;
        }
        return nullptr;
    }

    // An index at most half full of all the level's keys.
    void buildIndex(Level &level)
    {
        size_t size = 4 * maxListed;
        while (size < 2 * (m_keys.size() - size_t(level.firstKey)))
            size *= 2;
        level.index.assign(size, 0);
        for (int k = level.firstKey; k < int(m_keys.size()); ++k)
            place(level, k);
    }

    void place(Level &level, int position)
    {
        const size_t mask = level.index.size() - 1;
        size_t slot = hash(m_keys[size_t(position)]) & mask;
        while (level.index[slot])
            slot = (slot + 1) & mask;
        level.index[slot] = position + 1;
    }

    // Keyed, so that no datagram can be made to collide on purpose.
    static size_t hash(const Key &key) { return size_t(KeyedHash::of(key.data, size_t(key.size))); }

    const QByteArray &m_json;
    std::vector<Level> m_levels;
    std::vector<Key> m_keys; // keys of the open objects, the innermost's last
    std::forward_list<std::string> m_decoded; // keys that had escapes, decoded
};

} // namespace

bool repeatsKeyAfterContainer(const QByteArray &json)
{
    return KeyScan(json).repeatsKeyAfterContainer();
}

} // namespace JsonKeys
