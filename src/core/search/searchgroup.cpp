// SPDX-License-Identifier: MIT
#include "core/search/searchgroup.h"

#include "core/discoverylog.h"
#include "core/list/devicewarnings.h"

#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <algorithm>

// Runs one DiscoverySearch per interface address and presents them as a single search. Entries
// with the same interface name and host id form a card: the lowest index leads it, and the others
// list into the lead's list, so a device heard on several of them is listed once. Each newly
// listed device passes through listed() into m_list, with the index of its search as source; a
// lone search lists into m_list directly. Rows may outlive the searches that found them, so
// m_listedFrom and its companions keep the entries those source indexes refer to.
SearchGroup::SearchGroup(const QList<InterfaceSelection::Entry> &entries,
                         const ReceiverLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
    makeSearches(entries);
}

// The searches stop and join their receivers' threads; those that list
// into a card's list go before the one that owns it.
SearchGroup::~SearchGroup()
{
    // A lead has the lowest index of its card, so popping from the back removes it last. Clearing
    // the vector would not promise that order.
    while (!m_searches.empty())
        m_searches.pop_back();
}

// Closes whatever was open: the new searches have no receiver until open() or openEach() is
// called. m_list keeps its rows, whose sources still mean the old entries.
void SearchGroup::makeSearches(const QList<InterfaceSelection::Entry> &entries)
{
    // The old receivers let go of their ports before new ones bind them;
    // the searches that share a card's list go before the one that owns it.
    while (!m_searches.empty())
        m_searches.pop_back();
    // Has to be set before the loop, which asks leadsCard() and cardOf() about the new entries.
    m_cardOf = cardsOf(entries);
    for (int i = 0; i < entries.size(); ++i) {
        // Children too, so the group's object tree holds their sockets.
        auto search = std::make_unique<DiscoverySearch>(entries.at(i), m_limits, this);
        // Set before listInto(), because the list handed over takes the bound of the search that
        // will fill it.
        search->setListLimit(m_limit);
        search->setKeepsList(m_keepsList);
        // Entries on eth0, eth0 and wlan0 give the cards 0, 0, 2: search 1 lists into search 0's
        // list, while 0 and 2 keep their own. A lead comes before its followers, so at() finds it
        // already made.
        if (entries.size() == 1)
            search->listInto(&m_list);
        else if (!leadsCard(i))
            search->listInto(&at(cardOf(i)).list());
        if (m_route) {
            // The handler is captured by value together with the index, which tells the front end
            // which search to hand the datagram back to through take().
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
    // Rows that are still listed need the old entries to be named correctly, so the record is
    // renewed only when there are none.
    if (m_list.isEmpty())
        noteListedFrom();
    qCDebug(lcSearch, "searching on %d addresses", size());
}

// Keeps the searches only if their number and grouping stay the same. Going from eth0, eth0, wlan0
// to eth0, wlan0, wlan0 keeps the number, but the cards change from 0, 0, 2 to 0, 1, 1, so the
// lists would be shared wrongly. Kept searches use a new address for their sockets only from the
// next opening on.
void SearchGroup::setEntries(const QList<InterfaceSelection::Entry> &entries)
{
    // Lists are shared by card: other cards, other searches.
    if (entries.size() != size() || cardsOf(entries) != m_cardOf) {
        makeSearches(entries);
        return;
    }
    for (int i = 0; i < size(); ++i)
        at(i).setEntry(entries.at(i));
    if (m_list.isEmpty())
        noteListedFrom();
}

// The three records are indexed alike and belong together. Call this only while m_list is empty: a
// row's source is an index into them, and renewing them under existing rows would name those rows
// by the wrong address.
void SearchGroup::noteListedFrom()
{
    m_listedFrom.clear();
    for (const auto &search : m_searches)
        m_listedFrom << search->entry();
    m_listedFromCards = m_cardOf;
    m_listedFromSubnets = subnetsOf(m_listedFrom);
}

// Gives each entry the index of its card's first entry: eth0, wlan0, eth0 become 0, 1, 0, provided
// the host ids match too. An entry without an interface name is a card of its own, as an empty
// name proves no kinship.
std::vector<int> SearchGroup::cardsOf(const QList<InterfaceSelection::Entry> &entries)
{
    std::vector<int> cards;
    cards.reserve(size_t(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const InterfaceSelection::Entry &entry = entries.at(i);
        int lead = i;
        for (int j = 0; j < i && lead == i; ++j) {
            const InterfaceSelection::Entry &other = entries.at(j);
            if (!entry.interfaceName.isEmpty() && other.interfaceName == entry.interfaceName
                && other.hostId == entry.hostId)
                lead = cards.at(size_t(j));
        }
        cards.push_back(lead);
    }
    return cards;
}

std::vector<SearchGroup::Subnet>
SearchGroup::subnetsOf(const QList<InterfaceSelection::Entry> &entries)
{
    std::vector<Subnet> subnets;
    subnets.reserve(size_t(entries.size()));
    for (const InterfaceSelection::Entry &entry : entries) {
        QHostAddress address;
        Subnet subnet;
        subnet.ipv4 = address.setAddress(entry.address)
            && address.protocol() == QAbstractSocket::IPv4Protocol
            && entry.netmask.protocol() == QAbstractSocket::IPv4Protocol;
        if (subnet.ipv4) {
            subnet.mask = entry.netmask.toIPv4Address();
            subnet.network = address.toIPv4Address() & subnet.mask;
        }
        subnets.push_back(subnet);
    }
    return subnets;
}

const InterfaceSelection::Entry &
SearchGroup::entryFor(const QList<InterfaceSelection::Entry> &entries,
                      const std::vector<int> &cards, const std::vector<Subnet> &subnets, int index,
                      const DEVICEINFO &device)
{
    const int lead = cards.at(size_t(index));
    QHostAddress address;
    // A reported address that cannot be read as IPv4 fits no subnet, so the card's first address
    // stands in.
    if (!address.setAddress(device.devaddr) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return entries.at(lead);
    const quint32 reported = address.toIPv4Address();
    // In the card's order, so that a device is named by the same address
    // whichever of them heard it first; each address under its own netmask,
    // which need not be its first one's.
    for (int i = lead; i < entries.size(); ++i) {
        const Subnet &subnet = subnets.at(size_t(i));
        if (cards.at(size_t(i)) == lead && subnet.ipv4
            && (reported & subnet.mask) == subnet.network)
            return entries.at(i);
    }
    // The device reports an address outside the card's subnets, as a wrongly configured one may;
    // it was still heard on this card.
    return entries.at(lead);
}

// The function returned holds copies and does not look at the group again, so it stays valid when
// entries change. An address that is not on the card gets the first entry's netmask.
DeviceWarnings::NetmaskOf SearchGroup::netmasksOfCard(int lead) const
{
    QHash<QString, QHostAddress> netmasks;
    for (int i = lead; i < size(); ++i) {
        if (cardOf(i) == cardOf(lead))
            netmasks.insert(at(i).entry().address, at(i).entry().netmask);
    }
    const QHostAddress first = at(cardOf(lead)).entry().netmask;
    return [netmasks, first](const QString &address) { return netmasks.value(address, first); };
}

int SearchGroup::cardSize(int index) const
{
    return int(std::count(m_cardOf.cbegin(), m_cardOf.cend(), cardOf(index)));
}

void SearchGroup::setReceiverLimits(const ReceiverLimits &limits)
{
    m_limits = limits;
    for (const auto &search : m_searches)
        search->setReceiverLimits(limits);
}

// Kept in m_limit too, because makeSearches() gives it to the searches it makes later.
void SearchGroup::setListLimit(int limit)
{
    m_limit = limit;
    for (const auto &search : m_searches)
        search->setListLimit(limit);
}

// Stops at the first search that fails, with that search's reason in *error; those opened before
// it stay open.
bool SearchGroup::open(QString *error)
{
    for (const auto &search : m_searches) {
        if (!search->open(error))
            return false;
    }
    return true;
}

// Gives one list per search, in index order, and an empty one where both sockets opened. Unlike
// open(), it goes on after a failure, so the addresses that work can be used.
QList<QStringList> SearchGroup::openEach(Opening opening)
{
    QList<QStringList> failures;
    for (const auto &search : m_searches) {
        QStringList failed;
        QString error;
        if (!search->openReceiver(&error))
            failed << search->receiverFailure(error);
        // A search that cannot hear normally binds no request socket; with Opening::Apart it is
        // tried regardless, and one search can then report two failures.
        if ((failed.isEmpty() || opening == Opening::Apart) && !search->openRequestSocket(&error))
            failed << error;
        failures << failed;
    }
    return failures;
}

int SearchGroup::openCount() const
{
    int open = 0;
    for (int i = 0; i < size(); ++i)
        open += isOpen(i) ? 1 : 0;
    return open;
}

void SearchGroup::startCycle(int durationMs)
{
    // Ending the old cycle first lets its cycleEnded() go out while its rows can still be read;
    // the list is cleared after that.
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
    QList<InterfaceSelection::Entry> entries;
    for (const auto &search : m_searches)
        entries << search->entry();
    const std::vector<Subnet> subnets = subnetsOf(entries);
    // A device that answered several addresses of its card answered the
    // card, named by the address foundOnCard() names it by.
    QHash<int, QSet<DeviceIdentity>> byCard;
    // The set of devices seen belongs to the card, not to the search: one that answered searches 0
    // and 1 of the same card is given once, but one that answered on two cards is given twice.
    for (int i = 0; i < size(); ++i) {
        for (FoundDevice found : at(i).answered()) {
            if (cardSize(i) > 1) {
                QSet<DeviceIdentity> &seen = byCard[cardOf(i)];
                if (seen.contains(DeviceIdentity { found.device }))
                    continue;
                seen.insert(DeviceIdentity { found.device });
                found.interfaceAddress =
                    entryFor(entries, m_cardOf, subnets, i, found.device).address;
            }
            devices << found;
        }
    }
    return devices;
}

// The row is held in m_list and also in its card's own list, so both have to move, or the two
// would disagree about which device is listed.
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
    const int intoSource = m_list.source(into);
    // A source can be past the end when the searches were made anew with fewer entries; then only
    // m_list is changed.
    if (source < size() && intoSource < size() && cardOf(source) == cardOf(intoSource)) {
        // Its card's own list holds both: a change is rare, so a look
        // along that list costs what the move along this one does.
        DiscoverySearch &search = at(cardOf(source));
        const QList<DEVICEINFO> &records = search.list().records();
        int from = -1;
        int onto = -1;
        // The same device has different indexes in the two lists, so both rows are looked up by
        // identity; the search ends once both are found.
        for (int i = 0; i < records.size() && (from < 0 || onto < 0); ++i) {
            if (from < 0 && isSameDevice(records.at(i), m_list.records().at(index)))
                from = i;
            else if (onto < 0 && isSameDevice(records.at(i), m_list.records().at(into)))
                onto = i;
        }
        if (from >= 0 && onto >= 0)
            search.moveOnto(from, onto);
    }
    // Comes last, because the lookup above reads the rows at index and into as they were before
    // the move.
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

// Runs once for each search that ends. With three searches running, the first two endings find
// another still running and stay silent, so the group reports its end only when the last one
// stops.
void SearchGroup::searchEnded()
{
    if (!isRunning())
        emit cycleEnded();
}

// Made by the first search, so it uses that search's entry and raises its sequence number; the
// group must have at least one entry.
QByteArray SearchGroup::buildRequest() { return at(0).buildRequest(); }

// An index without a search is refused here and reaches no tally. A routed datagram can bring one
// if the entries were replaced while it was waiting.
DeviceList::Outcome SearchGroup::take(const QByteArray &datagram, const QString &sender, int index)
{
    if (index < 0 || index >= size())
        return DeviceList::Refused;
    return at(index).take(datagram, sender);
}

void SearchGroup::routeDatagramsTo(QObject *context, DatagramHandler handler)
{
    Q_ASSERT(context && handler);
    // Kept for the searches makeSearches() creates later; the loop below gives it to the present
    // ones.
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
    // index counts in the card's list and not in m_list. The source stored is the search that
    // heard the device, not the card's lead; entryFor() finds the lead from it.
    m_list.append(own.records().at(index), search, own.sender(index));
    emit deviceListed(m_list.size() - 1);
}

void SearchGroup::clearList()
{
    // Announced while the rows are still there, for a listener that wants to read them once more.
    if (!m_list.isEmpty())
        emit listAboutToBeCleared();
    m_list.clear();
    for (const auto &search : m_searches)
        search->clearList();
    noteListedFrom();
}

// Looks in the entries recorded when the list was last empty, not in the current ones, so a kept
// row goes on naming the address it was found on. The empty entry is static because a reference is
// returned.
const InterfaceSelection::Entry &SearchGroup::listedOn(int row) const
{
    static const InterfaceSelection::Entry none;
    const int source = m_list.source(row);
    if (source >= m_listedFrom.size())
        return none;
    return entryFor(m_listedFrom, m_listedFromCards, m_listedFromSubnets, source,
                    m_list.records().at(row));
}

// How many addresses the row's card had when it was listed; 0 when its source is not on record.
int SearchGroup::listedOnCardOf(int row) const
{
    const int source = m_list.source(row);
    if (source >= m_listedFrom.size())
        return 0;
    const int lead = m_listedFromCards.at(size_t(source));
    return int(std::count(m_listedFromCards.cbegin(), m_listedFromCards.cend(), lead));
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

// A card with one address leaves this to its search. With several, each device is named by the
// address whose subnet it is in, and the warnings are worked out with each address's own netmask.
QList<FoundDevice> SearchGroup::foundOnCard(int lead, QStringList *conflicts) const
{
    const DiscoverySearch &search = at(lead);
    if (cardSize(lead) == 1)
        return search.found(conflicts);
    QList<InterfaceSelection::Entry> entries;
    for (const auto &one : m_searches)
        entries << one->entry();
    const std::vector<Subnet> subnets = subnetsOf(entries);
    const DeviceList &list = search.list();
    QList<FoundDevice> devices;
    devices.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const DEVICEINFO &device = list.records().at(i);
        devices << FoundDevice { device,
                                 entryFor(entries, m_cardOf, subnets, lead, device).address,
                                 list.sender(i),
                                 {},
                                 {},
                                 {},
                                 {} };
    }
    const QStringList shared = DeviceWarnings::annotate(devices, netmasksOfCard(lead));
    if (conflicts)
        *conflicts = shared;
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
    for (int i = 0; i < size(); ++i) {
        // Goes through listFullNoticeOf(), which answers for leads only: searches sharing one list
        // would otherwise repeat the same notice under each address.
        const QString notice = listFullNoticeOf(i);
        if (!notice.isEmpty())
            notices << tr("On %1: %2").arg(at(i).entry().address, notice);
    }
    return notices.join(QStringLiteral("\n\n"));
}

// Asks the tallies and not m_list, since a kept list may hold rows from earlier cycles though
// nobody answered in this one.
bool SearchGroup::listedNothing() const
{
    for (const auto &search : m_searches) {
        if (!EmptySearch::isEmpty(search->tally()))
            return false;
    }
    return true;
}

bool SearchGroup::cardListedNothing(int lead) const
{
    for (int i = 0; i < size(); ++i) {
        if (cardOf(i) == cardOf(lead) && !EmptySearch::isEmpty(at(i).tally()))
            return false;
    }
    return true;
}

// The facts of one search leave out only its own address; here the addresses of the group's other
// searches go too.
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

// Gives at most one entry per card, taken from its first address that can hear. A card where none
// can hear is left out: its silence tells nothing about the network.
QList<EmptySearch::Facts> SearchGroup::emptyCards() const
{
    QList<EmptySearch::Facts> cards;
    for (int lead = 0; lead < size(); ++lead) {
        if (!leadsCard(lead) || !cardListedNothing(lead))
            continue;
        for (int i = lead; i < size(); ++i) {
            if (cardOf(i) != lead || !canHear(i))
                continue;
            const ReceiverCounters counters = at(i).cycleCounters();
            // Dropped datagrams or a paused receiver mean that an answer may have been lost, so
            // the card is not called empty. The break below applies either way: no second address
            // is tried in its place.
            if (counters.kernelDrops == 0 && counters.pauses == 0)
                cards << emptySearchFacts(i);
            break;
        }
    }
    return cards;
}

// Searches that share a lead's list report zeros, so adding up over all indexes counts each list
// once.
IntakeCounters SearchGroup::listCountersOf(int index) const
{
    return leadsCard(index) ? at(index).list().counters() : IntakeCounters();
}

QString SearchGroup::listFullNoticeOf(int index) const
{
    return leadsCard(index) ? at(index).listFullNotice() : QString();
}
