// SPDX-License-Identifier: MIT
#include "core/list/devicelist.h"

#include "core/protocol/discoveryprotocol.h"

DeviceList::Outcome DeviceList::take(const QByteArray &datagram, const QString &hostId,
                                     ReplyRefusal::Verdict *refusal, DEVICEINFO *answered)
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
    if (!DiscoveryProtocol::mayAnswer(text, hostId))
        return refuse([&] { return ReplyRefusal::ofForeignText(text); });
    if (!DiscoveryProtocol::parseText(text, &document))
        return refuse([] { return ReplyRefusal::Verdict { ReplyRefusal::Unreadable, QString() }; });
    if (!DiscoveryProtocol::parseReply(document, hostId, record))
        return refuse([&] { return ReplyRefusal::ofDocument(document, hostId); });

    DeviceIdentity identity { record };
    if (m_identities.contains(identity)) {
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
    m_identities.insert(identity);
    m_records.append(record);
    if (!m_sources.isEmpty())
        m_sources.append(0);
    if (answered)
        *answered = record;
    return Listed;
}

void DeviceList::append(const DEVICEINFO &listed, int source)
{
    // The records take() listed before came from source 0.
    if (m_sources.isEmpty())
        m_sources.fill(0, m_records.size());
    ++m_counts[DeviceClassifier::classify(listed.chip, listed.devtype)];
    m_records.append(listed);
    m_sources.append(source);
}

void DeviceList::moveOnto(int index, int into)
{
    Q_ASSERT(index >= 0 && index < m_records.size() && into >= 0 && into < m_records.size());
    if (index == into)
        return;
    const DEVICEINFO &replaced = m_records.at(into);
    m_identities.remove(DeviceIdentity { replaced });
    --m_counts[DeviceClassifier::classify(replaced.chip, replaced.devtype)];
    m_records[into] = m_records.at(index);
    m_records.removeAt(index);
    if (!m_sources.isEmpty()) {
        m_sources[into] = m_sources.at(index);
        m_sources.removeAt(index);
    }
}

void DeviceList::clear()
{
    m_records = QList<DEVICEINFO>();
    m_identities = QSet<DeviceIdentity>();
    m_sources = QVector<int>();
    std::fill(std::begin(m_counts), std::end(m_counts), 0);
    m_counters = IntakeCounters();
}
