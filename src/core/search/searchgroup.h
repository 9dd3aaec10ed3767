// SPDX-License-Identifier: MIT
#ifndef SEARCHGROUP_H
#define SEARCHGROUP_H

#include "core/list/devicelist.h"
#include "core/list/devicewarnings.h"
#include "core/list/founddevice.h"
#include "core/net/interfaceselection.h"
#include "core/net/receiverlimits.h"
#include "core/search/discoverysearch.h"
#include "core/search/emptysearch.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ReplyReceiver;

// The searches on one or several addresses at once, for the window and the
// command line alike: one DiscoverySearch per address (its own receiver and
// request schedule), their cycles started and ended together, and their
// devices in one list in the order they arrived, a device seen on two cards
// once for each. The addresses of one card (one interface, one host id)
// list into the first one's list, so that a reply heard on several of them
// lists its device once for the card. A group of one search lists straight
// into that list, with no copy. Failures are returned, never shown.
class SearchGroup : public QObject
{
    Q_OBJECT

public:
    explicit SearchGroup(
        const QList<InterfaceSelection::Entry> &entries = { InterfaceSelection::Entry() },
        const ReceiverLimits &limits = ReceiverLimits(), QObject *parent = nullptr);
    ~SearchGroup() override;

    // The addresses to search on. With as many as now, each search takes its
    // new entry as DiscoverySearch::setEntry() does (the host id at once, the
    // address at the next open); with another number the searches are made
    // anew, the old ones' receivers stopped. The listed devices stay, each
    // with the address it was listed on, until the list is emptied.
    void setEntries(const QList<InterfaceSelection::Entry> &entries);
    int size() const { return int(m_searches.size()); }
    // The index of the first address on the card of the address at index:
    // the search whose list the card's searches share.
    int cardOf(int index) const { return m_cardOf.at(size_t(index)); }
    bool leadsCard(int index) const { return cardOf(index) == index; }
    // How many addresses the card of the address at index has.
    int cardSize(int index) const;
    DiscoverySearch &at(int index) { return *m_searches.at(size_t(index)); }
    const DiscoverySearch &at(int index) const { return *m_searches.at(size_t(index)); }

    // The queue bounds of receivers opened from now on.
    void setReceiverLimits(const ReceiverLimits &limits);
    // The most devices each card's list holds; list() holds what they
    // hold together, so at most that many for each card.
    void setListLimit(int limit);

    // Opens every search with DiscoverySearch::open(), for a run that must
    // not go on half-open: false at the first that fails, *error naming it.
    bool open(QString *error);
    // What openEach() does at an address whose receiver cannot receive.
    enum class Opening {
        // Its requests still go out: another address of its card may hear.
        Apart,
        // It sends nothing either, and tells that one failure, as open() does.
        Whole,
    };
    // Opens each search's receiver and request socket, so that the others go
    // on where one fails: by index, what failed there, each naming its
    // address; empty where it opened.
    QList<QStringList> openEach(Opening opening = Opening::Apart);
    // DiscoverySearch::isOpen() of the address at index: searched, it can
    // hear and ask.
    bool isOpen(int index) const { return at(index).isOpen(); }
    // How many addresses isOpen().
    int openCount() const;
    // DiscoverySearch::canHear() of the address at index.
    bool canHear(int index) const { return at(index).canHear(); }

    // Ends the cycles still running (so that cycleEnded() tells of them
    // first), empties the list unless keepsList() and starts a cycle on
    // every address.
    void startCycle(int durationMs);
    // startCycle() for cycleMs(): how long a search that names no length
    // runs (the window's; shorter for tests and benchmarks).
    void startCycle() { startCycle(m_cycleMs); }
    void setCycleMs(int ms) { m_cycleMs = ms; }
    int cycleMs() const { return m_cycleMs; }
    // Whether startCycle() keeps the list (a watch: each search's devices
    // stay, and answered() tells who answered it), on every address.
    void setKeepsList(bool keeps);
    bool keepsList() const { return m_keepsList; }
    // While keepsList(): every card's devices that answered since the
    // cycle started, each once for its card, in the order of the addresses.
    QList<FoundDevice> answered() const;
    // DeviceList::moveOnto() on the listed rows: the device at index takes
    // the place of the one at into, on its address's list too.
    void moveOnto(int index, int into);
    // Ends every running cycle now; cycleEnded() follows once.
    void endCycle();
    // Whether any address's cycle runs.
    bool isRunning() const;

    // The first search's next request text; raises its sequence number.
    QByteArray buildRequest();
    // One datagram, as if the receiver on the address at index took it.
    DeviceList::Outcome take(const QByteArray &datagram, const QString &sender, int index = 0);
    // Receivers opened from now on hand their datagrams, with the index of
    // their address, to handler on context's thread instead of to take().
    using DatagramHandler = std::function<void(const QByteArray &, const QString &, int)>;
    void routeDatagramsTo(QObject *context, DatagramHandler handler);

    // Every address's devices in arrival order (or the order of the last
    // sort), with their model counts; DeviceList::source() is the index of
    // the address each came from.
    DeviceList &list() { return m_list; }
    const DeviceList &list() const { return m_list; }
    void clearList();

    // Whether the listed devices came from more than one address.
    bool listsSeveral() const { return m_listedFrom.size() > 1; }
    // The address a listed device was listed on: of its card's addresses,
    // the first whose subnet holds the device, else the card's first.
    const InterfaceSelection::Entry &listedOn(int row) const;
    // How many addresses the card of listedOn(row) had.
    int listedOnCardOf(int row) const;
    // A listed device with its address and sender (no warnings).
    FoundDevice foundAt(int row) const;
    // foundAt() of every listed device, in list order.
    QList<FoundDevice> listed() const;
    // The devices of the card whose first address is at lead, each once,
    // with the address listedOn() names, its sender and warnings; what
    // several of them share in *conflicts, if given.
    QList<FoundDevice> foundOnCard(int lead, QStringList *conflicts = nullptr) const;
    // The netmask of each address of the card led by lead, by address (the
    // first's for any other): what its devices are judged under.
    DeviceWarnings::NetmaskOf netmasksOfCard(int lead) const;

    // The first search's receiver; null before the first open.
    const ReplyReceiver *receiver() const { return at(0).receiver(); }
    // Every address's loss notice for the cycle, each naming its address
    // when there are several; empty when none lost anything.
    QString lostNotice() const;
    // SearchNotices::listFull for each card that left a device out,
    // naming it when there are several, or empty.
    QString listFullNotice() const;
    // Whether the cycle listed nothing on any address.
    bool listedNothing() const;
    // Whether it listed nothing on any address of the card led by lead.
    bool cardListedNothing(int lead) const;
    // What the search at index measured, for telling why it found nothing;
    // the other addresses it names are those no search of the group covered.
    EmptySearch::Facts emptySearchFacts(int index) const;
    // For each card that listed nothing, in the order of the addresses, the
    // emptySearchFacts() of the first of its addresses that canHear(): one
    // without a receiver has had its failure told, and a guess at the
    // network's causes would only mislead. A card whose address lost
    // datagrams is left out: its loss notice says why it may have missed
    // them.
    QList<EmptySearch::Facts> emptyCards() const;

    // What the list counted at the address at index, for its figures: a
    // card's addresses share its list, so its first tells it and the
    // others none.
    IntakeCounters listCountersOf(int index) const;
    // SearchNotices::listFull for the address at index under the same rule,
    // or empty.
    QString listFullNoticeOf(int index) const;

signals:
    // A device was appended to list() at index.
    void deviceListed(int index);
    // A new device was left out: the list is at its bound.
    void listFull();
    // A cycle of durationMs has started on every address.
    void cycleStarted(int durationMs);
    // Every address's cycle has ended.
    void cycleEnded();
    // list() is about to be emptied (clearList(), or a new cycle that does
    // not keep it): whatever shows its rows lets them go first.
    void listAboutToBeCleared();

private:
    void makeSearches(const QList<InterfaceSelection::Entry> &entries);
    void listed(int search, int index);
    void searchEnded();
    void noteListedFrom();
    // The card of every entry: the index of the first entry with its
    // interface and host id.
    static std::vector<int> cardsOf(const QList<InterfaceSelection::Entry> &entries);
    // Of the entries on the card of the one at index, the first whose
    // subnet (under its own netmask) holds device, else the card's first.
    // An IPv4 address's subnet, parsed once for the comparisons of every
    // device with every address of its card.
    struct Subnet
    {
        bool ipv4 = false;
        quint32 network = 0;
        quint32 mask = 0;
    };
    static std::vector<Subnet> subnetsOf(const QList<InterfaceSelection::Entry> &entries);
    static const InterfaceSelection::Entry &
    entryFor(const QList<InterfaceSelection::Entry> &entries, const std::vector<int> &cards,
             const std::vector<Subnet> &subnets, int index, const DEVICEINFO &device);

    // Before the searches, which one search lists into: it goes after them.
    DeviceList m_list;
    std::vector<std::unique_ptr<DiscoverySearch>> m_searches;
    std::vector<int> m_cardOf;
    ReceiverLimits m_limits;
    int m_limit = DeviceList::defaultLimit;
    bool m_keepsList = false;
    int m_cycleMs = DiscoverySearch::cycleMs;
    QObject *m_routeContext = nullptr;
    DatagramHandler m_route;
    // The addresses the listed devices came from, by DeviceList::source():
    // the searches' entries when the list was last empty.
    QList<InterfaceSelection::Entry> m_listedFrom;
    std::vector<int> m_listedFromCards;
    std::vector<Subnet> m_listedFromSubnets;
};

#endif // SEARCHGROUP_H
