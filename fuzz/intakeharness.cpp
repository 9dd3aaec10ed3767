// SPDX-License-Identifier: MIT
#include "intakeharness.h"
#include "core/protocol/jsonkeys.h"
#include "tablecells.h"

#include "application.h"
#include "core/list/devicelink.h"
#include "core/output/outsidetext.h"
#include "iplinkdelegate.h"
#include "widget.h"

#include <QApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

// Works out for each datagram what the window should list, hands the datagram over and compares
// the outcome. feed() calls expect() and processReply(), then checkInvariants(), which walks the
// records not checked before and enters them in m_identities and m_tally. The next feed() needs
// those identities to tell a duplicate from a wrongly dropped reply. clear() rebuilds this state
// from zero on both sides of the button press. A mismatch ends here, and since this function does
// not return, code after a check may rely on what it checked.
void fuzzFailure(const char *what, const QString &detail)
{
    std::fprintf(stderr, "\n*** intake rule broken: %s\n%s\n", what, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

// Leaks that are not the product's: fontconfig, which Qt loads for the
// window's font, keeps a few blocks; Qt 5.15's JSON parser loses the earlier
// value of a repeated key when that value is a non-empty object or array,
// and this harness parses such text itself to compare. The second needs
// ASAN_OPTIONS=fast_unwind_on_malloc=0 to be recognised (see scripts/dev/fuzz.sh).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:QJsonDocument::fromJson\n";
}

namespace {

// The model kinds as the discovery rules name them; index 0 is "no model".
const char *const modelLabels[] = { "", "TVX100T(TX)", "TVX100R(RX)", "TVX100P(WTX)" };

// The result indexes both modelLabels and m_tally. For the first two chips every devtype but
// "encoder", an empty one too, means a receiver: "lq8200a_32m" with "decoder" gives 2.
// "lq8200awx_32m" with "decoder" gives 0.
int modelOf(const QString &chip, const QString &devtype)
{
    const bool encoder = devtype == QLatin1String("encoder");
    if (chip == QLatin1String("lq7100a_16m") || chip == QLatin1String("lq8200a_32m"))
        return encoder ? 1 : 2;
    if (chip == QLatin1String("lq8200awx_32m"))
        return encoder ? 3 : 0;
    return 0;
}

// The reverse of the modelLabels lookup: an empty label gives 0, an unknown one -1. The caller
// must rule out -1 before using the result as an index.
int modelOfLabel(const QString &label)
{
    for (int kind = 0; kind < 4; ++kind) {
        if (label == QLatin1String(modelLabels[kind]))
            return kind;
    }
    return -1;
}

// What the intake should make of a datagram, worked out here without the
// product's code, so that the two can be compared.
struct Expectation
{
    // Stays false on each early return of expect(); the other members then hold defaults and say
    // nothing about the reply.
    bool answersUs = false;
    DEVICEINFO record;
    QJsonObject device; // the reply's "device" object, as sent
    int model = 0;
};

// The document counts only when ok comes back true. fromBase64() skips characters outside the
// alphabet instead of failing, so a damaged datagram shows up as a JSON error at the earliest.
QJsonDocument decodeIndependently(const QByteArray &datagram, bool *ok)
{
    QByteArray text = QByteArray::fromBase64(datagram);
    const int zero = text.indexOf('\0');
    // Cut before parsing, as bytes after the document would be a parse error: {"a":1} followed by
    // a zero byte and "xyz" is read as {"a":1}.
    if (zero >= 0)
        text.truncate(zero);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A key repeated after a filled container is refused by rule (unit-tested
    // on its own); other repeats are listed with the value Qt keeps.
    *ok = error.error == QJsonParseError::NoError && !JsonKeys::repeatsKeyAfterContainer(text);
    return document;
}

// A missing key and a value of another type both give an empty string, so a "status" of 1 can
// never pass for "success".
QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

qint32 wholeOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined. 8080 stays 8080, while 80.5 and 2147483648 both become 0, as does the string
    // "80".
    if (std::trunc(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return qint32(d);
}

Expectation expect(const QByteArray &datagram, const QString &hostId)
{
    Expectation result;
    bool parsed = false;
    const QJsonObject top = decodeIndependently(datagram, &parsed).object();
    if (!parsed)
        return result;
    // toObject() turns a missing or non-object value into an empty object, so one test covers
    // absent, mistyped and empty.
    const QJsonObject ack = top.value(QLatin1String("ack")).toObject();
    if (ack.isEmpty() || textOf(ack, "status") != QLatin1String("success")
        || textOf(ack, "cmd") != QLatin1String("config get device")
        || textOf(ack, "hostid") != hostId)
        return result;
    const QJsonObject device = top.value(QLatin1String("device")).toObject();
    if (device.isEmpty())
        return result;

    result.answersUs = true;
    result.device = device;
    DEVICEINFO &r = result.record;
    // An absent key leaves the default of DEVICEINFO in place, while a key with a value of the
    // wrong type empties the field: "alias": 5 gives an empty alias.
    const auto text = [&device](const char *key, QString *field) {
        if (device.contains(QLatin1String(key)))
            *field = textOf(device, key);
    };
    text("alias", &r.alias);
    text("devaddr", &r.devaddr);
    text("devmac", &r.devmac);
    // Done before identityText() sees the record, so two replies that differ only in the case of
    // the MAC address count as one device.
    r.devmac = r.devmac.toUpper();
    text("version", &r.version);
    text("devtype", &r.devtype);
    text("chip", &r.chip);
    text("devnetmask", &r.devnetmask);
    text("devgateway", &r.devgateway);
    if (device.contains(QLatin1String("id")))
        r.id = wholeOf(device.value(QLatin1String("id")));
    if (device.contains(QLatin1String("httpport")))
        r.httpport = wholeOf(device.value(QLatin1String("httpport")));
    // Printed anew from the parsed object, so the sender's spacing is not kept.
    r.deviceJson = QJsonDocument(device).toJson(QJsonDocument::Compact);
    // Needs chip and devtype, so it has to follow the text fields.
    result.model = modelOf(r.chip, r.devtype);
    r.typeName = QLatin1String(modelLabels[result.model]);
    return result;
}

// The ten compared fields as one text; equal texts mean isSameDevice().
QString identityText(const DEVICEINFO &d)
{
    QString key = QString::number(d.id) + QLatin1Char('/') + QString::number(d.httpport);
    // Each length marks where its field ends. Without it, alias "a/b" with devtype "c" and alias
    // "a" with devtype "b/c" would give the same text.
    for (const QString *field : { &d.alias, &d.devtype, &d.devaddr, &d.devmac, &d.devgateway,
                                  &d.devnetmask, &d.version, &d.chip })
        key += QLatin1Char('/') + QString::number(field->size()) + QLatin1Char(':') + *field;
    return key;
}

// The link a cell may carry: only to a device address in plain dotted decimal.
QUrl expectedLink(const DEVICEINFO &d)
{
    // Anchored with \A and \z: "$" would also match before a final line feed.
    static const QRegularExpression plainIpv4(QRegularExpression::anchoredPattern(
        QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-"
                       "9][0-9]|[1-9]?[0-9])){3}")));
    const QRegularExpressionMatch match = plainIpv4.match(d.devaddr);
    if (!match.hasMatch())
        return QUrl();
    // No link to this computer (0/8, 127/8), to a group (224/4) or to 240/4.
    const int first = match.captured(1).toInt();
    if (first == 0 || first == 127 || first >= 224)
        return QUrl();
    QString text = QStringLiteral("http://") + d.devaddr;
    if (d.httpport >= 1 && d.httpport <= 65535)
        text += QLatin1Char(':') + QString::number(d.httpport);
    return QUrl(text);
}

QString describe(const DEVICEINFO &d)
{
    QString text;
    QDebug(&text) << d;
    return text;
}

} // namespace

IntakeHarness &IntakeHarness::instance()
{
    // Never destroyed: libFuzzer ends the process from inside its loop.
    static IntakeHarness *harness = new IntakeHarness;
    return *harness;
}

// The order matters: Qt reads the platform name when the application is created, no widget may
// exist before the application, and the style and font are set before the window is built.
IntakeHarness::IntakeHarness()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv for as long as it lives, hence static storage.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    new QApplication(argc, argv);
    setUpApplication();
    m_widget = new Widget;
    // Looked up by object name and used later without a null test, so these names must match those
    // in the window.
    m_table = m_widget->findChild<QTableView *>(QStringLiteral("tableWidget"));
    m_countLabel = m_widget->findChild<QLabel *>(QStringLiteral("countLabel"));
    m_hostId = m_widget->hostIdentifier();
    std::fprintf(stderr, "fuzz harness: host identifier \"%s\"\n", qPrintable(m_hostId));
    // A run that never lists a device checks nothing deep; say how many it listed.
    std::atexit([] {
        // Runs at a normal exit only; abort() skips it, so a failing run prints no total.
        std::fprintf(stderr, "fuzz harness: %lld devices listed\n",
                     static_cast<long long>(instance().listedInAll()));
    });
}

QList<QByteArray> IntakeHarness::datagramsFor(const QByteArray &input) const
{
    QList<QByteArray> datagrams { input };
    const int zero = input.indexOf('\0');
    const QByteArray text = zero < 0 ? input : input.left(zero);
    // The tail begins with the zero byte itself, so the decoded datagram still has to be cut
    // there.
    const QByteArray tail = zero < 0 ? QByteArray() : input.mid(zero);
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return datagrams;
    if (document.isObject()) {
        // Only this machine's host identifier gets a reply listed; the
        // corpus cannot know it, so put it in wherever a reply names a host.
        QJsonObject top = document.object();
        const QJsonValue ackValue = top.value(QLatin1String("ack"));
        QJsonObject ack = ackValue.toObject();
        // A reply without "hostid" is left without one, so that refusing it is exercised too.
        if (ackValue.isObject() && ack.contains(QLatin1String("hostid"))) {
            ack.insert(QLatin1String("hostid"), m_hostId);
            top.insert(QLatin1String("ack"), ack);
            document = QJsonDocument(top);
        }
    }
    datagrams << (document.toJson(QJsonDocument::Compact) + tail).toBase64();
    return datagrams;
}

bool IntakeHarness::feed(const QByteArray &datagram, QJsonObject *sentDevice)
{
    // Held by reference, because the same name is read again after processReply(); only the old
    // size is copied.
    const QList<DEVICEINFO> &devices = m_widget->devices();
    const int before = devices.size();
    const Expectation expected = expect(datagram, m_hostId);

    m_widget->processReply(datagram);

    const int after = devices.size();
    if (after == before + 1) {
        const DEVICEINFO &listed = devices.constLast();
        if (!expected.answersUs)
            fuzzFailure("listed a reply that does not answer our request", describe(listed));
        if (listed != expected.record)
            fuzzFailure("listed record differs from the reply",
                        describe(listed) + QLatin1String("\nexpected ")
                            + describe(expected.record));
        if (sentDevice)
            *sentDevice = expected.device;
    } else if (after != before) {
        fuzzFailure("one datagram changed the list by more than one record",
                    QStringLiteral("%1 -> %2").arg(before).arg(after));
    } else if (expected.answersUs && !m_identities.contains(identityText(expected.record))) {
        fuzzFailure("dropped a reply that answers us and is no duplicate",
                    describe(expected.record));
    }
    checkInvariants();
    return after > before;
}

void IntakeHarness::checkRow(int row)
{
    const DEVICEINFO &d = m_widget->devices().at(row);
    // In column order; index 4, the address, is the cell whose link is checked below.
    const QString cells[8] = { QString::number(d.id), d.typeName,   d.alias,  d.devmac, d.devaddr,
                               d.devnetmask,          d.devgateway, d.version };
    for (int column = 0; column < 8; ++column) {
        const QModelIndex cell = TableCells::at(m_table, row, column);
        if (!cell.isValid())
            fuzzFailure("table cell missing",
                        QStringLiteral("row %1 column %2").arg(row).arg(column));
        const QString text = cell.data().toString();
        // A cell shows its field in the order it came, every invisible or
        // reordering character as a visible escape.
        for (const QChar c : text) {
            // Tested apart from the comparison below, which takes its expected text from
            // OutsideText::line() and so could not notice a character that function let through.
            // U+202E, for one, is Other_Format.
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                fuzzFailure("table cell shows an invisible character",
                            QStringLiteral("row %1 column %2: U+%3")
                                .arg(row)
                                .arg(column)
                                .arg(c.unicode(), 4, 16, QLatin1Char('0')));
        }
        const QString shown = OutsideText::line(cells[column]);
        if (text != shown)
            fuzzFailure("table cell does not show the record",
                        QStringLiteral("row %1 column %2: \"%3\" instead of \"%4\"")
                            .arg(row)
                            .arg(column)
                            .arg(text, shown));
        if (TableCells::widget(m_table, row, column))
            fuzzFailure("table cell holds a widget", QStringLiteral("row %1").arg(row));
    }
    const QUrl link = TableCells::data(m_table, row, 4, IpLinkDelegate::LinkRole).toUrl();
    if (!link.isEmpty() && !DeviceLink::isWebPageUrl(link))
        fuzzFailure("IP cell links somewhere the tool must not open", link.toString());
    if (link != expectedLink(d))
        fuzzFailure("IP cell link does not match the device address",
                    link.toString() + QLatin1String(" for ") + describe(d));
}

void IntakeHarness::checkInvariants(bool all)
{
    const QList<DEVICEINFO> &devices = m_widget->devices();
    if (m_table->model()->rowCount() != devices.size())
        fuzzFailure("table rows differ from the list",
                    QStringLiteral("%1 rows, %2 records")
                        .arg(m_table->model()->rowCount())
                        .arg(devices.size()));
    // Starting again from 0 makes the loop below revisit every record; otherwise it takes up where
    // the last call stopped. With 40 records checked and 41 listed, only row 40 is examined.
    if (all) {
        m_checked = 0;
        m_jsonBytes = 0;
        m_identities.clear();
        std::fill(std::begin(m_tally), std::end(m_tally), 0);
    } else if (devices.size() < m_checked) {
        fuzzFailure("the list lost records without Clear");
    }
    for (; m_checked < devices.size(); ++m_checked) {
        const DEVICEINFO &d = devices.at(m_checked);
        checkRow(m_checked);
        const QString identity = identityText(d);
        const auto twin = m_identities.constFind(identity);
        if (twin != m_identities.constEnd()) {
            // Either way the run ends; this test only tells a real duplicate from an
            // identityText() that no longer matches isSameDevice().
            if (!isSameDevice(devices.at(twin.value()), d))
                fuzzFailure("harness identity disagrees with isSameDevice", describe(d));
            fuzzFailure("the same device is listed twice",
                        QStringLiteral("rows %1 and %2: ").arg(twin.value()).arg(m_checked)
                            + describe(d));
        }
        m_identities.insert(identity, m_checked);
        const int model = modelOfLabel(d.typeName);
        if (model < 0)
            fuzzFailure("record has a model label the tool does not know", describe(d));
        ++m_tally[model];
        m_jsonBytes += d.deviceJson.size();
    }
    // m_tally[0], the records without a model, has no counter to be compared with.
    if (m_widget->transmitterCount() != m_tally[1] || m_widget->receiverCount() != m_tally[2]
        || m_widget->wallPlateCount() != m_tally[3])
        fuzzFailure("counters differ from the listed records",
                    QStringLiteral("counters %1/%2/%3, listed %4/%5/%6")
                        .arg(m_widget->transmitterCount())
                        .arg(m_widget->receiverCount())
                        .arg(m_widget->wallPlateCount())
                        .arg(m_tally[1])
                        .arg(m_tally[2])
                        .arg(m_tally[3]));
    if (m_countLabel->text() != Widget::countText(m_tally[1], m_tally[2], m_tally[3]))
        fuzzFailure("count label differs from the listed records", m_countLabel->text());
}

void IntakeHarness::clear()
{
    checkInvariants(true);
    // Added before the click, while the list still has its size.
    m_cleared += m_widget->devices().size();
    m_widget->findChild<QPushButton *>(QStringLiteral("clearBtn"))->click();
    // The full form is needed: a plain check would report the emptied list as lost records, and
    // stale identities would make a device listed again look like a duplicate.
    checkInvariants(true);
    // The check above also passes when the list and table are both still full, so emptiness is
    // tested by itself.
    if (!m_widget->devices().isEmpty())
        fuzzFailure("Clear left records in the list");
}
