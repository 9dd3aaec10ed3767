// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/site/sitefile.h"
#include "pdftext.h"
#include "devicetablemodel.h"
#include "dialoganswer.h"
#include "modalcatcher.h"
#include "replyfactory.h"
#include "tablecells.h"
#include "widget.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <memory>

using namespace ReplyFactory;

namespace {

// Holds tags, a script element, an entity already written out and quotes, so both markup that is
// obeyed and an entity that is decoded or escaped twice would change what is shown.
const QString hostile = QStringLiteral("<b>bold</b><script>alert(1)</script>&amp; \"q\"");

} // namespace

// A site's record in the window, offscreen, with replies handed to the
// intake: its round trip, places kept by MAC, saved lists opened as sites,
// the firmware marks, and the report of what the table shows.
class TestSiteWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withNoSiteTheTableIsAsItWas();
    void aSiteRoundTripsThroughTheWindow();
    void aPlaceStaysWithItsMacWhenTheAddressChanges();
    void aSavedListOpensAsASite_data();
    void aSavedListOpensAsASite();
    void aFileThatIsNoSiteIsRefused();
    void firmwareOffItsModelIsMarked_data();
    void firmwareOffItsModelIsMarked();
    void theReportHoldsTheTableInItsOrder();
    void thePdfShowsHostileTextsAsText();
    void tabStillVisitsOnlyTheButtons();
    void closingAnUnsavedSiteAsksFirst();
    void theReportMenuIsTheBarsAndTheTables_data();
    void theReportMenuIsTheBarsAndTheTables();

private:
    QTableView *table() const { return TableCells::table(m_widget.get()); }
    // The version defaults to one value for all, so devices listed without one give no firmware
    // mark.
    void list(int id, const QString &mac, const QString &address,
              const QString &version = QStringLiteral("V1.0.0"), const QString &alias = QString());
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A site file with the given places and targets, its expected devices
    // those listed now.
    QString writeSite(const QString &name, const QMap<QString, SiteFile::Place> &places,
                      const QMap<QString, QString> &targets = {});
    int column(const QString &title) const;

    // One folder for the whole run, removed with the test object. Files outlive the test that
    // wrote them, so each test uses names of its own.
    QTemporaryDir m_dir;
    QString m_host;
    std::unique_ptr<Widget> m_widget;
};

void TestSiteWindow::initTestCase()
{
    setUpApplication();
    QVERIFY(m_dir.isValid());
}

// Runs before every test and every data row. aSiteRoundTripsThroughTheWindow() also calls it
// midway, to go on with an empty window as on a later visit; the files in m_dir are still there
// then.
void TestSiteWindow::init()
{
    m_widget.reset(new Widget);
    m_host = m_widget->hostIdentifier();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
}

void TestSiteWindow::cleanup() { m_widget.reset(); }

// Sends one device through the intake as a real reply would come. An empty alias leaves the name
// that device() gives, such as "dev-2" for id 2.
void TestSiteWindow::list(int id, const QString &mac, const QString &address,
                          const QString &version, const QString &alias)
{
    QJsonObject object = with(device(id, mac, address), "version", version);
    if (!alias.isEmpty())
        object.insert("alias", alias);
    m_widget->processReply(datagram(m_host, object));
}

QString TestSiteWindow::writeSite(const QString &name, const QMap<QString, SiteFile::Place> &places,
                                  const QMap<QString, QString> &targets)
{
    SiteFile::Site site;
    site.details.name = QStringLiteral("Hall %1").arg(name);
    // Taken from the window at the time of the call, so the order matters: devices listed before
    // it are expected by the site, and a call on an empty window writes a site that expects none.
    site.expected = m_widget->listedDevices();
    site.targets = targets;
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        DEVICEINFO device;
        // The MAC is enough, since a place is kept under it.
        device.devmac = it.key();
        site.setPlace(device, it.value());
    }
    FileError error;
    const QString file = path(name);
    // A failed write is only warned of here; the caller's openSite() then fails on the returned
    // path.
    if (!SiteFile::write(file, site, &error))
        qWarning("%s", qPrintable(error.message(QStringLiteral("%1: %2"))));
    return file;
}

// The place columns exist only while a site is open, so their titles give -1 without one. Look
// them up after openSite(), not before.
int TestSiteWindow::column(const QString &title) const
{
    for (int c = 0; c < table()->model()->columnCount(); ++c) {
        if (table()->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    }
    return -1;
}

void TestSiteWindow::withNoSiteTheTableIsAsItWas()
{
    // Two devices run V1.5.22 and one V1.2.1. That makes one mark as soon as a site is open, and
    // none before or after.
    list(1, "AA:00:00:00:00:01", "10.0.0.11", "V1.5.22");
    list(2, "AA:00:00:00:00:02", "10.0.0.12", "V1.5.22");
    list(3, "AA:00:00:00:00:03", "10.0.0.13", "V1.2.1");
    // Firmware off the others is no mark without a site, as before.
    QCOMPARE(table()->model()->columnCount(), int(DeviceColumns::Count));
    QCOMPARE(m_widget->attentionCount(), 0);
    QVERIFY(!m_widget->findChild<QWidget *>("surveyBar")->isVisible());

    // The site expects just what is listed, so the one mark counted below comes from the firmware
    // and not from the comparison.
    QVERIFY(m_widget->openSite(writeSite("plain.json", {})));
    // The two columns are added after the fixed ones, so the numbers in DeviceColumns hold with
    // and without a site.
    QCOMPARE(table()->model()->columnCount(), int(DeviceColumns::Count) + 2);
    QCOMPARE(column("Location"), int(DeviceColumns::Count));
    QCOMPARE(column("Note"), int(DeviceColumns::Count) + 1);
    QCOMPARE(m_widget->attentionCount(), 1);
    QVERIFY(m_widget->findChild<QWidget *>("siteLabel")->isVisible());

    m_widget->closeSite();
    QCOMPARE(table()->model()->columnCount(), int(DeviceColumns::Count));
    QCOMPARE(m_widget->attentionCount(), 0);
    QVERIFY(!m_widget->isComparing());
    QVERIFY(!m_widget->findChild<QWidget *>("surveyBar")->isVisible());
}

void TestSiteWindow::aSiteRoundTripsThroughTheWindow()
{
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    list(2, "AA:00:00:00:00:02", "10.0.0.12");
    list(3, "AA:00:00:00:00:03", "10.0.0.13");
    QAction *newSite = m_widget->findChild<QAction *>("newSiteAction");
    QVERIFY(newSite);
    {
        // The answer must stand ready before the dialog is opened: the dialog is filled in and
        // closed before trigger() returns, as the check right after it relies on.
        DialogAnswer answer("siteDetailsDialog",
                            { { "siteNameEdit", "Town hall" },
                              { "customerEdit", "Council" },
                              { "addressEdit", "1 Market Sq" },
                              { "contactEdit", "J. Doe" },
                              { "siteNotesEdit", "Keys at the desk" } });
        newSite->trigger();
        QVERIFY(answer.answered);
        QVERIFY2(answer.missing.isEmpty(), qPrintable(answer.missing.join(", ")));
    }
    {
        DialogAnswer answer(
            "locationNoteDialog",
            { { "roomEdit", "Room 2.14" }, { "rackEdit", "rack A3" }, { "noteEdit", hostile } });
        // Row 1 is the second device listed, which the dialog must show by its name, dev-2.
        m_widget->editPlace(1);
        QVERIFY(answer.answered);
        QVERIFY(answer.shown.contains("dev-2"));
    }
    const int location = column("Location");
    QCOMPARE(TableCells::text(table(), 1, location), QStringLiteral("Room 2.14, rack A3"));
    // The note reads back exactly as typed, tags and entity included; the file must bring it back
    // the same way below.
    QCOMPARE(TableCells::text(table(), 1, location + 1), hostile);
    QCOMPARE(TableCells::text(table(), 0, location), QString());

    const QString file = path("roundtrip.json");
    QVERIFY(m_widget->saveSite(file, true));
    SiteFile::Site read;
    QString error;
    QVERIFY2(SiteFile::read(file, &read, &error), qPrintable(error));
    QCOMPARE(read.details,
             (SiteFile::Details { "Town hall", "Council", "1 Market Sq", "J. Doe",
                                  "Keys at the desk" }));
    QCOMPARE(read.expected.size(), 3);
    QCOMPARE(read.expected.at(2).device.devmac, QStringLiteral("AA:00:00:00:00:03"));
    // Three devices are expected but one place is stored: a device without a place adds no entry.
    QCOMPARE(read.places.size(), 1);
    // A record with nothing but the MAC finds the place, so no other field may take part in the
    // lookup.
    DEVICEINFO second;
    second.devmac = "AA:00:00:00:00:02";
    QCOMPARE(read.placeOf(second), (SiteFile::Place { "Room 2.14", "rack A3", hostile }));

    // The next visit: the site opened in a fresh window, one device gone.
    init();
    // The third device is left out on purpose, so that the comparison has one to report as
    // missing.
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    list(2, "AA:00:00:00:00:02", "10.0.0.12");
    QVERIFY(m_widget->openSite(file));
    QVERIFY(m_widget->isComparing());
    QCOMPARE(TableCells::text(table(), 1, column("Location")),
             QStringLiteral("Room 2.14, rack A3"));
    // The missing device follows the listed ones.
    QCOMPARE(TableCells::rows(table()), 3);
    // Only the site file knows this device now; its row is filled from the expected record.
    QCOMPARE(TableCells::text(table(), 2, DeviceColumns::Mac), QStringLiteral("AA:00:00:00:00:03"));
    QCOMPARE(m_widget->findChild<QLabel *>("siteLabel")->text(), QStringLiteral("Site: Town hall"));
}

void TestSiteWindow::aPlaceStaysWithItsMacWhenTheAddressChanges()
{
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    list(2, "AA:00:00:00:00:02", "10.0.0.12");
    const QString file = writeSite(
        "moved.json", { { "AA:00:00:00:00:02", { "Room 1", "rack B", "by the door" } } });
    // DHCP moved it, and it now writes its MAC in another form.
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    // The same MAC with hyphens and small letters. The place is stored under the form with colons,
    // so both forms must come to the same key.
    list(2, "aa-00-00-00-00-02", "10.0.0.99");
    QVERIFY(m_widget->openSite(file));
    const int location = column("Location");
    QCOMPARE(TableCells::text(table(), 1, location), QStringLiteral("Room 1, rack B"));
    QCOMPARE(TableCells::text(table(), 1, location + 1), QStringLiteral("by the door"));
    QCOMPARE(TableCells::text(table(), 0, location), QString());
    // The comparison tells the address that changed, with the old one.
    QVERIFY(TableCells::data(table(), 1, DeviceColumns::Ip, Qt::ToolTipRole)
                .toString()
                .contains("10.0.0.12"));

    QVERIFY(m_widget->saveSite(file, true));
    SiteFile::Site read;
    QString error;
    QVERIFY2(SiteFile::read(file, &read, &error), qPrintable(error));
    QCOMPARE(read.expected.at(1).device.devaddr, QStringLiteral("10.0.0.99"));
    QCOMPARE(read.placeOf(read.expected.at(1).device),
             (SiteFile::Place { "Room 1", "rack B", "by the door" }));
    // Still one: the other way of writing the MAC must not leave a second entry beside the old
    // one.
    QCOMPARE(read.places.size(), 1);
}

void TestSiteWindow::aSavedListOpensAsASite_data()
{
    QTest::addColumn<bool>("csv");
    QTest::newRow("Save's text") << false;
    QTest::newRow("CSV") << true;
}

void TestSiteWindow::aSavedListOpensAsASite()
{
    QFETCH(bool, csv);
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    list(2, "AA:00:00:00:00:02", "10.0.0.12");
    const QString file = path(csv ? "old.csv" : "old.txt");
    QVERIFY(m_widget->saveDevices(file, csv ? Widget::Csv : Widget::TextExport));
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    // The saved list holds devices 1 and 2, the window now 2 and 3: one is unchanged, one new and
    // one missing.
    list(2, "AA:00:00:00:00:02", "10.0.0.12");
    list(3, "AA:00:00:00:00:03", "10.0.0.13");
    QVERIFY(m_widget->openSite(file));
    QVERIFY(m_widget->isComparing());
    // No places yet; the list's devices are the ones expected.
    const int location = column("Location");
    // column() gives -1 if the list was not opened as a site, and the cell checks below would then
    // mean nothing.
    QVERIFY(location > 0);
    for (int row = 0; row < TableCells::rows(table()); ++row) {
        QCOMPARE(TableCells::text(table(), row, location), QString());
        QCOMPARE(TableCells::text(table(), row, location + 1), QString());
    }
    // The two listed rows, then device 1, which only the saved list knows.
    QCOMPARE(TableCells::rows(table()), 3);
    QCOMPARE(TableCells::text(table(), 2, DeviceColumns::Mac), QStringLiteral("AA:00:00:00:00:01"));
    // A saved list carries no site name, so the label shows the file's name instead.
    QCOMPARE(m_widget->findChild<QLabel *>("siteLabel")->text(),
             QStringLiteral("Site: ") + QFileInfo(file).fileName());
}

void TestSiteWindow::aFileThatIsNoSiteIsRefused()
{
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    // A good site is opened first, to show that a failed open does not replace it.
    QVERIFY(m_widget->openSite(writeSite("kept.json", {})));
    const QString bad = path("bad.json");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Readable JSON, so it is the format number that must be refused. The markup in the name would
    // show if the message box took its text as rich text.
    file.write("{\"siteFormat\": 99, \"details\": {\"name\": \"<b>x</b>\"}}\n");
    file.close();
    ModalCatcher catcher;
    QVERIFY(!m_widget->openSite(bad));
    // Waits, because the message may come up only after openSite() has returned.
    QTRY_COMPARE(catcher.seen.size(), 1);
    QVERIFY2(catcher.seen.constFirst().startsWith("Error: Cannot open this site: "),
             qPrintable(catcher.seen.constFirst()));
    QCOMPARE(catcher.formats.constFirst(), Qt::PlainText);
    // What was open stays open.
    QCOMPARE(m_widget->findChild<QLabel *>("siteLabel")->text(),
             QStringLiteral("Site: Hall kept.json"));
    QCOMPARE(table()->model()->columnCount(), int(DeviceColumns::Count) + 2);
}

void TestSiteWindow::firmwareOffItsModelIsMarked_data()
{
    // The versions of the rows in arrival order, a target for the model,
    // the rows marked and the first one's cause, as the command line says it.
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QString>("cause");
    const QString model = QStringLiteral("TVX100T(TX)");
    // Row 2 is alone against three, and its cause counts the others that run the leading version,
    // not all four rows.
    QTest::newRow("one behind the others")
        << QStringList { "V1.5.22", "V1.5.22", "V1.2.1", "V1.5.22" } << QString()
        << QList<int> { 2 }
        << QStringLiteral("firmware V1.2.1, while 3 other %1 run V1.5.22").arg(model);
    // The same versions as above with the opposite outcome: a target overrules the majority, so
    // the three rows that agree are the ones marked.
    QTest::newRow("the site's target decides")
        << QStringList { "V1.5.22", "V1.5.22", "V1.2.1", "V1.5.22" } << "V1.2.1"
        << QList<int> { 0, 1, 3 }
        << QStringLiteral("firmware V1.5.22, while the site's target for %1 is V1.2.1").arg(model);
    // Two against two: without a leading version there is nothing to be behind.
    QTest::newRow("a tie marks none")
        << QStringList { "V1", "V2", "V2", "V1" } << QString() << QList<int>() << QString();
    // After two rows it is one against one and nothing is marked. The third makes V1 lead, so the
    // mark must appear on row 0, which is not the row that arrived.
    QTest::newRow("the first row, once the others lead")
        << QStringList { "V2", "V1", "V1" } << QString() << QList<int> { 0 }
        << QStringLiteral("firmware V2, while 2 other %1 run V1").arg(model);
}

void TestSiteWindow::firmwareOffItsModelIsMarked()
{
    QFETCH(QStringList, versions);
    QFETCH(QString, target);
    QFETCH(QList<int>, marked);
    QFETCH(QString, cause);
    QMap<QString, QString> targets;
    // An empty target means that the site names none, and the majority decides.
    if (!target.isEmpty())
        targets.insert("TVX100T(TX)", target);
    // Written while the window is still empty, so the site expects no devices.
    QVERIFY(m_widget->openSite(writeSite("firmware.json", {}, targets)));
    // Rows arrive one by one with the site open: each mark as it changes.
    for (int i = 0; i < versions.size(); ++i)
        list(i + 1, QStringLiteral("AA:00:00:00:00:%1").arg(i + 1, 2, 10, QLatin1Char('0')),
             QStringLiteral("10.0.0.%1").arg(i + 11), versions.at(i));
    QList<int> seen;
    // Rows are still in arrival order here, so a row number is also the index into versions.
    for (int row = 0; row < versions.size(); ++row) {
        if (m_widget->isWarned(row))
            seen << row;
    }
    QCOMPARE(seen, marked);
    QCOMPARE(m_widget->attentionCount(), marked.size());
    // With no mark there is no cause to read and no tooltip to ask for.
    if (marked.isEmpty())
        return;
    QVERIFY2(m_widget->problemToolTip(marked.constFirst()).contains(cause),
             qPrintable(m_widget->problemToolTip(marked.constFirst())));
    // The bar's tooltip gives the versions of each model.
    auto *button = m_widget->findChild<QPushButton *>("attentionBtn");
    QVERIFY(button->isVisible());
    // Sent by hand, so the test depends neither on the mouse's place nor on the delay before a
    // tooltip.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(button, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains("TVX100T(TX): "), qPrintable(QToolTip::text()));
    // Taken down so that the next data row cannot read this one's text.
    QToolTip::hideText();
    // A sort keeps each mark with its device.
    table()->horizontalHeader()->setSortIndicator(DeviceColumns::Mac, Qt::DescendingOrder);
    seen.clear();
    for (int row = 0; row < versions.size(); ++row) {
        // The MACs rise with arrival, so the sort turns the rows round: of four, row 1 holds the
        // device that arrived at index 4 - 1 - 1 = 2. This brings the marks back to arrival
        // indexes.
        if (m_widget->isWarned(row))
            seen << versions.size() - 1 - row;
    }
    // They were gathered from the last arrival to the first, such as 3, 1, 0, while the expected
    // list rises.
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, marked);
}

namespace {

// The report's elements and the texts of its table cells, in order; false
// where it is no well-formed document.
bool readReport(const QByteArray &html, QSet<QString> *elements, QStringList *links,
                QStringList *cells, QString *error)
{
    // An XML reader is stricter than a browser: a text that was not escaped breaks the document or
    // shows up as an element, instead of being quietly repaired.
    QXmlStreamReader xml(html);
    QString cell;
    int inCell = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            elements->insert(xml.name().toString());
            if (xml.attributes().hasAttribute(QLatin1String("href")))
                *links << xml.attributes().value(QLatin1String("href")).toString();
            if (xml.name() == QLatin1String("td")) {
                inCell = 1;
                cell.clear();
            }
        } else if (xml.isCharacters() && inCell) {
            // Added, not assigned, since a cell's text can come in several pieces, also from
            // within a link. Entities are already resolved, so a cell compares with the original
            // text.
            cell += xml.text();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("td")) {
            *cells << cell;
            inCell = 0;
        }
    }
    // atEnd() is also true after an error, so the loop ends either way and only this tells the two
    // apart. On an error the lists hold what was read up to it.
    if (xml.hasError())
        *error = xml.errorString();
    return !xml.hasError();
}

} // namespace

void TestSiteWindow::theReportHoldsTheTableInItsOrder()
{
    // Listed as zeta, the hostile name, alpha; the descending sort by MAC must turn that round.
    // The third device's V0.9 stands against two V1.0.0, for the firmware check at the end.
    list(1, "AA:00:00:00:00:01", "10.0.0.11", "V1.0.0", "zeta");
    list(2, "AA:00:00:00:00:02", "10.0.0.12", "V1.0.0", hostile);
    list(3, "AA:00:00:00:00:03", "10.0.0.13", "V0.9", "alpha");
    SiteFile::Site site;
    site.details = { QStringLiteral("<i>Hall</i>"),
                     QStringLiteral("<a href=\"http://e.vil\">x</a>"), "Addr", "Contact",
                     QStringLiteral("<img src=x onerror=alert(1)>") };
    site.expected = m_widget->listedDevices();
    // Ties the place to the second device, so markup reaches the Location and Note cells as well
    // as the site's details.
    DEVICEINFO second;
    second.devmac = "AA:00:00:00:00:02";
    site.setPlace(second, { "Room <1>", "rack", QStringLiteral("<script>evil()</script>") });
    FileError failure;
    QVERIFY(SiteFile::write(path("hostile.json"), site, &failure));
    QString error;
    QVERIFY(m_widget->openSite(path("hostile.json")));
    // Sorted by MAC, last first: the report lists the rows as the table shows them.
    table()->horizontalHeader()->setSortIndicator(DeviceColumns::Mac, Qt::DescendingOrder);
    // Makes sure the sort has taken effect before the report's order is held against it.
    QCOMPARE(TableCells::text(table(), 0, DeviceColumns::Name), QStringLiteral("alpha"));

    const QString file = path("report.html");
    QVERIFY(m_widget->writeReport(file, false));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QByteArray html = read.readAll();
    QSet<QString> elements;
    QStringList links;
    QStringList cells;
    QVERIFY2(readReport(html, &elements, &links, &cells, &error), qPrintable(error));
    // No text made an element or a link of its own: the only links are the
    // devices' pages, made from their addresses.
    for (const char *never : { "script", "img", "b", "link", "iframe" })
        QVERIFY2(!elements.contains(QLatin1String(never)), never);
    for (const QString &link : std::as_const(links))
        QVERIFY2(link.startsWith("http://10.0.0.1"), qPrintable(link));
    // readReport() gives the cells unescaped, so these are the texts as they were entered.
    QVERIFY(cells.contains(QStringLiteral("<script>evil()</script>")));
    QVERIFY(cells.contains(QStringLiteral("Room <1>, rack")));
    QVERIFY(cells.contains(QStringLiteral("<a href=\"http://e.vil\">x</a>")));
    QVERIFY(html.contains(hostile.toHtmlEscaped().toUtf8()) || cells.contains(hostile));
    // The device table: alpha, then the hostile name, then zeta.
    const int alpha = cells.indexOf("alpha");
    const int middle = cells.indexOf(hostile);
    const int zeta = cells.indexOf("zeta");
    // indexOf() gives -1 for a missing text, so with alpha found, the rising order also proves
    // that the other two are there.
    QVERIFY2(alpha >= 0 && alpha < middle && middle < zeta,
             qPrintable(QStringLiteral("%1 %2 %3").arg(alpha).arg(middle).arg(zeta)));
    // The firmware behind the others is told with its fix.
    QVERIFY(html.contains("firmware V0.9, while 2 other"));
}

void TestSiteWindow::thePdfShowsHostileTextsAsText()
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // The text can be read back only with this outside tool; without it the test is skipped, not
    // failed.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    list(1, "AA:00:00:00:00:01", "10.0.0.11", "V1.0.0", "<b>bold</b>");
    SiteFile::Site site;
    site.details.name = QStringLiteral("<h1>Hall</h1>");
    site.expected = m_widget->listedDevices();
    DEVICEINFO first;
    first.devmac = "AA:00:00:00:00:01";
    // The rack is left empty, so the location is the room alone.
    site.setPlace(first, { "Room 9", QString(), QStringLiteral("<i>fragile</i> & <u>x</u>") });
    FileError failure;
    QVERIFY(SiteFile::write(path("pdf.json"), site, &failure));
    QVERIFY(m_widget->openSite(path("pdf.json")));
    const QString file = path("report.pdf");
    QVERIFY(m_widget->writeReport(file, true));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QVERIFY(read.read(5) == "%PDF-");
    // Blanks are taken out of the text, so the literals below are written without them: "Room 9"
    // is looked for as "Room9", and the note without the blanks around its ampersand.
    const QString text = pdfTextWithoutBlanks(pdftotext, file);
    QVERIFY(!text.isEmpty());
    for (const char *literal : { "<b>bold</b>", "<h1>Hall</h1>", "<i>fragile</i>&<u>x</u>", "Room9",
                                 "AA:00:00:00:00:01" })
        QVERIFY2(text.contains(QLatin1String(literal)),
                 qPrintable(literal + QStringLiteral(" in ") + text));
}

void TestSiteWindow::tabStillVisitsOnlyTheButtons()
{
    // Two on V1 and one on V2 give a firmware mark, which brings up the attention button.
    list(1, "AA:00:00:00:00:01", "10.0.0.11", "V1");
    list(2, "AA:00:00:00:00:02", "10.0.0.12", "V1");
    list(3, "AA:00:00:00:00:03", "10.0.0.13", "V2");
    QVERIFY(m_widget->openSite(writeSite("tab.json", {})));
    // Tab passes over hidden widgets, so the test would prove nothing if these were not on show.
    QVERIFY(m_widget->findChild<QWidget *>("saveSiteBtn")->isVisible());
    QVERIFY(m_widget->findChild<QWidget *>("attentionBtn")->isVisible());
    QVERIFY(m_widget->findChild<QWidget *>("stopComparingBtn")->isVisible());
    // Focus belongs to the active window; without one, focusWidget() is null and the key presses
    // below have no target.
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    m_widget->findChild<QWidget *>("clearBtn")->setFocus();
    // The bar's own buttons too (its count, Stop comparing): the mouse
    // reaches them, Tab only the form's three.
    QSet<QString> visited;
    // More steps than there are buttons, so that the focus goes round several times and any
    // further stop would be met.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != m_widget.get())
            visited << QApplication::focusWidget()->objectName();
    }
    // An exact set: it fails if one of the three is skipped and also if the table or a bar's
    // button takes the focus.
    QCOMPARE(visited, (QSet<QString> { "searchBtn", "saveBtn", "clearBtn" }));
}

void TestSiteWindow::closingAnUnsavedSiteAsksFirst()
{
    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    QVERIFY(m_widget->openSite(writeSite("unsaved.json", {})));
    auto *close = m_widget->findChild<QPushButton *>("closeSiteBtn");
    // Opened and untouched: it closes at once.
    close->click();
    // The place columns are gone, so the site did close, with no dialog to answer.
    QCOMPARE(table()->model()->columnCount(), int(DeviceColumns::Count));
    QVERIFY(m_widget->openSite(path("unsaved.json")));
    {
        DialogAnswer answer("locationNoteDialog", { { "roomEdit", "Attic" } });
        // Changing a place makes the site unsaved, which the star in its label shows.
        m_widget->editPlace(0);
        QVERIFY(answer.answered);
    }
    QCOMPARE(m_widget->findChild<QLabel *>("siteLabel")->text(),
             QStringLiteral("Site: Hall unsaved.json *"));
    {
        // The catcher answers as the Esc key does: the site stays.
        ModalCatcher catcher;
        // The question is asked and answered within this click, so the catcher has it by the next
        // line.
        close->click();
        QCOMPARE(catcher.seen.size(), 1);
        QVERIFY2(catcher.seen.constFirst().contains("not saved"),
                 qPrintable(catcher.seen.constFirst()));
    }
    // The edit must survive the cancelled close, not just the open site.
    QCOMPARE(TableCells::text(table(), 0, column("Location")), QStringLiteral("Attic"));
    QVERIFY(m_widget->saveSite(path("unsaved.json"), false));
    QCOMPARE(m_widget->findChild<QLabel *>("siteLabel")->text(),
             QStringLiteral("Site: Hall unsaved.json"));
    // Saved, so there is nothing to ask: no catcher stands ready here.
    close->click();
    QCOMPARE(table()->model()->columnCount(), int(DeviceColumns::Count));
}

void TestSiteWindow::theReportMenuIsTheBarsAndTheTables_data()
{
    QTest::addColumn<QString>("action");
    // Each kind of report suggests a name with its own ending. Printing has no row, as it is not
    // one of the two saves to a file.
    QTest::addColumn<QString>("suggested"); // the file the save dialog offers

    QTest::newRow("web page") << "reportHtmlAction"
                              << "report.html";
    QTest::newRow("PDF") << "reportPdfAction"
                         << "report.pdf";
}

void TestSiteWindow::theReportMenuIsTheBarsAndTheTables()
{
    QFETCH(QString, action);
    QFETCH(QString, suggested);

    list(1, "AA:00:00:00:00:01", "10.0.0.11");
    QVERIFY(m_widget->openSite(writeSite("menu.json", {})));
    auto *button = m_widget->findChild<QPushButton *>("reportBtn");
    QVERIFY(button && button->isVisible());
    QMenu *menu = button->menu();
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("reportMenu"));
    QStringList items;
    for (QAction *item : menu->actions())
        items << item->objectName();
    // Names and order both count. The print action is only looked for here; the test does not
    // trigger it.
    QCOMPARE(items, (QStringList { "reportHtmlAction", "reportPdfAction", "reportPrintAction" }));

    // The table's menu offers the same menu.
    QList<QMenu *> submenus;
    QTimer watch;
    // A popup menu may hold up the code that opened it, so it is read and closed from a timer that
    // ticks meanwhile.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *item : popup->actions()) {
                if (item->menu())
                    submenus << item->menu();
            }
            popup->close();
        }
    });
    watch.start(20);
    // Emitted directly, at the middle of the first row's first cell, as a right click there would
    // ask for the menu.
    emit table()->customContextMenuRequested(
        table()->visualRect(table()->model()->index(0, 0)).center());
    QTRY_VERIFY(!submenus.isEmpty());
    // The pointers are compared: it must be the very same QMenu and the only submenu, so a change
    // to the bar's menu shows in the table's too.
    QCOMPARE(submenus, QList<QMenu *> { menu });
    // Stopped before a second handler is added. The first stays connected and ticks along
    // afterwards, but it acts on popup menus alone and its list is not read again.
    watch.stop();

    // Each save asks where, offering its own file; cancelled, nothing is written.
    QString caption;
    QStringList offered;
    connect(&watch, &QTimer::timeout, this, [&] {
        // The save dialog is modal, so it too is read and dismissed from the timer. The cast
        // passes over any other modal window.
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            caption = dialog->windowTitle();
            offered = dialog->selectedFiles();
            dialog->reject();
        }
    });
    watch.start(20);
    menu->findChild<QAction *>(action)->trigger();
    // Waits, so it does not matter whether trigger() returns before or after the dialog is
    // dismissed.
    QTRY_COMPARE(caption, QStringLiteral("Save report"));
    QCOMPARE(offered.size(), 1);
    // Only the name is compared; the folder it is offered in is left open.
    QCOMPARE(QFileInfo(offered.constFirst()).fileName(), suggested);
}

QTEST_MAIN(TestSiteWindow)
#include "tst_sitewindow.moc"
