// SPDX-License-Identifier: MIT
#include "core/search/emptysearch.h"
#include "core/platform/windowsfirewall.h"

#include <QtTest>

using namespace WindowsFirewall;

// Feeds hand-built firewall states to the code that works out which network profiles drop
// datagrams to UDP port 8003, and checks the words made of the answer. Rows begin with one allow
// rule, change a copy of it and wrap it in a State, so no real firewall is asked. The answer is
// two profile masks, the blocked ones and those among them that an allow rule cannot open; a
// second table turns such masks into text, and the last test carries that text into the
// explanation of an empty search. State is a test data column, hence the metatype.
Q_DECLARE_METATYPE(WindowsFirewall::State)

namespace {

const QString program = QStringLiteral(
    "C:\\Program Files\\TALVORN Discovery\\talvorn-discovery.exe");
const int all = Domain | Private | Public;

// What the installer adds: this program, UDP 8003, private and domain.
Rule installerRule()
{
    // Enabled, inbound and allow stay at their defaults, which the rows rely on to make this a
    // working allow rule; rows that need the opposite set them to false.
    Rule rule;
    rule.program = program;
    rule.protocol = Udp;
    rule.localPorts = QStringLiteral("8003");
    rule.profiles = Domain | Private;
    return rule;
}

// Works on a copy, so the rule passed in stays as it was for the rows after it.
Rule changed(Rule rule, const std::function<void(Rule &)> &change)
{
    change(rule);
    return rule;
}

// The firewall is on for every profile unless a row says otherwise; default-allow and block-all
// profiles are set by the rows that need them.
State onNetwork(int active, const QList<Rule> &rules, int enabled = all)
{
    State state;
    state.activeProfiles = active;
    state.enabledProfiles = enabled;
    state.rules = rules;
    return state;
}

} // namespace

class TestWindowsFirewall : public QObject
{
    Q_OBJECT

private slots:
    void blockedProfiles_data();
    void blockedProfiles();
    void finding_data();
    void finding();
    void explainsAnEmptySearch();
};

void TestWindowsFirewall::blockedProfiles_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("blocked");
    // Of those, the ones no allow rule would open.
    QTest::addColumn<int>("overruled");

    const Rule ours = installerRule();
    // Same program and port as the allow rule but on all profiles, so it covers whichever one a
    // row makes active.
    const Rule blockOurs = changed(ours, [](Rule &r) {
        r.allow = false;
        r.profiles = all;
    });

    QTest::newRow("firewall off") << onNetwork(Private, {}, 0) << 0 << 0;
    // Only a profile that is both active and enabled can block: here Private is active and Public
    // enabled, which leaves nothing.
    QTest::newRow("off on the active profile only") << onNetwork(Private, {}, Public) << 0 << 0;
    // Blocked but not overruled, because adding an allow rule would be enough.
    QTest::newRow("no rule") << onNetwork(Private, {}) << int(Private) << 0;
    QTest::newRow("the installer's rule") << onNetwork(Private, { ours }) << 0 << 0;
    QTest::newRow("the installer's rule, domain") << onNetwork(Domain, { ours }) << 0 << 0;
    QTest::newRow("the installer's rule, public network")
        << onNetwork(Public, { ours }) << int(Public) << 0;
    // Each active profile is judged by itself: the rule opens Private, and Public alone stays in
    // the mask.
    QTest::newRow("two networks, one public")
        << onNetwork(Private | Public, { ours }) << int(Public) << 0;
    // Case, forward slashes and a "./" step must not make the same path look like another program.
    QTest::newRow("path in another case and separators") << onNetwork(
        Private, { changed(ours, [](Rule &r) {
            r.program = QStringLiteral(
                "c:/program files/TALVORN DISCOVERY/./Talvorn-Discovery.EXE");
        }) }) << 0 << 0;
    // The file name is the same and only the folder differs, so the whole path has to be compared.
    QTest::newRow("another program") << onNetwork(
        Private, { changed(ours, [](Rule &r) {
            r.program = QStringLiteral("C:\\Tools\\talvorn-discovery\\talvorn-discovery.exe");
        }) }) << int(Private) << 0;
    // An empty program stands for every program, and 8003 lies within 8000-8010.
    QTest::newRow("every program, a port range") << onNetwork(
        Private, { changed(ours, [](Rule &r) {
            r.program.clear();
            r.localPorts = QStringLiteral("8000-8010");
        }) }) << 0 << 0;
    // Ours is the second item, after a space that must be ignored.
    QTest::newRow("a port list with ours") << onNetwork(
        Private,
        { changed(ours, [](Rule &r) { r.localPorts = QStringLiteral("80, 8003,9000-9010"); }) })
                                           << 0 << 0;
    // The items stop right beside 8003 on both sides, at 8002 and 8004, which catches a range
    // check that is off by one.
    QTest::newRow("a port list without ours") << onNetwork(
        Private,
        { changed(ours, [](Rule &r) { r.localPorts = QStringLiteral("80,8002,8004-8010"); }) })
                                              << int(Private) << 0;
    QTest::newRow("any port") << onNetwork(
        Private, { changed(ours, [](Rule &r) { r.localPorts = QStringLiteral("*"); }) })
                              << 0 << 0;
    // A keyword is not a port number, so it must not count as covering 8003.
    QTest::newRow("a port keyword") << onNetwork(
        Private, { changed(ours, [](Rule &r) { r.localPorts = QStringLiteral("RPC"); }) })
                                    << int(Private) << 0;
    QTest::newRow("TCP only") << onNetwork(Private,
                                           { changed(ours, [](Rule &r) { r.protocol = 6; }) })
                              << int(Private) << 0;
    QTest::newRow("any protocol") << onNetwork(
        Private, { changed(ours, [](Rule &r) { r.protocol = AnyProtocol; }) })
                                  << 0 << 0;
    QTest::newRow("rule disabled")
        << onNetwork(Private, { changed(ours, [](Rule &r) { r.enabled = false; }) }) << int(Private)
        << 0;
    QTest::newRow("rule outbound")
        << onNetwork(Private, { changed(ours, [](Rule &r) { r.inbound = false; }) }) << int(Private)
        << 0;
    // What Windows adds when its question about the program is cancelled.
    QTest::newRow("a block rule beats the allow rule")
        << onNetwork(Private, { ours, blockOurs }) << int(Private) << int(Private);
    // A block rule counts only when it matches the program; otherwise the allow rule still
    // decides.
    QTest::newRow("a block rule for another program") << onNetwork(
        Private,
        { ours, changed(blockOurs, [](Rule &r) { r.program = QStringLiteral("C:\\x.exe"); }) })
                                                      << 0 << 0;

    // With no rule at all the profile's default decides, and here it lets inbound traffic in.
    State allowByDefault = onNetwork(Private, {});
    allowByDefault.allowByDefaultProfiles = Private;
    QTest::newRow("inbound allowed by default") << allowByDefault << 0 << 0;
    // The row above already holds its own copy of the state, so it can be changed for the next
    // one.
    allowByDefault.rules = { blockOurs };
    QTest::newRow("allowed by default, but a block rule")
        << allowByDefault << int(Private) << int(Private);
    // The matching allow rule is there on purpose: a profile closed to all inbound traffic ignores
    // it, so Private is overruled too.
    State blockAll = onNetwork(Private, { ours });
    blockAll.blockAllProfiles = Private;
    QTest::newRow("all inbound blocked, rules or not") << blockAll << int(Private) << int(Private);
}

void TestWindowsFirewall::blockedProfiles()
{
    QFETCH(State, state);
    QFETCH(int, blocked);
    QFETCH(int, overruled);
    // No row expects -1, so a call that leaves the output unwritten fails the comparison below.
    int gotOverruled = -1;
    QCOMPARE(WindowsFirewall::blockedProfiles(state, program, 8003, &gotOverruled), blocked);
    QCOMPARE(gotOverruled, overruled);
    // The output pointer may be left out, and the blocked mask must not depend on it.
    QCOMPARE(WindowsFirewall::blockedProfiles(state, program, 8003), blocked);
}

void TestWindowsFirewall::finding_data()
{
    QTest::addColumn<int>("blocked");
    QTest::addColumn<int>("overruled");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("neverSays");

    // Phrases that advise adding a rule; they belong in the text only when some blocked profile is
    // not overruled.
    const QStringList addRule { "no rule there lets talvorn-discovery.exe receive them",
                                "setup adds that rule", "Allow an app through firewall" };
    const QStringList fix = addRule + QStringList { "administrator" };
    // Phrases for profiles where a further allow rule would change nothing.
    const QStringList lift { "blocks them whatever rule lets talvorn-discovery.exe receive them",
                             "an administrator must lift" };
    QTest::newRow("nothing blocked") << 0 << 0 << QStringList() << fix + lift;
    QTest::newRow("private") << int(Private) << 0 << fix + QStringList { "private network" }
                             << lift + QStringList { "public", "domain" };
    // Private is not blocked here, so making the public network private is offered as a way out.
    QTest::newRow("domain and public")
        << (Domain | Public) << 0
        << fix + QStringList { "domain and public network", "make it private" }
        << lift + QStringList { "private network" };
    // A block rule or a profile closed to everything: another allow rule
    // would not help, and no rule is said to be missing.
    QTest::newRow("private, overruled")
        << int(Private) << int(Private) << lift + QStringList { "private network" }
        << addRule + QStringList { "public", "domain" };
    // The masks split into Private, which lacks a rule, and Public, which is overruled, so both
    // kinds of advice appear. Private is blocked as well, so switching to it is not suggested.
    QTest::newRow("public overruled, private without a rule")
        << (Private | Public) << int(Public)
        << fix + lift + QStringList { "private network and no rule", "public network blocks them" }
        << QStringList { "make it private" };
}

void TestWindowsFirewall::finding()
{
    QFETCH(int, blocked);
    QFETCH(int, overruled);
    QFETCH(QStringList, says);
    QFETCH(QStringList, neverSays);
    const QString text = WindowsFirewall::finding(blocked, overruled,
                                                  QStringLiteral("talvorn-discovery.exe"));
    // The text is empty exactly when nothing is blocked, which lets callers treat an empty finding
    // as no finding.
    QCOMPARE(text.isEmpty(), blocked == 0);
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(part));
    for (const QString &part : neverSays)
        QVERIFY2(!text.contains(part), qPrintable(part));
}

// Under Windows the finding is the first cause a search that heard nothing names.
void TestWindowsFirewall::explainsAnEmptySearch()
{
    EmptySearch::Facts facts;
    facts.entry = InterfaceSelection::Entry { "192.168.1.20", "Ethernet", "0A0000000001", {} };
    facts.requestsSent = 4;
    facts.firewall = QStringList { WindowsFirewall::finding(
        Private, 0, QStringLiteral("talvorn-discovery.exe")) };
    const QString text = EmptySearch::explanation(facts);
    // The expected text runs across the join between the explanation's own words and the finding,
    // so a change to either wording shows up here.
    QVERIFY2(
        text.contains("1. A firewall on this computer drops the replies to port 8003: Windows "
                      "Firewall is on for this computer's private network and no rule there lets "
                      "talvorn-discovery.exe receive them; the program's setup adds that rule"),
        qPrintable(text));
}

QTEST_APPLESS_MAIN(TestWindowsFirewall)

#include "tst_windowsfirewall.moc"
