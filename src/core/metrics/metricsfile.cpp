// SPDX-License-Identifier: MIT
#include "core/metrics/metricsfile.h"

#include "core/list/deviceclassifier.h"
#include "core/list/devicecolumns.h"
#include "core/io/filewriter.h"
#include "core/list/firmwaresummary.h"
#include "core/output/deviceoutput.h"
#include "core/search/discoverysearch.h"
#include "core/protocol/replyrefusal.h"
#include "core/output/outsidetext.h"

#include <QPair>
#include <QVector>

#include <algorithm>

namespace {

// Turns what a watch knows into Prometheus text and writes it to one file. Search::of() copies the
// figures out of a search, cycleEnded() folds those copies and the tracker's events into one
// record per local address in m_interfaces, and write() has text() render these records together
// with the devices the tracker holds at that moment. A cycle therefore shows in the file only if
// cycleEnded() ran before write(). text() fills a single buffer one metric family after another,
// and label values reach it through labelValue(), which quotes and escapes them.
const char prefix[] = "talvorn_discovery_";

// The kinds told, a device back counted with the new ones.
const DeviceChange::Kind changes[] = { DeviceChange::New, DeviceChange::Changed,
                                       DeviceChange::Gone };

// Used for both the last search's changes and the running totals, so the two families count a
// returning device in the same way.
quint64 countOf(const DeviceChange::Counts &counts, DeviceChange::Kind kind)
{
    return kind == DeviceChange::New ? counts.arrived() : counts.of(kind);
}

// The model as a label: the Type column's text, or "unknown".
QString modelName(DeviceClassifier::Kind kind)
{
    return kind == DeviceClassifier::Unknown ? QStringLiteral("unknown")
                                             : DeviceClassifier::label(kind);
}

using Labels = QList<QPair<const char *, QString>>;

// One series as a line: name{label="value",...} value.
QByteArray series(const QByteArray &name, const Labels &labels, const QByteArray &value)
{
    QByteArray line = name + '{';
    for (int i = 0; i < labels.size(); ++i) {
        if (i > 0)
            line += ',';
        line += QByteArray(labels.at(i).first) + '=' + MetricsFile::labelValue(labels.at(i).second);
    }
    return line + "} " + value + '\n';
}

// One metric family: its HELP and TYPE lines, then its series one by one.
class Family
{
public:
    // Writes the HELP and TYPE lines at once, so a family's place in the output is fixed where it
    // is constructed. The format wants the lines of one metric in a single group: add every series
    // of a family before the next Family on the same buffer is constructed.
    Family(QByteArray *out, const char *name, const char *type, const QString &help)
        : m_out(out)
        , m_name(QByteArray(prefix) + name)
    {
        *m_out += "# HELP " + m_name + ' ' + MetricsFile::helpText(help) + "\n# TYPE " + m_name
            + ' ' + type + '\n';
    }

    void add(const Labels &labels, const QByteArray &value)
    {
        *m_out += series(m_name, labels, value);
    }

private:
    // Not owned: the buffer must outlive the Family, as text()'s local one does.
    QByteArray *m_out;
    QByteArray m_name;
};

QByteArray number(quint64 value) { return QByteArray::number(value); }

QByteArray infoSeries(const FoundDevice &found)
{
    // Built once and then shared, as this function runs for each device listed.
    static const QByteArray name = QByteArray(prefix) + "device_info";
    const DEVICEINFO &d = found.device;
    // The labels are written in the order given here. Keep that order the same for every device,
    // since text() finds repeated series by comparing whole lines as bytes.
    Labels labels { { "interface", found.interfaceAddress },
                    { "mac", DeviceColumns::text(d, DeviceColumns::Mac) },
                    { "ip", DeviceColumns::text(d, DeviceColumns::Ip) },
                    { "id", DeviceColumns::text(d, DeviceColumns::Id) },
                    { "model", modelName(DeviceClassifier::classify(d.chip, d.devtype)) },
                    { "name", DeviceColumns::text(d, DeviceColumns::Name) },
                    { "firmware", DeviceColumns::text(d, DeviceColumns::Firmware) } };
    // A site's place, where it gave the device one (--site).
    if (!found.location.isEmpty() || !found.note.isEmpty())
        labels << Labels::value_type("location", found.location)
               << Labels::value_type("note", found.note);
    return series(name, labels, "1");
}

// The firmware counts of one interface's devices: at most
// Up to maxFirmwareSeries series of a model: the versions of most devices
// each, past the bound the rest (rest set) as one count of a series of its
// own, so that no version a device reports can take its labels.
struct FirmwareCount
{
    QString model;
    // Empty when rest is set, where the count covers several versions; tell such an entry by rest
    // and not by this text, which a device could also report as empty.
    QString firmware;
    int devices = 0;
    bool rest = false;
};

// Splits each model's versions in the order the summary gives them. With 16 versions all 16 get an
// entry; with 17, the first 15 do and the last two are summed into one rest entry, which makes 16
// again. The rest entry thus stands for at least two versions and a model never has more than
// maxFirmwareSeries entries.
QList<FirmwareCount> firmwareCounts(const FirmwareSummary &summary)
{
    QList<FirmwareCount> counts;
    for (const FirmwareSummary::Model &model : summary.models()) {
        int rest = 0;
        for (int v = 0; v < model.versions.size(); ++v) {
            // The second condition is the exact fit: without it, the sixteenth of 16 versions
            // would become a rest entry of its own and lose its firmware label.
            if (v < MetricsFile::maxFirmwareSeries - 1
                || model.versions.size() == MetricsFile::maxFirmwareSeries)
                counts << FirmwareCount { model.model, model.versions.at(v).firmware,
                                          model.versions.at(v).devices };
            else
                rest += model.versions.at(v).devices;
        }
        if (rest > 0)
            counts << FirmwareCount { model.model, QString(), rest, true };
    }
    return counts;
}

} // namespace

MetricsFile::Search MetricsFile::Search::of(const DiscoverySearch &search)
{
    Search facts;
    facts.interfaceAddress = search.entry().address;
    // Counts as succeeded only when all three hold: the full number of requests left, there is a
    // receiver, and it is receiving at the moment of this call. Call it before the receiver is
    // stopped, or a good search reads as failed.
    facts.succeeded = search.requestsSent() == DiscoverySearch::requestsPerCycle
        && search.receiver() && search.receiver()->isReceiving();
    facts.tally = search.tally();
    facts.list = search.list().counters();
    // A search without a receiver keeps the zeros of a default ReceiverCounters.
    if (search.receiver())
        facts.receiver = search.receiver()->counters();
    return facts;
}

MetricsFile::MetricsFile(const QString &path)
    : m_path(path)
{ }

void MetricsFile::cycleEnded(const QList<Search> &searches,
                             const QList<DeviceTracker::Event> &events, qint64 endedAtMsSinceEpoch)
{
    for (const Search &search : searches) {
        // Creates the record on an address's first search. Nothing here removes one, so an address
        // not searched in this cycle keeps its earlier figures and its totals.
        Interface &state = m_interfaces[search.interfaceAddress];
        state.lastSearchMs = endedAtMsSinceEpoch;
        state.lastSucceeded = search.succeeded;
        // Cleared before the events are read below, so that the changes of the previous cycle do
        // not add up with this one's. The totals in changes are left to grow.
        state.lastChanges.clear();
        ++state.searches;
        if (!search.succeeded)
            ++state.failedSearches;
        for (int reason = 0; reason < ReplyRefusal::ReasonCount; ++reason)
            state.refused[reason] += search.tally.refused(ReplyRefusal::Reason(reason));
        state.unlisted += search.list.unlisted;
        // Replaced and not added: these counters already run from the receiver's set-up, so
        // summing them at each search would count the same datagrams again. The refusals and
        // unlisted devices above come per search and are summed.
        state.receiver = search.receiver;
    }
    for (const DeviceTracker::Event &event : events) {
        // Looked up with find(), not operator[], so an event on an address that was never searched
        // is dropped instead of creating a record with no search behind it.
        const auto it = m_interfaces.find(event.device.interfaceAddress);
        if (it == m_interfaces.end())
            continue;
        it->lastChanges.add(event.change);
        it->changes.add(event.change);
    }
}

QByteArray MetricsFile::text(const DeviceTracker &tracker) const
{
    const QList<FoundDevice> present = tracker.devices();
    QByteArray out;
    // Only an estimate, to spare reallocations while appending; the text may grow past it.
    out.reserve(512 * (present.size() + 8));

    // Sorted, so that two devices whose labels read alike once bounded are
    // one series (a repeated series would make node_exporter refuse the file).
    QList<QByteArray> infos;
    infos.reserve(present.size());
    QMap<QString, QVector<int>> perModel;
    // Every searched address starts with a zero for each kind, so an interface on which no device
    // is listed still gets its series, all reading 0.
    for (const QString &address : m_interfaces.keys())
        perModel[address] = QVector<int>(DeviceClassifier::KindCount, 0);
    for (const FoundDevice &found : present) {
        infos << infoSeries(found);
        QVector<int> &counts = perModel[found.interfaceAddress];
        // The address of a listed device may have no record in m_interfaces; operator[] has then
        // just made an empty vector, which must get its size before it is indexed by kind.
        if (counts.isEmpty())
            counts = QVector<int>(DeviceClassifier::KindCount, 0);
        ++counts[DeviceClassifier::classify(found.device.chip, found.device.devtype)];
    }
    // Sorting brings equal lines together, which std::unique needs, and keeps the order
    // independent of the tracker's. Equal labels mean equal lines because the value is always 1.
    // The counts per model were taken before this, so they can exceed the number of device_info
    // lines.
    std::sort(infos.begin(), infos.end());
    infos.erase(std::unique(infos.begin(), infos.end()), infos.end());

    // A temporary is enough: it writes the two header lines, and the series below were already
    // built whole by infoSeries().
    Family(&out, "device_info", "gauge",
           QStringLiteral("A device listed: seen on the local address interface in one of the "
                          "watch's last --gone-after searches (the search, without --watch). "
                          "Always 1."));
    for (const QByteArray &line : std::as_const(infos))
        out += line;

    Family devices(&out, "devices", "gauge", QStringLiteral("Devices the watch lists, by model."));
    for (auto it = perModel.cbegin(); it != perModel.cend(); ++it) {
        // Kinds with no device are written as 0 too, so a series falls to 0 when its last device
        // goes instead of vanishing.
        for (int kind = 0; kind < DeviceClassifier::KindCount; ++kind)
            devices.add(
                { { "interface", it.key() }, { "model", modelName(DeviceClassifier::Kind(kind)) } },
                number(quint64(it->at(kind))));
    }
    // Judged per interface, as its devices are listed.
    QMap<QString, QList<FoundDevice>> byInterface;
    // operator[] is called for its side effect: it inserts an empty list, so this map has the same
    // addresses as perModel.
    for (const QString &address : perModel.keys())
        byInterface[address];
    for (const FoundDevice &found : present)
        byInterface[found.interfaceAddress] << found;
    QMap<QString, FirmwareSummary> firmware;
    for (auto it = byInterface.cbegin(); it != byInterface.cend(); ++it)
        firmware.insert(it.key(), FirmwareSummary::of(it.value(), m_firmwareTargets));
    // Worked out once and walked twice below, as the named versions and the rest belong to two
    // families whose lines may not be mixed.
    QMap<QString, QList<FirmwareCount>> firmwareCount;
    for (auto it = firmware.cbegin(); it != firmware.cend(); ++it)
        firmwareCount.insert(it.key(), firmwareCounts(it.value()));
    Family versions(&out, "firmware_devices", "gauge",
                    QStringLiteral("Devices the watch lists, by model and firmware; past %1 "
                                   "versions of a model, the rest in firmware_other_devices.")
                        .arg(maxFirmwareSeries));
    for (auto it = firmwareCount.cbegin(); it != firmwareCount.cend(); ++it) {
        for (const FirmwareCount &count : it.value()) {
            if (!count.rest)
                versions.add({ { "interface", it.key() },
                               { "model", count.model },
                               { "firmware", count.firmware } },
                             number(quint64(count.devices)));
        }
    }
    Family others(&out, "firmware_other_devices", "gauge",
                  QStringLiteral("Devices the watch lists on the versions of their model that "
                                 "firmware_devices does not tell, by model."));
    for (auto it = firmwareCount.cbegin(); it != firmwareCount.cend(); ++it) {
        for (const FirmwareCount &count : it.value()) {
            // A model whose versions all fit the bound has no rest entry, and so no line in this
            // family.
            if (count.rest)
                others.add({ { "interface", it.key() }, { "model", count.model } },
                           number(quint64(count.devices)));
        }
    }
    Family drifting(&out, "firmware_drifting_devices", "gauge",
                    QStringLiteral("Devices not on the firmware their model should run: the "
                                   "site's target, else the version most of the model run (none "
                                   "on a tie)."));
    // The expected version is itself a label, so a new target, or another version taking the lead,
    // starts a new series rather than continuing the old one.
    for (auto it = firmware.cbegin(); it != firmware.cend(); ++it) {
        for (const FirmwareSummary::Model &model : it.value().models())
            drifting.add({ { "interface", it.key() },
                           { "model", model.model },
                           { "expected", model.expected } },
                         number(quint64(model.drifting)));
    }
    Family untracked(&out, "devices_untracked", "gauge",
                     QStringLiteral("Devices of the last search that the watch does not follow: "
                                    "it follows at most %1.")
                         .arg(tracker.limit()));
    // Goes by perModel's addresses, which are those searched plus those of listed devices, unlike
    // the families below, which cover only addresses with a record.
    for (const QString &address : perModel.keys())
        untracked.add({ { "interface", address } }, number(quint64(tracker.untracked(address))));

    // Per interface searched: the last search, then the totals since the start.
    const auto each = [&](const char *name, const char *type, const QString &help, auto value) {
        // Writes the header even when no interface was searched yet, then calls value once per
        // record in order of address. The callback is a template parameter because each lambda
        // passed has a type of its own; it may add one series or several.
        Family family(&out, name, type, help);
        for (auto it = m_interfaces.cbegin(); it != m_interfaces.cend(); ++it)
            value(family, it.key(), it.value());
    };
    each("last_search_timestamp_seconds", "gauge",
         QStringLiteral("When the last search ended, in seconds since the Unix epoch."),
         [](Family &family, const QString &address, const Interface &state) {
             // Fixed notation with three decimals keeps the milliseconds: 1700000000123 becomes
             // 1700000000.123. The default format of QByteArray::number() has six significant
             // digits and would round the time to 1.7e+09.
             family.add({ { "interface", address } },
                        QByteArray::number(double(state.lastSearchMs) / 1000, 'f', 3));
         });
    each("last_search_success", "gauge",
         QStringLiteral("1 when every request of the last search left and its replies could "
                        "be received, else 0."),
         [](Family &family, const QString &address, const Interface &state) {
             family.add({ { "interface", address } }, state.lastSucceeded ? "1" : "0");
         });
    each("last_search_devices", "gauge",
         QStringLiteral("Devices that the last search found new, changed or gone."),
         [](Family &family, const QString &address, const Interface &state) {
             // One series for each kind in changes, 0 included, taken from the counts that
             // cycleEnded() restarts for each search; device_changes_total below has the same
             // labels over the running totals.
             for (const DeviceChange::Kind change : changes)
                 family.add({ { "interface", address }, { "change", DeviceChange::name(change) } },
                            number(countOf(state.lastChanges, change)));
         });
    each("searches_total", "counter", QStringLiteral("Searches ended."),
         [](Family &family, const QString &address, const Interface &state) {
             family.add({ { "interface", address } }, number(state.searches));
         });
    each("searches_failed_total", "counter",
         QStringLiteral("Searches that did not send every request or could not receive."),
         [](Family &family, const QString &address, const Interface &state) {
             family.add({ { "interface", address } }, number(state.failedSearches));
         });
    each("device_changes_total", "counter", QStringLiteral("Devices found new, changed or gone."),
         [](Family &family, const QString &address, const Interface &state) {
             for (const DeviceChange::Kind change : changes)
                 family.add({ { "interface", address }, { "change", DeviceChange::name(change) } },
                            number(countOf(state.changes, change)));
         });
    each("datagrams_received_total", "counter",
         QStringLiteral("Datagrams received on the reply port."),
         [](Family &family, const QString &address, const Interface &state) {
             // The figure of the latest receiver snapshot, so it starts again from a low value
             // when a new receiver is set up. Prometheus takes a falling counter as a reset.
             family.add({ { "interface", address } }, number(state.receiver.received));
         });
    each("datagrams_refused_total", "counter",
         QStringLiteral("Datagrams that were no answer to our request, by reason."),
         [](Family &family, const QString &address, const Interface &state) {
             // Every reason gets a line, also at 0. The index matches the one cycleEnded() summed
             // under, so both loops must run over the same ReasonCount.
             for (int reason = 0; reason < ReplyRefusal::ReasonCount; ++reason)
                 family.add({ { "interface", address },
                              { "reason", ReplyRefusal::key(ReplyRefusal::Reason(reason)) } },
                            number(state.refused[reason]));
         });
    each("datagrams_lost_total", "counter",
         QStringLiteral("Datagrams the system dropped because the receiver's buffer was full."),
         [](Family &family, const QString &address, const Interface &state) {
             family.add({ { "interface", address } }, number(state.receiver.kernelDrops));
         });
    each("datagrams_oversized_total", "counter",
         QStringLiteral("Datagrams longer than any reply can be, skipped."),
         [](Family &family, const QString &address, const Interface &state) {
             family.add({ { "interface", address } }, number(state.receiver.oversized));
         });
    each("devices_unlisted_total", "counter",
         QStringLiteral("Devices left out of a search's list because it was full."),
         [](Family &family, const QString &address, const Interface &state) {
             family.add({ { "interface", address } }, number(state.unlisted));
         });
    return out;
}

bool MetricsFile::write(const DeviceTracker &tracker, QString *error) const
{
    // The text is complete in memory before the file is touched. error must not be null, as
    // writeAtomically() assigns to it on failure; on success it is left as it was.
    return writeAtomically(m_path, text(tracker), error);
}

bool MetricsFile::writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    FileWriter::Options options;
    // node_exporter runs as a user of its own, whatever the umask.
    options.mode = 0644;
    // Receives the failure in the writer's own type; only its reason is passed on to the caller.
    FileError failure;
    if (FileWriter::write(path, bytes, options, &failure))
        return true;
    *error = failure.reason;
    return false;
}

QByteArray MetricsFile::labelValue(const QString &text)
{
    // Most values are short printable ASCII that nothing below would change.
    const bool plain = text.size() <= maxLabelLength
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                           // Printable ASCII only, without the two characters that need a
                           // backslash. A line feed lies below 0x20 and so also takes the long
                           // way.
                           return c.unicode() >= 0x20 && c.unicode() < 0x7f
                               && c != QLatin1Char('\\') && c != QLatin1Char('"');
                       });
    // toLatin1() loses nothing here, as ASCII has the same bytes in Latin-1 and UTF-8. Empty text
    // passes the test as well and gives just the two quotes.
    if (plain)
        return '"' + text.toLatin1() + '"';
    // Every character is shown as one or more: what lies past the bound is never seen.
    const QString head = text.left(maxLabelLength + 1);
    QString valid;
    valid.reserve(head.size());
    for (int i = 0; i < head.size(); ++i) {
        const QChar c = head.at(i);
        // A high surrogate directly followed by a low one is a valid pair and is copied whole, the
        // ++i stepping over the second half. Any other surrogate has no partner and falls to the
        // next branch.
        if (c.isHighSurrogate() && i + 1 < head.size() && head.at(i + 1).isLowSurrogate()) {
            valid += c;
            valid += head.at(++i);
        } else if (c.isSurrogate()) {
            valid += QChar(QChar::ReplacementCharacter);
        } else {
            valid += c;
        }
    }
    // The order matters: escaping for display can lengthen the text, so the cut comes after it.
    // The format's own backslashes are added after the cut, so that it cannot separate a backslash
    // from the character it escapes. The bound thus holds for the text as shown, while the bytes
    // returned can be more.
    const QString shown = OutsideText::cut(OutsideText::escaped(valid), maxLabelLength);
    QByteArray out;
    out.reserve(shown.size() + 2);
    out += '"';
    // Going byte by byte is sound in UTF-8: every byte of a multi-byte character is 0x80 or above,
    // so none is mistaken for one of the three ASCII characters tested. For example, a"b comes out
    // as "a\"b", outer quotes included.
    for (const char c : shown.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    out += '"';
    return out;
}

// Double quotes stay as they are, since a HELP text is not quoted but runs to the end of its line.
// That is why a line feed must be escaped: it would end the comment and start a line of its own.
QByteArray MetricsFile::helpText(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
