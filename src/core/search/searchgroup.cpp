// SPDX-License-Identifier: MIT
#include "core/search/searchgroup.h"

#include "core/discoverylog.h"

SearchGroup::SearchGroup(const QList<InterfaceSelection::Entry> &entries,
                         const ReceiverLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
    makeSearches(entries);
}

// The searches stop and join their receivers' threads.
SearchGroup::~SearchGroup() = default;

void SearchGroup::makeSearches(const QList<InterfaceSelection::Entry> &entries)
{
    // The old receivers let go of their ports before new ones bind them.
    m_searches.clear();
    for (int i = 0; i < entries.size(); ++i) {
        // Children too, so the group's object tree holds their sockets.
        auto search = std::make_unique<DiscoverySearch>(entries.at(i), m_limits, this);
        search->setListLimit(m_limit);
        search->setKeepsList(m_keepsList);
        if (entries.size() == 1)
            search->listInto(&m_list);
        if (m_route) {
            const DatagramHandler route = m_route;
            search->routeDatagramsTo(m_routeContext,
                                     [route, i](const QByteArray &datagram, const QString &sender) {
                                         route(datagram, sender, i);
                                     });
        }
        connect(search.get(), &DiscoverySearch::deviceListed, this,
                [this, i](int index) { listed(i, index); });
        connect(search.get(), &DiscoverySearch::listFull, this, &SearchGroup::listFull);
        connect(search.get(), &DiscoverySearch::cycleEnded, this, &SearchGroup::searchEnded);
        m_searches.push_back(std::move(search));
    }
    if (m_list.isEmpty())
        noteListedFrom();
    qCDebug(lcSearch, "searching on %d addresses", size());
}

void SearchGroup::setEntries(const QList<InterfaceSelection::Entry> &entries)
{
    if (entries.size() != size()) {
        makeSearches(entries);
        return;
    }
    for (int i = 0; i < size(); ++i)
        at(i).setEntry(entries.at(i));
    if (m_list.isEmpty())
        noteListedFrom();
}

void SearchGroup::noteListedFrom()
{
    m_listedFrom.clear();
    for (const auto &search : m_searches)
        m_listedFrom << search->entry();
}

void SearchGroup::setReceiverLimits(const ReceiverLimits &limits)
{
    m_limits = limits;
    for (const auto &search : m_searches)
        search->setReceiverLimits(limits);
}

void SearchGroup::setListLimit(int limit)
{
    m_limit = limit;
    for (const auto &search : m_searches)
        search->setListLimit(limit);
}

bool SearchGroup::open(QString *error)
{
    for (const auto &search : m_searches) {
        if (!search->open(error))
            return false;
    }
    return true;
}

QStringList SearchGroup::openEach()
{
    QStringList failures;
    for (const auto &search : m_searches) {
        QString error;
        if (!search->openReceiver(&error))
            failures << search->receiverFailure(error);
        if (!search->openRequestSocket(&error))
            failures << error;
    }
    return failures;
}

void SearchGroup::startCycle(int durationMs)
{
    endCycle();
    if (!m_keepsList)
        clearList();
    for (const auto &search : m_searches)
        search->startCycle(durationMs);
    emit cycleStarted(durationMs);
}

void SearchGroup::setKeepsList(bool keeps)
{
    m_keepsList = keeps;
    for (const auto &search : m_searches)
        search->setKeepsList(keeps);
}

QList<FoundDevice> SearchGroup::answered() const
{
    QList<FoundDevice> devices;
    for (const auto &search : m_searches)
        devices += search->answered();
    return devices;
}

void SearchGroup::moveOnto(int index, int into)
{
    if (index == into)
        return;
    // One search lists into m_list itself.
    if (size() == 1) {
        at(0).moveOnto(index, into);
        return;
    }
    const int source = m_list.source(index);
    if (source < size() && source == m_list.source(into)) {
        // Its address's own list holds both: a change is rare, so a look
        // along that list costs what the move along this one does.
        DiscoverySearch &search = at(source);
        const QList<DEVICEINFO> &records = search.list().records();
        int from = -1;
        int onto = -1;
        for (int i = 0; i < records.size() && (from < 0 || onto < 0); ++i) {
            if (from < 0 && isSameDevice(records.at(i), m_list.records().at(index)))
                from = i;
            else if (onto < 0 && isSameDevice(records.at(i), m_list.records().at(into)))
                onto = i;
        }
        if (from >= 0 && onto >= 0)
            search.moveOnto(from, onto);
    }
    m_list.moveOnto(index, into);
}

void SearchGroup::endCycle()
{
    for (const auto &search : m_searches)
        search->endCycle();
}

bool SearchGroup::isRunning() const
{
    for (const auto &search : m_searches) {
        if (search->isRunning())
            return true;
    }
    return false;
}

void SearchGroup::searchEnded()
{
    if (!isRunning())
        emit cycleEnded();
}

QByteArray SearchGroup::buildRequest() { return at(0).buildRequest(); }

DeviceList::Outcome SearchGroup::take(const QByteArray &datagram, const QString &sender, int index)
{
    if (index < 0 || index >= size())
        return DeviceList::Refused;
    return at(index).take(datagram, sender);
}

void SearchGroup::routeDatagramsTo(QObject *context, DatagramHandler handler)
{
    Q_ASSERT(context && handler);
    m_routeContext = context;
    m_route = std::move(handler);
    for (int i = 0; i < size(); ++i) {
        const DatagramHandler route = m_route;
        at(i).routeDatagramsTo(context,
                               [route, i](const QByteArray &datagram, const QString &sender) {
                                   route(datagram, sender, i);
                               });
    }
}

void SearchGroup::listed(int search, int index)
{
    // One search lists into m_list itself.
    if (size() == 1) {
        emit deviceListed(index);
        return;
    }
    const DeviceList &own = at(search).list();
    m_list.append(own.records().at(index), search, own.sender(index));
    emit deviceListed(m_list.size() - 1);
}

void SearchGroup::clearList()
{
    m_list.clear();
    for (const auto &search : m_searches)
        search->clearList();
    noteListedFrom();
}

const InterfaceSelection::Entry &SearchGroup::listedOn(int row) const
{
    static const InterfaceSelection::Entry none;
    const int source = m_list.source(row);
    return source < m_listedFrom.size() ? m_listedFrom.at(source) : none;
}

FoundDevice SearchGroup::foundAt(int row) const
{
    FoundDevice found;
    found.device = m_list.records().at(row);
    found.interfaceAddress = listedOn(row).address;
    // Kept beside the record, also once its search is made anew.
    found.sender = m_list.sender(row);
    return found;
}

QList<FoundDevice> SearchGroup::listed() const
{
    QList<FoundDevice> devices;
    devices.reserve(m_list.size());
    for (int row = 0; row < m_list.size(); ++row)
        devices << foundAt(row);
    return devices;
}

QString SearchGroup::lostNotice() const
{
    if (size() == 1)
        return at(0).lostNotice();
    QStringList notices;
    for (const auto &search : m_searches) {
        const QString notice = search->lostNotice();
        if (!notice.isEmpty())
            notices << tr("On %1: %2").arg(search->entry().address, notice);
    }
    return notices.join(QStringLiteral("\n\n"));
}

QString SearchGroup::listFullNotice() const
{
    if (size() == 1)
        return at(0).listFullNotice();
    QStringList notices;
    for (const auto &search : m_searches) {
        const QString notice = search->listFullNotice();
        if (!notice.isEmpty())
            notices << tr("On %1: %2").arg(search->entry().address, notice);
    }
    return notices.join(QStringLiteral("\n\n"));
}

bool SearchGroup::listedNothing() const
{
    for (const auto &search : m_searches) {
        if (!EmptySearch::isEmpty(search->tally()))
            return false;
    }
    return true;
}

EmptySearch::Facts SearchGroup::emptySearchFacts(int index) const
{
    EmptySearch::Facts facts = at(index).emptySearchFacts();
    // "Search there" would send the operator to an address searched already.
    QList<InterfaceSelection::Entry> others;
    for (const InterfaceSelection::Entry &other : std::as_const(facts.others)) {
        bool searched = false;
        for (const auto &search : m_searches)
            searched = searched || search->entry().address == other.address;
        if (!searched)
            others << other;
    }
    facts.others = others;
    return facts;
}
