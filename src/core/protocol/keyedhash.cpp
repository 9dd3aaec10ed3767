// SPDX-License-Identifier: MIT
#include "core/protocol/keyedhash.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QString>

namespace {

// Turns bytes, texts and numbers, added in one or more pieces, into a 64-bit hash. Added bytes
// gather into eight-byte little-endian words that compress() mixes into m_v, while an unfinished
// word waits in m_tail. result() finishes on a copy of that state, so more can be added after it.
// The default key is drawn on first use and then kept, so its hashes mean nothing to another
// process.
struct ProcessKey
{
    quint64 k0;
    quint64 k1;
};

const ProcessKey &processKey()
{
    static const ProcessKey key = [] {
        QRandomGenerator *random = QRandomGenerator::system();
        return ProcessKey { random->generate64(), random->generate64() };
    }();
    return key;
}

inline quint64 rotl(quint64 x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sipRound(quint64 (&v)[4])
{
    v[0] += v[1];
    v[1] = rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = rotl(v[0], 32);
    v[2] += v[3];
    v[3] = rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = rotl(v[2], 32);
}

} // namespace

KeyedHash::KeyedHash()
    : KeyedHash(processKey().k0, processKey().k1)
{ }

KeyedHash::KeyedHash(quint64 k0, quint64 k1)
    : m_v { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL }
{ }

void KeyedHash::compress(quint64 word)
{
    m_v[3] ^= word;
    sipRound(m_v);
    sipRound(m_v);
    m_v[0] ^= word;
}

KeyedHash &KeyedHash::add(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    const unsigned char *end = bytes + size;
    // Bytes to the next word's border, then whole words, then the rest.
    while (bytes != end && m_length % 8 != 0)
        addByte(*bytes++);
    // The loop above stops at a word's border or at the end, so m_tail is empty whenever this one
    // runs. With 3 bytes held and 14 given, 5 finish the first word, 8 go in whole and 1 is left.
    for (; end - bytes >= 8; bytes += 8) {
        compress(qFromLittleEndian<quint64>(bytes));
        m_length += 8;
    }
    while (bytes != end)
        addByte(*bytes++);
    return *this;
}

void KeyedHash::addByte(unsigned char byte)
{
    m_tail |= quint64(byte) << (8 * (m_length % 8));
    if (++m_length % 8 == 0) {
        compress(m_tail);
        m_tail = 0;
    }
}

KeyedHash &KeyedHash::add(const QString &text)
{
    add(qint64(text.size()));
    return add(text.constData(), std::size_t(text.size()) * sizeof(QChar));
}

KeyedHash &KeyedHash::add(qint64 value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(quint64(value) >> (8 * i));
    return add(bytes, sizeof bytes);
}

quint64 KeyedHash::result() const
{
    quint64 v[4] = { m_v[0], m_v[1], m_v[2], m_v[3] };
    // The tail holds at most 7 bytes, so the top byte is free for the length modulo 256.
    const quint64 last = m_tail | (quint64(m_length & 0xff) << 56);
    v[3] ^= last;
    sipRound(v);
    sipRound(v);
    v[0] ^= last;
    v[2] ^= 0xff;
    for (int i = 0; i < 4; ++i)
        sipRound(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

quint64 KeyedHash::of(const void *data, std::size_t size)
{
    return KeyedHash().add(data, size).result();
}

uint qHash(const KeyedText &key, uint seed)
{
    const quint64 hash = KeyedHash().add(key.text).result();
    // Folds the high half in, so that all 64 bits affect the 32 returned.
    return uint(hash ^ (hash >> 32)) ^ seed;
}
