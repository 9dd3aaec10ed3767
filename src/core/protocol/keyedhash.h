// SPDX-License-Identifier: MIT
#ifndef KEYEDHASH_H
#define KEYEDHASH_H

#include <QString>

#include <cstddef>

// SipHash-2-4 under a key drawn at random once per process. Whatever a
// network sends, no sender can make distinct inputs share a hash value on
// purpose, which Qt 5's qHash(QString) allows (it is 31 * h + c), so a hash
// table indexed by this stays fast under any input.
class KeyedHash
{
public:
    // Hashes under the process's key.
    KeyedHash();
    // Hashes under the given key: for tests against published vectors.
    KeyedHash(quint64 k0, quint64 k1);

    KeyedHash &add(const void *data, std::size_t size);
    // A text's length and UTF-16 code units, so that ("ab", "c") and
    // ("a", "bc") hash apart when added one after another.
    KeyedHash &add(const QString &text);
    KeyedHash &add(qint64 value);

    quint64 result() const;

    // One byte string's hash under the process's key.
    static quint64 of(const void *data, std::size_t size);

private:
    void compress(quint64 word);
    void addByte(unsigned char byte);

    quint64 m_v[4];
    quint64 m_tail = 0; // bytes not yet compressed, little-endian
    std::size_t m_length = 0;
};

// A text from the network as a QHash or QSet key: hashed with KeyedHash,
// so no sender can pile its keys into one bucket.
struct KeyedText
{
    QString text;
};
inline bool operator==(const KeyedText &a, const KeyedText &b) { return a.text == b.text; }
uint qHash(const KeyedText &key, uint seed = 0);

#endif // KEYEDHASH_H
