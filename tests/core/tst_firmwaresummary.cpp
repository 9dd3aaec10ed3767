// SPDX-License-Identifier: MIT
#include "core/list/firmwaresummary.h"

#include "devicerecords.h"

#include <QtTest>

namespace {

// "T:V1.0" a transmitter on V1.0, "R:V1.0" a receiver.
QList<FoundDevice> fleet(const QStringList &devices)
{
    QList<FoundDevice> found;
    for (int i = 0; i < devices.size(); ++i) {
        DEVICEINFO d = DeviceRecords::device(
            QStringLiteral("AA:00:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0')),
            QStringLiteral("10.0.0.%1").arg(i + 10));
        // Only the first letter is looked at: whatever does not start with T is a receiver.
        d.devtype = devices.at(i).startsWith(QLatin1Char('T')) ? QStringLiteral("encoder")
                                                               : QStringLiteral("decoder");
        // Skips the letter and the colon. "R:" leaves an empty version, for a device that reports
        // no firmware.
        d.version = devices.at(i).mid(2);
        found << DeviceRecords::found(d);
    }
    return found;
}

// "TVX100T(TX):V1.0", the target firmware of a model, by model.
QMap<QString, QString> targetsOf(const QStringList &targets)
{
    // The split is at the first colon, so a version may hold colons of its own but a model may
    // not. A second target for the same model replaces the first.
    QMap<QString, QString> targetOf;
    for (const QString &target : targets)
        targetOf.insert(target.section(QLatin1Char(':'), 0, 0),
                        target.section(QLatin1Char(':'), 1));
    return targetOf;
}

QStringList repeated(const QString &device, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list << device;
    return list;
}

// The rows a fresh look at the whole list marks: those of a model whose
// target, or else whose one most common version, they do not run.
QList<int> markedByHand(const QList<FoundDevice> &found, const QMap<QString, QString> &targets)
{
    // Versions are counted within each model, and an empty version is counted like the others.
    QMap<QString, QMap<QString, int>> counts;
    for (const FoundDevice &f : found)
        ++counts[FirmwareSummary::modelOf(f.device)][f.device.version];
    QList<int> marked;
    for (int i = 0; i < found.size(); ++i) {
        const QString model = FirmwareSummary::modelOf(found.at(i).device);
        // A model without a target gives an empty string here, which sends it on to the most
        // common version.
        QString expected = targets.value(model);
        if (expected.isEmpty()) {
            // value() returns a copy; the const reference keeps it alive to the end of the block.
            const QMap<QString, int> &versions = counts.value(model);
            int most = 0;
            for (int n : versions)
                most = qMax(most, n);
            // Only a lead held by one version counts. With A on 2 and B on 2 the count is 2 and
            // expected stays empty; with A on 3, B and C on 1 each it is 1, and key() can only
            // find A.
            if (std::count(versions.cbegin(), versions.cend(), most) == 1)
                expected = versions.key(most);
        }
        // An empty expected version means a tie without a target, so no row of that model is
        // marked.
        if (!expected.isEmpty() && found.at(i).device.version != expected)
            marked << i;
    }
    return marked;
}

} // namespace

// Holds FirmwareSummary to three answers: the rows written in the test data, markedByHand, which
// counts the whole list anew each time, and the summary's own two ways of being built, at once
// with of() or device by device with append(). The last two tests hold the exact wording of its
// texts and its groups.
class TestFirmwareSummary : public QObject
{
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
    void tellsTheRowsThatChangeAsDevicesArrive_data();
    void tellsTheRowsThatChangeAsDevicesArrive();
    void warningAndSummaryTexts();
    void groupsAsACause();
};

void TestFirmwareSummary::marks_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("targets"); // "R:V1.5.22"
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QStringList>("expected"); // per model in label order, "" on a tie

    QTest::newRow("one version leads")
        << (QStringList { "R:V1.5.22", "R:V1.5.22", "R:V1.2.1", "R:V1.5.22" }) << QStringList()
        << QList<int> { 2 } << QStringList { "V1.5.22" };
    QTest::newRow("a tie marks none") << (QStringList { "R:A", "R:B", "R:B", "R:A" })
                                      << QStringList() << QList<int>() << QStringList { "" };
    // A leads with 3. That B and C tie at 1 is no tie for the lead, so rows 3 and 4 are both
    // marked.
    QTest::newRow("a tie below the lead does not matter")
        << (QStringList { "R:A", "R:A", "R:A", "R:B", "R:C" }) << QStringList()
        << QList<int> { 3, 4 } << QStringList { "A" };
    // The target wins over the majority: the three devices on A are marked and the only one on B
    // is not.
    QTest::newRow("the site's target decides")
        << (QStringList { "R:A", "R:A", "R:A", "R:B" }) << QStringList { "TVX100R(RX):B" }
        << QList<int> { 0, 1, 2 } << QStringList { "B" };
    QTest::newRow("a target no device runs marks them all")
        << (QStringList { "R:A", "R:A" }) << QStringList { "TVX100R(RX):C" } << QList<int> { 0, 1 }
        << QStringList { "C" };
    QTest::newRow("a target of another model leaves a tie alone")
        << (QStringList { "R:A", "R:B" }) << QStringList { "TVX100T(TX):A" } << QList<int>()
        << QStringList { "" };
    // Transmitters are rows 0, 2 and 4 with A leading, receivers rows 1, 3 and 5 with B leading.
    // The expected versions start with the receivers' B, as TVX100R(RX) sorts before TVX100T(TX).
    QTest::newRow("models are judged apart")
        << (QStringList { "T:A", "R:B", "T:A", "R:B", "T:B", "R:A" }) << QStringList()
        << QList<int> { 4, 5 } << QStringList { "B", "A" };
    QTest::newRow("one device is its model's own lead")
        << (QStringList { "T:V1" }) << QStringList() << QList<int>() << QStringList { "V1" };
    // A and B tie after two and after four devices; the fifth gives B the lead, 3 to 2, so both
    // rows on A are marked, and C with them.
    QTest::newRow("the lead taken in turn, then kept")
        << (QStringList { "R:A", "R:B", "R:A", "R:B", "R:B", "R:C" }) << QStringList()
        << QList<int> { 0, 2, 5 } << QStringList { "B" };
    // The empty version is on 1 device against 2 on V2, so the device that reports none is marked
    // as one that drifts.
    QTest::newRow("no firmware reported is a version too")
        << (QStringList { "R:", "R:V2", "R:V2" }) << QStringList() << QList<int> { 0 }
        << QStringList { "V2" };
}

void TestFirmwareSummary::marks()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, targets);
    QFETCH(QList<int>, marked);
    QFETCH(QStringList, expected);

    const QMap<QString, QString> targetOf = targetsOf(targets);
    const QList<FoundDevice> found = fleet(devices);
    const FirmwareSummary summary = FirmwareSummary::of(found, targetOf);
    QList<int> drifting;
    for (int row = 0; row < summary.size(); ++row) {
        if (summary.drifts(row))
            drifting << row;
        // A row has a warning exactly when it drifts, so callers may use either.
        QCOMPARE(summary.warning(row).isEmpty(), !summary.drifts(row));
    }
    QCOMPARE(drifting, marked);
    // The second opinion also guards the data: a wrong row in marks_data fails here even where the
    // summary agrees with it.
    QCOMPARE(drifting, markedByHand(found, targetOf));
    QCOMPARE(summary.drifting(), marked.size());
    QStringList expectedNow;
    int counted = 0;
    for (const FirmwareSummary::Model &model : summary.models()) {
        expectedNow << model.expected;
        counted += model.drifting;
        // A model counts as judged by a target when the map names it, even if no device runs that
        // target.
        QCOMPARE(model.fromTarget, targetOf.contains(model.model));
    }
    QCOMPARE(expectedNow, expected);
    QCOMPARE(counted, marked.size());

    // The whole list at once marks what appending it device by device does.
    FirmwareSummary appended(targetOf);
    for (const FoundDevice &f : found)
        appended.append(f.device);
    QCOMPARE(appended.drifting(), summary.drifting());
    for (int row = 0; row < summary.size(); ++row)
        QCOMPARE(appended.warning(row), summary.warning(row));
}

void TestFirmwareSummary::tellsTheRowsThatChangeAsDevicesArrive_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("targets");

    // Walks through each kind of change. The third device gives B the lead and marks row 0, the
    // fourth ties and clears it, the fifth gives A the lead and marks rows 1 and 2. The seventh
    // ties again at 3 each and clears rows 1, 2 and 5, C's row included.
    QTest::newRow("leads that change and tie")
        << QStringList { "R:A", "R:B", "R:B", "R:A", "R:A", "R:C", "R:B", "R:B" } << QStringList();
    // An arrival may change rows of its own model only: the eighth device, a transmitter on A,
    // marks rows 2 and 4 and leaves the receivers' marks as they are.
    QTest::newRow("two models interleaved")
        << QStringList { "T:A", "R:A", "T:B", "R:B", "T:B", "R:B", "T:A", "T:A", "R:A" }
        << QStringList();
    // With a fixed target no earlier row changes: each arrival reports itself when it is not on B,
    // and otherwise nothing.
    QTest::newRow("a target holds whatever leads")
        << QStringList { "R:A", "R:B", "R:B", "R:A", "R:A" } << QStringList { "TVX100R(RX):B" };
}

void TestFirmwareSummary::tellsTheRowsThatChangeAsDevicesArrive()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, targets);

    const QMap<QString, QString> targetOf = targetsOf(targets);
    const QList<FoundDevice> found = fleet(devices);
    FirmwareSummary summary(targetOf);
    QList<int> before;
    for (int i = 0; i < found.size(); ++i) {
        const QList<int> changed = summary.append(found.at(i).device);
        // Only the devices that have arrived so far are judged, the new one included.
        const QList<int> now = markedByHand(found.mid(0, i + 1), targetOf);
        // What changed is what differs between the marks before and after.
        QList<int> differs;
        for (int row = 0; row <= i; ++row) {
            // The new row is not in before, so it counts as changed when it is marked on arrival.
            if (before.contains(row) != now.contains(row))
                differs << row;
        }
        // The lists are compared in order, so append() has to return its rows ascending.
        QCOMPARE(changed, differs);
        for (int row = 0; row <= i; ++row)
            QCOMPARE(summary.drifts(row), now.contains(row));
        QCOMPARE(summary.drifting(), now.size());
        before = now;
    }
}

void TestFirmwareSummary::warningAndSummaryTexts()
{
    // Rows 0 to 13 run V1.5.22 and row 14, the last, runs V1.2.1.
    const QList<FoundDevice> found = fleet(repeated(QStringLiteral("R:V1.5.22"), 14)
                                           << QStringLiteral("R:V1.2.1"));
    const FirmwareSummary summary = FirmwareSummary::of(found);
    QCOMPARE(summary.warning(14),
             QStringLiteral("firmware V1.2.1, while 14 other TVX100R(RX) run V1.5.22"));
    QCOMPARE(summary.summaryLines(),
             QStringList { "firmware of TVX100R(RX): V1.5.22 on 14, V1.2.1 on 1 (expected "
                           "V1.5.22, the most common)" });

    // The same devices with the target set to the rare version: the marks turn round, so row 14 is
    // now right and the other 14 drift.
    const FirmwareSummary targeted = FirmwareSummary::of(
        found, { { QStringLiteral("TVX100R(RX)"), QStringLiteral("V1.2.1") } });
    QCOMPARE(targeted.warning(0),
             QStringLiteral("firmware V1.5.22, while the site's target for TVX100R(RX) is V1.2.1"));
    QVERIFY(targeted.warning(14).isEmpty());
}

void TestFirmwareSummary::groupsAsACause()
{
    // Receivers: A on 3, B and C on 1 each. Transmitters: X on 2, Y on 1. Each model has a lead,
    // so each gives a group.
    const QList<FoundDevice> found = fleet(
        QStringList { "R:A", "R:A", "R:A", "R:B", "R:C", "T:X", "T:X", "T:Y" });
    const QList<DeviceWarnings::Group> groups = FirmwareSummary::of(found).groups(found);
    QCOMPARE(groups.size(), 2);
    // Most devices first, as the other causes' groups.
    QCOMPARE(groups.at(0).cause, DeviceWarnings::Cause::FirmwareDrift);
    // B and C share one group although their versions differ, since a group is made per model and
    // not per version.
    QCOMPARE(groups.at(0).members, (QList<int> { 3, 4 }));
    QCOMPARE(groups.at(0).text,
             QStringLiteral("2 TVX100R(RX) do not run A, which 3 others run: AA:00:00:00:00:03 "
                            "(10.0.0.13) and AA:00:00:00:00:04 (10.0.0.14)"));
    // A group of one device has the wording of that row's own warning instead of a count and a
    // list.
    QCOMPARE(groups.at(1).members, (QList<int> { 7 }));
    QCOMPARE(groups.at(1).text, QStringLiteral("firmware Y, while 2 other TVX100T(TX) run X"));
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestFirmwareSummary)
#include "tst_firmwaresummary.moc"
