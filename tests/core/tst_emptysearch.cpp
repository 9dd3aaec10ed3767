// SPDX-License-Identifier: MIT
#include "hostiletext.h"
#include "core/list/devicelist.h"
#include "core/net/datagramdelivery.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/search/discoverysearch.h"
#include "core/search/emptysearch.h"
#include "core/platform/firewallprobe.h"
#include "core/search/intaketally.h"
#include "core/output/outsidetext.h"
#include "replyfactory.h"
#include "core/protocol/replyrefusal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <QtTest>

namespace {

// Checks how a search that listed no device counts what it heard and what it tells people and
// machines about it. Datagrams or ready-made verdicts go into an IntakeTally; the tally, the
// interface and the number of requests make up EmptySearch::Facts, from which the explanation and
// the JSON report are built. Two ways of counting, with and without an early screen, are held to
// the same totals. The tests share only the constants and helpers here, so they can run in any
// order.
const QString ours = QStringLiteral("0A1B2C3D4E5F");
const QString theirs = QStringLiteral("665544332211");

InterfaceSelection::Entry tool0()
{
    return { "10.77.0.1", "tool0", ours, QHostAddress("255.255.255.0") };
}

// A datagram and its sender, 10.0.x.y, as the system gives it.
struct Arrival
{
    QByteArray datagram;
    // In network byte order, so it goes through DatagramDelivery::senderText() wherever a text
    // address is needed.
    quint32 sender;
};

// The low 16 bits of i fill the last two bytes of the address: i = 258 is 0x0102, which gives
// 10.0.1.2. Senders repeat from i = 65536 on.
quint32 senderAt(int i) { return qToBigEndian(quint32(0x0A000000 | (i & 0xffff))); }

// n datagrams from the ith of senders senders, made by make(i).
template<typename Make>
QVector<Arrival> arrivals(int n, int senders, Make make)
{
    QVector<Arrival> list;
    for (int i = 0; i < n; ++i)
        list.append({ make(i), senderAt(i % senders) });
    return list;
}

// A well-formed reply whose only fault is its host id, so a refusal can be put down to that id.
// The device id follows i, which keeps the datagrams different from one another.
QByteArray foreignReply(const QString &hostId, int i)
{
    return ReplyFactory::datagram(hostId, ReplyFactory::device(i, "00:11:22:33:44:55", "10.0.0.9"));
}

} // namespace

// QFETCH and addColumn() need the type known to Qt's meta-type system. The macro specialises a
// template in the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(QVector<Arrival>)

// What a search that listed nothing heard, and what it tells the operator.
class TestEmptySearch : public QObject
{
    Q_OBJECT

private slots:
    void tallyIsBounded();
    void refusedAsReadIsCountedAsIfTaken_data();
    void refusedAsReadIsCountedAsIfTaken();
    void explainsSilence_data();
    void explainsSilence();
    void explainsWhatArrived_data();
    void explainsWhatArrived();
    void reportForMachines();
    void foreignHostIdsAreQuotedAsText_data();
    void foreignHostIdsAreQuotedAsText();
};

void TestEmptySearch::tallyIsBounded()
{
    IntakeTally tally;
    const ReplyRefusal::Verdict none;
    // Ten senders more than are kept, each with its own address: i = 300 gives 10.0.1.44. The
    // default verdict counts as NotReply, which the check on refused() below relies on.
    for (int i = 0; i < IntakeTally::maxSenders + 10; ++i)
        tally.count(DeviceList::Refused, none,
                    QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
    QCOMPARE(tally.senderCount(), IntakeTally::maxSenders);
    QVERIFY(tally.moreSenders());
    for (int i = 0; i < IntakeTally::maxHostIds + 5; ++i) {
        // Id i is counted i % 3 + 1 times, so ids 2, 5, 8, 11 and 14 get three each. Unequal
        // counts are what let the order of the kept ids be checked.
        for (int k = 0; k <= i % 3; ++k)
            tally.count(DeviceList::Refused, { ReplyRefusal::OtherHost, QString::number(i) },
                        "10.0.0.1");
    }
    QCOMPARE(tally.otherHostIds().size(), IntakeTally::maxHostIds);
    // The kept ids are counted on; a new one beyond the bound is only counted.
    QCOMPARE(tally.otherHostIdsBeyond(), quint64(2 + 3 + 1 + 2 + 3));
    // The ids counted most come first, and equal counts are ordered as text, not as numbers: "11"
    // and "14" stand before "2". The sum above holds only while maxHostIds leaves 1 when divided
    // by 3, since the first id beyond the bound is counted twice; a changed bound needs a new sum.
    QCOMPARE(tally.otherHostIds().mid(0, 2), QStringList({ "11", "14" }));
    QCOMPARE(tally.refused(ReplyRefusal::NotReply), quint64(IntakeTally::maxSenders + 10));
    QCOMPARE(tally.answers(), quint64(0));
    // A duplicate adds no device to the list but is still an answer, so one of them is enough for
    // the search not to count as empty.
    tally.count(DeviceList::Duplicate, none, "10.0.0.1");
    QCOMPARE(tally.answers(), quint64(1));
    QVERIFY(!EmptySearch::isEmpty(tally));
    tally.clear();
    QCOMPARE(tally.datagrams(), quint64(0));
    QCOMPARE(tally.senderCount(), 0);
    QVERIFY(EmptySearch::isEmpty(tally));
}

void TestEmptySearch::refusedAsReadIsCountedAsIfTaken_data()
{
    QTest::addColumn<QVector<Arrival>>("datagrams");
    QTest::newRow("another host's replies")
        << arrivals(40, 3, [](int i) { return foreignReply(theirs, i); });
    // These decode from base64 to bare digits, with no host id to compare.
    QTest::newRow("no host id: not replies")
        << arrivals(40, 2, [](int i) { return QByteArray::number(i).toBase64(); });
    QTest::newRow("a host id that is not text")
        << arrivals(5, 1, [](int) { return QByteArray(R"({"ack":{"hostid":7}})").toBase64(); });
    // The ids repeat after host-19, so this row goes beyond the bound only while maxHostIds is
    // below 20.
    QTest::newRow("more host ids than are kept")
        << arrivals(3 * (IntakeTally::maxHostIds + 4), 5,
                    [](int i) { return foreignReply(QStringLiteral("host-%1").arg(i % 20), i); });
    QTest::newRow("more senders than are kept")
        << arrivals(IntakeTally::maxSenders + 40, IntakeTally::maxSenders + 40,
                    [](int i) { return foreignReply(theirs, i); });
    // Kinds turn over every 3 datagrams and senders every 4, so within 12 datagrams each sender
    // has sent each kind. The reply with status "busy" carries our host id: it must pass the
    // screen and be judged by take(), not be counted early.
    QTest::newRow("ours among them") << arrivals(60, 4, [](int i) {
        switch (i % 3) {
        case 0:
            return ReplyFactory::datagram(ours,
                                          ReplyFactory::device(i, "00:11:22:33:44:55", "10.0.0.9"));
        case 1:
            return foreignReply(theirs, i);
        }
        return ReplyFactory::datagram(ReplyFactory::with(ReplyFactory::ack(ours), "status", "busy"),
                                      ReplyFactory::device(i, "00:11:22:33:44:55", "10.0.0.9"));
    });
}

// A receiver refuses what cannot answer our host id as it reads it, and the
// search counts it later: the tally must be the one that counting each
// datagram as the search takes it gives.
void TestEmptySearch::refusedAsReadIsCountedAsIfTaken()
{
    QFETCH(QVector<Arrival>, datagrams);
    DeviceList allTaken;
    IntakeTally expected;
    DeviceList screenedFirst;
    IntakeTally tally;
    ReplyRefusal::Tally screened;
    for (int i = 0; i < datagrams.size(); ++i) {
        const Arrival &arrival = datagrams.at(i);
        const QString sender = DatagramDelivery::senderText(arrival.sender);
        ReplyRefusal::Verdict verdict;
        // The reference path: every datagram goes through take(), and the verdict it fills in is
        // counted at once.
        expected.count(allTaken.take(arrival.datagram, ours, sender, &verdict), verdict, sender);

        ReplyRefusal::Verdict early;
        // The receiver's path: what fails the screen never reaches the device list. It is counted
        // by its raw sender address in a separate tally, to be merged after the loop.
        if (ReplyRefusal::screen(DiscoveryProtocol::datagramText(arrival.datagram), ours.toUtf8(),
                                 &early)) {
            ReplyRefusal::Verdict late;
            tally.count(screenedFirst.take(arrival.datagram, ours, sender, &late), late, sender);
        } else {
            screened.count(early, arrival.sender);
        }
    }
    // Without this, a screen that let everything through would make both paths the same and the
    // comparisons below would prove nothing.
    QVERIFY(screened.total() > 0);
    // The screen has to catch exactly as many datagrams as take() refuses for these two reasons,
    // no fewer and no more.
    QCOMPARE(screened.total(),
             expected.refused(ReplyRefusal::OtherHost) + expected.refused(ReplyRefusal::NotReply));
    tally.count(screened);

    QCOMPARE(tally.datagrams(), expected.datagrams());
    QCOMPARE(tally.answers(), expected.answers());
    for (int reason = 0; reason < ReplyRefusal::ReasonCount; ++reason)
        QCOMPARE(tally.refused(ReplyRefusal::Reason(reason)),
                 expected.refused(ReplyRefusal::Reason(reason)));
    QCOMPARE(tally.senderCount(), expected.senderCount());
    QCOMPARE(tally.moreSenders(), expected.moreSenders());
    // The screened senders are merged after the others, so once the bound is passed, which ones
    // are kept can depend on the order of counting. The names are compared only when all of them
    // fit.
    if (!expected.moreSenders())
        QCOMPARE(tally.senders(), expected.senders());
    QCOMPARE(tally.otherHostIds(), expected.otherHostIds());
    QCOMPARE(tally.otherHostIdsBeyond(), expected.otherHostIdsBeyond());
    // Screening must not cost a device: both lists end up the same size.
    QCOMPARE(screenedFirst.size(), allTaken.size());
    QCOMPARE(EmptySearch::isEmpty(tally), EmptySearch::isEmpty(expected));
}

void TestEmptySearch::explainsSilence_data()
{
    QTest::addColumn<QStringList>("firewall");
    QTest::addColumn<bool>("otherInterface");
    QTest::addColumn<QStringList>("said");

    const QString rule = "nftables has a rule that refuses UDP port 8003 (table inet t, chain "
                         "input: \"udp dport 8003 drop\")";
    QTest::newRow("a firewall rule, another network")
        << QStringList { rule } << true
        << QStringList {
               "nothing at all reached port 8003 on 10.77.0.1 (tool0)",
               "4 requests left from 10.77.0.1, port 8002",
               "1. A firewall on this computer drops the replies to port 8003: " + rule,
               "2. The devices are on another network: this computer also has 10.77.1.1 (tool1)",
               "3. A switch or access point"
           };
    // With nothing found, both causes are still listed, but reworded: the first says which
    // firewalls were looked for, the second that this computer has no address on another network.
    QTest::newRow("no firewall found, no other network")
        << QStringList() << false
        << QStringList {
               "1. A firewall on this computer drops the replies to port 8003: none of "
               "ufw, firewalld or nftables was found active here",
               "2. The devices are on another network, which this computer has no address on"
           };
}

void TestEmptySearch::explainsSilence()
{
    QFETCH(QStringList, firewall);
    QFETCH(bool, otherInterface);
    QFETCH(QStringList, said);

    // The tally stays empty and nothing is marked as received, which is what leads to the list of
    // causes for silence.
    EmptySearch::Facts facts;
    facts.entry = tool0();
    facts.requestsSent = 4;
    facts.firewall = firewall;
    if (otherInterface)
        facts.others << InterfaceSelection::Entry { "10.77.1.1", "tool1", "0A0000000002", {} };
    const QString text = EmptySearch::explanation(facts);
    for (const QString &part : said)
        QVERIFY2(text.contains(part), qPrintable(text + "\n--- lacks ---\n" + part));
    QVERIFY(text.indexOf("1. ") < text.indexOf("2. "));

    // With no request sent, silence explains itself. The whole text is compared, so the firewall
    // rule and other interface still in facts must not bring any cause back.
    facts.requestsSent = 0;
    QCOMPARE(
        EmptySearch::explanation(facts),
        QStringLiteral(
            "No device was found: no request could be sent from 10.77.0.1 (tool0), port 8002."));
}

void TestEmptySearch::explainsWhatArrived_data()
{
    // Held as plain ints, a type the meta-type system already handles, and cast back to Reason in
    // the test.
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("unsaid");

    using R = ReplyRefusal::Reason;
    // Senders alternate by index, so three datagrams come from two addresses: .2, .3 and .2 again.
    QTest::newRow("only another computer's replies")
        << QList<int> { R::OtherHost, R::OtherHost, R::OtherHost }
        << QStringList { "3 datagrams reached port 8003 on 10.77.0.1 (tool0) from 2 senders "
                         "(10.77.0.2, 10.77.0.3)",
                         "none answered this computer's request (host id 0A1B2C3D4E5F)",
                         "3 replies answered another computer's search (host id 665544332211)",
                         "Likely cause: The devices answer another computer's search but not ours" }
        << "refused";
    // Of five datagrams, four were meant for us and one was no reply, so the two groups are told
    // apart: 2 + 1 + 1 refused, and 1 not a reply at all.
    QTest::newRow("refused replies to us")
        << QList<int> { R::FailedStatus, R::FailedStatus, R::OtherCommand, R::Unreadable,
                        R::NotReply }
        << QStringList { "4 replies to our request were refused: 2 a failed status, 1 another "
                         "command, 1 unreadable.",
                         "1 datagram was not a reply at all.",
                         "Likely cause: The devices answer, but not as this tool reads an answer" }
        << "another computer";
    // A count of one also checks the singular wording.
    QTest::newRow("noise only") << QList<int> { R::NotReply }
                                << QStringList { "1 datagram reached port 8003",
                                                 "1 datagram was not a reply at all",
                                                 "no device answered" }
                                << "refused";
}

void TestEmptySearch::explainsWhatArrived()
{
    QFETCH(QList<int>, reasons);
    QFETCH(QStringList, said);
    QFETCH(QString, unsaid);

    EmptySearch::Facts facts;
    facts.entry = tool0();
    facts.requestsSent = 4;
    for (int i = 0; i < reasons.size(); ++i) {
        const auto reason = ReplyRefusal::Reason(reasons.at(i));
        facts.tally.count(DeviceList::Refused,
                          { reason, reason == ReplyRefusal::OtherHost ? theirs : QString() },
                          i % 2 ? "10.77.0.3" : "10.77.0.2");
    }
    // Facts holds the number received apart from the tally, so it has to be set to match.
    facts.received = facts.tally.datagrams();
    const QString text = EmptySearch::explanation(facts);
    for (const QString &part : said)
        QVERIFY2(text.contains(part), qPrintable(text + "\n--- lacks ---\n" + part));
    QVERIFY2(!text.contains(unsaid), qPrintable(text));
    // Something did reach the port, so a firewall dropping the replies must no longer be offered
    // as a cause.
    QVERIFY(!text.contains("firewall on this computer drops"));
}

void TestEmptySearch::reportForMachines()
{
    EmptySearch::Facts facts;
    facts.entry = tool0();
    facts.requestsSent = 4;
    facts.tally.count(DeviceList::Refused, { ReplyRefusal::OtherHost, theirs }, "10.77.0.2");
    facts.tally.count(DeviceList::Refused, { ReplyRefusal::FailedStatus, QString() }, "10.77.0.2");
    // Matches the two datagrams counted above; both have the same sender, hence one sender in the
    // report.
    facts.received = 2;
    const QJsonObject report = EmptySearch::report(facts);
    QCOMPARE(report["report"].toString(), QStringLiteral("empty search"));
    QCOMPARE(report["interface"].toString(), QStringLiteral("10.77.0.1"));
    QCOMPARE(report["requests"].toInt(), 4);
    QCOMPARE(report["datagrams"].toInt(), 2);
    QCOMPARE(report["senders"].toInt(), 1);
    QCOMPARE(report["refused"].toObject()["other_host"].toInt(), 1);
    QCOMPARE(report["refused"].toObject()["failed_status"].toInt(), 1);
    QCOMPARE(report["refused"].toObject()["unreadable"].toInt(), 0);
    QCOMPARE(report["other_hostids"].toArray(), QJsonArray({ theirs }));
    QCOMPARE(report["text"].toString(), EmptySearch::explanation(facts));
    // When datagrams arrived, a single likely cause is given instead of the numbered list for
    // silence.
    QCOMPARE(report["causes"].toArray().size(), 1);
}

// The rows are shared with other users of hostiletext.h; they must supply the hostId column
// fetched below.
void TestEmptySearch::foreignHostIdsAreQuotedAsText_data() { addHostileHostIds(); }

// A reply that holds our host id in its text, so that it is parsed, but
// answers another: its host id is quoted in the explanation as text, and
// the report carries it as sent, escaped by the one JSON writer.
void TestEmptySearch::foreignHostIdsAreQuotedAsText()
{
    QFETCH(QString, hostId);
    DiscoverySearch search(tool0());
    // The alias puts our host id into the reply's text without making it the id that is answered.
    const QJsonObject device = ReplyFactory::with(
        ReplyFactory::device(1, "AA:BB:00:00:00:01", "10.77.0.2"), "alias", ours);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(search.take(ReplyFactory::datagram(hostId, device), "10.77.0.2"),
                 DeviceList::Refused);
    }
    // The tally keeps the id as it was sent, once for three replies. Escaping is left to whatever
    // writes it out.
    QCOMPARE(search.tally().otherHostIds(), QStringList { hostId });

    // As after a search whose requests went out; none did here.
    EmptySearch::Facts facts = search.emptySearchFacts();
    // Left at 0, this would be the case that explainsSilence() pins to a single line about
    // requests that could not be sent.
    facts.requestsSent = 4;
    const QString text = EmptySearch::explanation(facts);
    QVERIFY2(text.contains("3 replies answered another computer's search (host id "
                           + OutsideText::escaped(hostId) + ")."),
             qPrintable(text));
    // Line breaks between the explanation's own sentences are the only control characters allowed;
    // one from the host id would have been escaped.
    for (const QChar c : text)
        QVERIFY2(c == '\n' || !OutsideText::isControl(c), qPrintable(OutsideText::escaped(text)));

    const QByteArray line = OutsideText::jsonLine(EmptySearch::report(facts));
    // The last byte ends the line and is cut off first; a control character before it would break
    // the rule of one report per line.
    for (const QChar c : QString::fromUtf8(line.chopped(1)))
        QVERIFY2(!OutsideText::isControl(c), line.constData());
    // Reading the line back shows that escaping loses nothing: the id comes out exactly as the
    // other host sent it.
    const QJsonObject report = QJsonDocument::fromJson(line).object();
    QCOMPARE(report["other_hostids"].toArray(), QJsonArray { hostId });
    QCOMPARE(report["text"].toString(), text);
}

QTEST_GUILESS_MAIN(TestEmptySearch)
#include "tst_emptysearch.moc"
