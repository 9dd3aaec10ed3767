// SPDX-License-Identifier: MIT
#include "core/list/devicelist.h"

#include "core/protocol/discoveryprotocol.h"

DeviceList::Outcome DeviceList::take(const QByteArray &datagram, const QString &hostId,
                                     const QString &sender, ReplyRefusal::Verdict *refusal,
                                     DEVICEINFO *answered)
{
    // Another operator's search fills the network with replies to its own
    // host id: they are turned away before the parse, which costs far more.
    const QByteArray text = DiscoveryProtocol::datagramText(datagram);
    QJsonDocument document;
    DEVICEINFO record;
    const auto refuse = [&](const auto &why) {
        ++m_counters.refused;
        if (refusal)
            *refusal = why();
        return Refused;
    };
    ReplyRefusal::Verdict foreign;
    if (!ReplyRefusal::screen(text, hostId.toUtf8(), &foreign))
        return refuse([&] { return foreign; });
    if (!DiscoveryProtocol::parseText(text, &document))
        return refuse([] { return ReplyRefusal::Verdict { ReplyRefusal::Unreadable, QString() }; });
    if (!DiscoveryProtocol::parseReply(document, hostId, record))
        return refuse([&] { return ReplyRefusal::ofDocument(document, hostId); });

    const uint hash = qHash(DeviceIdentity { record });
    int slot = m_slots.isEmpty() ? -1 : slotOf(record, hash);
    if (slot >= 0 && m_slots.at(slot) != 0) {
        ++m_counters.duplicates;
        if (answered) {
            *answered = record;
            answered->typeName = DeviceClassifier::label(
                DeviceClassifier::classify(record.chip, record.devtype));
        }
        return Duplicate;
    }
    // Everything listed stays; only new devices are turned away.
    if (m_records.size() >= m_limit) {
        ++m_counters.unlisted;
        return Unlisted;
    }

    const DeviceClassifier::Kind kind = DeviceClassifier::classify(record.chip, record.devtype);
    record.typeName = DeviceClassifier::label(kind);
    ++m_counts[kind];
    for (QString *text :
         { &record.devnetmask, &record.devgateway, &record.version, &record.chip, &record.devtype })
        share(*text);
    m_records.append(record);
    m_hashes.append(hash);
    // Devices behind one sender share its text.
    m_senders.append(!m_senders.isEmpty() && m_senders.constLast() == sender ? m_senders.constLast()
                                                                             : sender);
    // Before the rehash, which reads every record's source.
    if (!m_sources.isEmpty())
        m_sources.append(takenSource);
    if (2 * m_records.size() > m_slots.size()) {
        rehash(qMax(16, 2 * m_slots.size()));
    } else {
        if (slot < 0)
            slot = slotOf(record, hash);
        m_slots[slot] = m_records.size();
    }
    if (answered)
        *answered = record;
    return Listed;
}

void DeviceList::append(const DEVICEINFO &listed, int source, const QString &sender)
{
    // The records take() listed before are marked as its own.
    if (m_sources.isEmpty())
        m_sources.fill(takenSource, m_records.size());
    ++m_counts[DeviceClassifier::classify(listed.chip, listed.devtype)];
    m_records.append(listed);
    m_sources.append(source);
    m_senders.append(sender);
    // Not under its identity: its own list judged it, and take() drops a
    // repeat only of what take() listed.
    m_hashes.append(0);
}

void DeviceList::share(QString &text)
{
    const auto kept = m_sharedTexts.constFind(text);
    if (kept != m_sharedTexts.constEnd())
        text = *kept;
    else if (m_sharedTexts.size() < maxSharedTexts)
        m_sharedTexts.insert(text);
}

int DeviceList::slotOf(const DEVICEINFO &record, uint hash) const
{
    const int mask = m_slots.size() - 1;
    for (int slot = int(hash & uint(mask));; slot = (slot + 1) & mask) {
        const int entry = m_slots.at(slot);
        if (entry == 0 || isSameDevice(m_records.at(entry - 1), record))
            return slot;
    }
}

void DeviceList::rehash(int size)
{
    m_slots = QVector<int>();
    if (m_records.isEmpty() || size == 0)
        return;
    m_slots.fill(0, size);
    const int mask = size - 1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (!m_sources.isEmpty() && m_sources.at(i) != takenSource)
            continue;
        int slot = int(m_hashes.at(i) & uint(mask));
        while (m_slots.at(slot) != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = i + 1;
    }
}

void DeviceList::moveOnto(int index, int into)
{
    Q_ASSERT(index >= 0 && index < m_records.size() && into >= 0 && into < m_records.size());
    if (index == into)
        return;
    const DEVICEINFO &replaced = m_records.at(into);
    --m_counts[DeviceClassifier::classify(replaced.chip, replaced.devtype)];
    m_records[into] = m_records.at(index);
    m_records.removeAt(index);
    m_senders[into] = m_senders.at(index);
    m_senders.removeAt(index);
    m_hashes[into] = m_hashes.at(index);
    m_hashes.removeAt(index);
    if (!m_sources.isEmpty()) {
        m_sources[into] = m_sources.at(index);
        m_sources.removeAt(index);
    }
    // The records after index moved up a place: the table is made anew, and
    // the replaced device's identity is in it no more.
    rehash(m_slots.size());
}

void DeviceList::clear()
{
    m_records = QList<DEVICEINFO>();
    m_sources = QVector<int>();
    m_senders = QVector<QString>();
    m_hashes = QVector<uint>();
    m_slots = QVector<int>();
    m_sharedTexts = QSet<QString>();
    std::fill(std::begin(m_counts), std::end(m_counts), 0);
    m_counters = IntakeCounters();
}
