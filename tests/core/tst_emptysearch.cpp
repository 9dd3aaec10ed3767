// SPDX-License-Identifier: MIT
#include "hostiletext.h"
#include "core/list/devicelist.h"
#include "core/search/discoverysearch.h"
#include "core/search/emptysearch.h"
#include "core/platform/firewallprobe.h"
#include "core/search/intaketally.h"
#include "core/output/outsidetext.h"
#include "replyfactory.h"
#include "core/protocol/replyrefusal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

const QString ours = QStringLiteral("0A1B2C3D4E5F");
const QString theirs = QStringLiteral("665544332211");

InterfaceSelection::Entry tool0()
{
    return { "10.77.0.1", "tool0", ours, QHostAddress("255.255.255.0") };
}

} // namespace

// What a search that listed nothing heard, and what it tells the operator.
class TestEmptySearch : public QObject
{
    Q_OBJECT

private slots:
    void tallyIsBounded();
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
    for (int i = 0; i < IntakeTally::maxSenders + 10; ++i)
        tally.count(DeviceList::Refused, none,
                    QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
    QCOMPARE(tally.senderCount(), IntakeTally::maxSenders);
    QVERIFY(tally.moreSenders());
    for (int i = 0; i < IntakeTally::maxHostIds + 5; ++i) {
        for (int k = 0; k <= i % 3; ++k)
            tally.count(DeviceList::Refused, { ReplyRefusal::OtherHost, QString::number(i) },
                        "10.0.0.1");
    }
    QCOMPARE(tally.otherHostIds().size(), IntakeTally::maxHostIds);
    // The kept ids are counted on; a new one beyond the bound is only counted.
    QCOMPARE(tally.otherHostIdsBeyond(), quint64(2 + 3 + 1 + 2 + 3));
    QCOMPARE(tally.otherHostIds().mid(0, 2), QStringList({ "11", "14" }));
    QCOMPARE(tally.refused(ReplyRefusal::NotReply), quint64(IntakeTally::maxSenders + 10));
    QCOMPARE(tally.answers(), quint64(0));
    tally.count(DeviceList::Duplicate, none, "10.0.0.1");
    QCOMPARE(tally.answers(), quint64(1));
    QVERIFY(!EmptySearch::isEmpty(tally));
    tally.clear();
    QCOMPARE(tally.datagrams(), quint64(0));
    QCOMPARE(tally.senderCount(), 0);
    QVERIFY(EmptySearch::isEmpty(tally));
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

    facts.requestsSent = 0;
    QCOMPARE(
        EmptySearch::explanation(facts),
        QStringLiteral(
            "No device was found: no request could be sent from 10.77.0.1 (tool0), port 8002."));
}

void TestEmptySearch::explainsWhatArrived_data()
{
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QString>("unsaid");

    using R = ReplyRefusal::Reason;
    QTest::newRow("only another computer's replies")
        << QList<int> { R::OtherHost, R::OtherHost, R::OtherHost }
        << QStringList { "3 datagrams reached port 8003 on 10.77.0.1 (tool0) from 2 senders "
                         "(10.77.0.2, 10.77.0.3)",
                         "none answered this computer's request (host id 0A1B2C3D4E5F)",
                         "3 replies answered another computer's search (host id 665544332211)",
                         "Likely cause: The devices answer another computer's search but not ours" }
        << "refused";
    QTest::newRow("refused replies to us")
        << QList<int> { R::FailedStatus, R::FailedStatus, R::OtherCommand, R::Unreadable,
                        R::NotReply }
        << QStringList { "4 replies to our request were refused: 2 a failed status, 1 another "
                         "command, 1 unreadable.",
                         "1 datagram was not a reply at all.",
                         "Likely cause: The devices answer, but not as this tool reads an answer" }
        << "another computer";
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
    facts.received = facts.tally.datagrams();
    const QString text = EmptySearch::explanation(facts);
    for (const QString &part : said)
        QVERIFY2(text.contains(part), qPrintable(text + "\n--- lacks ---\n" + part));
    QVERIFY2(!text.contains(unsaid), qPrintable(text));
    QVERIFY(!text.contains("firewall on this computer drops"));
}

void TestEmptySearch::reportForMachines()
{
    EmptySearch::Facts facts;
    facts.entry = tool0();
    facts.requestsSent = 4;
    facts.tally.count(DeviceList::Refused, { ReplyRefusal::OtherHost, theirs }, "10.77.0.2");
    facts.tally.count(DeviceList::Refused, { ReplyRefusal::FailedStatus, QString() }, "10.77.0.2");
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
    QCOMPARE(report["causes"].toArray().size(), 1);
}

void TestEmptySearch::foreignHostIdsAreQuotedAsText_data() { addHostileHostIds(); }

// A reply that holds our host id in its text, so that it is parsed, but
// answers another: its host id is quoted in the explanation as text, and
// the report carries it as sent, escaped by the one JSON writer.
void TestEmptySearch::foreignHostIdsAreQuotedAsText()
{
    QFETCH(QString, hostId);
    DiscoverySearch search(tool0());
    const QJsonObject device = ReplyFactory::with(
        ReplyFactory::device(1, "AA:BB:00:00:00:01", "10.77.0.2"), "alias", ours);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(search.take(ReplyFactory::datagram(hostId, device), "10.77.0.2"),
                 DeviceList::Refused);
    }
    QCOMPARE(search.tally().otherHostIds(), QStringList { hostId });

    // As after a search whose requests went out; none did here.
    EmptySearch::Facts facts = search.emptySearchFacts();
    facts.requestsSent = 4;
    const QString text = EmptySearch::explanation(facts);
    QVERIFY2(text.contains("3 replies answered another computer's search (host id "
                           + OutsideText::escaped(hostId) + ")."),
             qPrintable(text));
    for (const QChar c : text)
        QVERIFY2(c == '\n' || !OutsideText::isControl(c), qPrintable(OutsideText::escaped(text)));

    const QByteArray line = OutsideText::jsonLine(EmptySearch::report(facts));
    for (const QChar c : QString::fromUtf8(line.chopped(1)))
        QVERIFY2(!OutsideText::isControl(c), line.constData());
    const QJsonObject report = QJsonDocument::fromJson(line).object();
    QCOMPARE(report["other_hostids"].toArray(), QJsonArray { hostId });
    QCOMPARE(report["text"].toString(), text);
}

QTEST_GUILESS_MAIN(TestEmptySearch)
#include "tst_emptysearch.moc"
