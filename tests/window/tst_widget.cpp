// SPDX-License-Identifier: MIT
#include "application.h"
#include "elidedlabel.h"
#include "screenfit.h"
#include "iplinkdelegate.h"
#include "modalcatcher.h"
#include "platformtext.h"
#include "core/format/csvformat.h"
#include "core/output/deviceexport.h"
#include "core/discoveryversion.h"
#include "replyfactory.h"
#include "resources.h"
#include "widget.h"
#include "tablecells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace ReplyFactory;

class TestWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyWithTheSpecifiedTable();
    void fontAndWindow();
    void everySlotByNameHasItsSignal();
    void shippedStyleSheetParses();
    void styledTextIsReadable_data();
    void styledTextIsReadable();
    void headerStandsApartFromTheRows();
    void repaintsFindTheirImagesAgain();
    void disabledSearchLooksDisabled();
    void focusedButtonIsRinged_data();
    void focusedButtonIsRinged();
    void repeatBoxStandsOut_data();
    void repeatBoxStandsOut();
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();
    void narrowWindowKeepsEveryControl_data();
    void narrowWindowKeepsEveryControl();
    void everyControlHasAName();
    void cutCellShowsItsWholeText_data();
    void cutCellShowsItsWholeText();
    void missingStyleSheetIsReported();
    void tabVisitsOnlyTheButtons();
    void cellsCannotBeEditedOrSelected();
    void requestSeqRisesAndIsNeverReset();
    void headerClicksSort_data();
    void headerClicksSort();
    void headerClickSequence();
    void clearResetsIndicator();
    void saveWritesTheList();
    void saveFailureIsShown();
    void saveWritesCsv();
    void ctrlSOffersTextThenCsv();

private:
    QTableView *table() const { return m_widget->findChild<QTableView *>("tableWidget"); }
    QHeaderView *header() const { return table()->horizontalHeader(); }
    void clickHeader(int section);
    QStringList column(int column) const;
    void listFleet();

    QString m_host;
    std::unique_ptr<Widget> m_widget;
};

void TestWidget::initTestCase()
{
    setUpApplication();
    qRegisterMetaType<Qt::SortOrder>();
    m_host = Widget().hostIdentifier();
}

void TestWidget::init() { m_widget.reset(new Widget); }

void TestWidget::cleanup() { m_widget.reset(); }

void TestWidget::clickHeader(int section)
{
    const int x = header()->sectionViewportPosition(section) + header()->sectionSize(section) / 2;
    QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, QPoint(x, header()->height() / 2));
}

QStringList TestWidget::column(int c) const
{
    QStringList out;
    for (int row = 0; row < table()->model()->rowCount(); ++row)
        out << TableCells::text(table(), row, c);
    return out;
}

void TestWidget::listFleet()
{
    // Each device on a port of its own, so a link that stays behind when its
    // row moves shows.
    const auto listed = [this](const QJsonObject &device, int httpPort) {
        m_widget->processReply(datagram(m_host, with(device, "httpport", httpPort)));
    };
    listed(device(3, "cc:03", "10.0.0.10", "lq7100a_16m", "decoder"), 8003);
    listed(device(1, "aa:01", "10.0.0.9", "lq8200awx_32m", "encoder"), 8001);
    listed(device(2, "bb:02", "192.168.0.1", "lq8200a_32m", "encoder"), 8002);
    listed(device(0, "dd:00", "bogus", "other", "encoder"), 8000);
}

// The project's version with the patch number in two digits: "V1.10.04".
static QString expectedTitle()
{
    return QStringLiteral("TALVORN Discovery V%1.%2.%3")
        .arg(DISCOVERY_VERSION_MAJOR)
        .arg(DISCOVERY_VERSION_MINOR)
        .arg(DISCOVERY_VERSION_PATCH, 2, 10, QLatin1Char('0'));
}

void TestWidget::startsEmptyWithTheSpecifiedTable()
{
    QCOMPARE(m_widget->windowTitle(), expectedTitle());
    QCOMPARE(table()->model()->columnCount(), 8);
    QCOMPARE(table()->model()->rowCount(), 0);
    QStringList labels;
    for (int c = 0; c < table()->model()->columnCount(); ++c)
        labels << table()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(labels,
             QStringList({ "ID *", "Type *", "Name", "MAC Address *", "IP Address *", "Netmask",
                           "Gateway", "Firmware" }));
    QVERIFY(header()->stretchLastSection());
    QVERIFY(!header()->isSortIndicatorShown());
    QVERIFY(!table()->isSortingEnabled());
    QCOMPARE(header()->sortIndicatorSection(), 0);
    QCOMPARE(header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(table()->gridStyle(), Qt::NoPen);
    QVERIFY(table()->verticalHeader()->isVisible() || !m_widget->isVisible());
    QCOMPARE(m_widget->findChild<QLabel *>("countLabel")->text(),
             QStringLiteral("TVX100T(TX):0       TVX100R(RX):0       TVX100P(WTX):0       "));
    QVERIFY(m_widget->devices().isEmpty());
}

void TestWidget::fontAndWindow()
{
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QCOMPARE(m_widget->size(), QSize(1280, 700));
    for (QWidget *w : m_widget->findChildren<QWidget *>()) {
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w->font().pointSize(), 9);
    }
    // Extra width goes to the free space and to the last column.
    auto *combo = m_widget->findChild<QComboBox *>("networkInterfaceComboBox");
    auto *label = m_widget->findChild<QLabel *>("countLabel");
    const int comboRight = combo->geometry().right();
    const int labelLeft = label->geometry().left();
    const int firmwareWidth = header()->sectionSize(7);
    m_widget->resize(1600, 700);
    QTRY_COMPARE(m_widget->width(), 1600);
    QTRY_VERIFY(label->geometry().left() - combo->geometry().right() > labelLeft - comboRight);
    QTRY_VERIFY(header()->sectionSize(7) > firmwareWidth);
}

namespace {
// The messages that contain fragment, caught while it lives; others go on
// to the test's own handler.
class MessageCatcher
{
public:
    explicit MessageCatcher(const QString &fragment)
    {
        s_fragment = fragment;
        s_caught = &caught;
        s_previous = qInstallMessageHandler(handle);
    }
    ~MessageCatcher() { qInstallMessageHandler(s_previous); }

    QStringList caught;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(s_fragment))
            s_caught->append(text);
        else
            s_previous(type, context, text);
    }
    static inline QString s_fragment;
    static inline QStringList *s_caught = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// How many pixels of each colour an area has.
QHash<QRgb, int> colourCounts(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    return counts;
}

// The colour an area is filled with: its commonest.
QColor ground(const QHash<QRgb, int> &counts)
{
    QRgb commonest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return QColor(commonest);
}

// The inside of the frame that the style draws around a button, box or
// header section.
QRect insideFrame(const QRect &area) { return area.adjusted(3, 3, -3, -3); }

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The contrast of a drawn text with what it is drawn on: the commonest
// colour of the area is the background, the one farthest from it the text.
double drawnContrast(const QImage &image, const QRect &area)
{
    const QHash<QRgb, int> counts = colourCounts(image, area);
    const QColor background = ground(counts);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, contrast(background, QColor(it.key())));
    return best;
}
} // namespace

// setupUi connects the on_<object>_<signal> slots by name and only warns
// about one whose signal this Qt lacks; such a slot would never run.
void TestWidget::everySlotByNameHasItsSignal()
{
    MessageCatcher warnings(QStringLiteral("connectSlotsByName"));
    {
        const Widget widget;
    }
    QVERIFY2(warnings.caught.isEmpty(), qPrintable(warnings.caught.join(QLatin1Char('\n'))));
}

// A style sheet Qt cannot parse is dropped with no more than a warning: the
// window would come up in the platform's look.
void TestWidget::shippedStyleSheetParses()
{
    MessageCatcher warnings(QStringLiteral("Could not parse"));
    Widget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    for (QWidget *w : widget.findChildren<QWidget *>())
        w->ensurePolished();
    QVERIFY(!widget.styleSheet().isEmpty());
    QVERIFY2(warnings.caught.isEmpty(), qPrintable(warnings.caught.join(QLatin1Char('\n'))));
}

void TestWidget::styledTextIsReadable_data()
{
    QTest::addColumn<QString>("objectName");
    // The part of the widget to look at: a header section or a cell, else
    // the whole widget.
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("row");

    QTest::newRow("Search") << "searchBtn" << -1 << -1;
    QTest::newRow("Save") << "saveBtn" << -1 << -1;
    QTest::newRow("Clear") << "clearBtn" << -1 << -1;
    QTest::newRow("count label") << "countLabel" << -1 << -1;
    QTest::newRow("interface box") << "networkInterfaceComboBox" << -1 << -1;
    QTest::newRow("header label") << "header" << 2 << -1;
    QTest::newRow("a cell") << "tableWidget" << 2 << 0;
}

// Every text the window draws stands out from what it is drawn on, so a
// rule that leaves a text the colour of its ground, or that fails to reach a
// widget, shows. WCAG's 3:1 (large text): the edges of a small font are
// blended with the ground, so its drawn pixels never reach the full 4.5:1
// that its colours have.
void TestWidget::styledTextIsReadable()
{
    QFETCH(QString, objectName);
    QFETCH(int, section);
    QFETCH(int, row);
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));

    QWidget *w = objectName == QLatin1String("header") ? header()->viewport()
        : objectName == QLatin1String("tableWidget")   ? table()->viewport()
                                                       : m_widget->findChild<QWidget *>(objectName);
    QVERIFY(w);
    QRect area = w->rect();
    if (row >= 0)
        area = TableCells::rect(table(), row, section);
    else if (section >= 0)
        area = QRect(header()->sectionViewportPosition(section), 0, header()->sectionSize(section),
                     header()->height());
    const QImage image = w->grab().toImage();
    const double ratio = drawnContrast(image, insideFrame(area).intersected(image.rect()));
    QVERIFY2(ratio >= 3, qPrintable(QString::number(ratio)));
}

// Sub-control rules do not show in a palette: the drawn header does. Its
// row must not melt into the rows of devices below it.
void TestWidget::headerStandsApartFromTheRows()
{
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    const QRect section(header()->sectionViewportPosition(2), 0, header()->sectionSize(2),
                        header()->height());
    const QImage rows = table()->viewport()->grab().toImage();
    const double ratio = contrast(
        ground(colourCounts(header()->viewport()->grab().toImage(), insideFrame(section))),
        ground(colourCounts(rows, rows.rect())));
    QVERIFY2(ratio >= 1.5, qPrintable(QString::number(ratio)));
}

// During a search the Search button is disabled, and must look it: its
// text fainter by a third at least.
// The style sheet hands every section of the headers a palette of its own
// making. Each paint must still find the images the last one cached, or
// every paint adds images to Qt's pixmap cache until it is full: an image
// cached before the paints, never used again, must still be there.
void TestWidget::repaintsFindTheirImagesAgain()
{
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QPixmapCache::clear();
    const int limitKiB = QPixmapCache::cacheLimit();
    // Room for the images of a few paints, far from sixty paints' worth.
    QPixmapCache::setCacheLimit(2048);
    QPixmap marker(8, 8);
    marker.fill(Qt::red);
    const QPixmapCache::Key key = QPixmapCache::insert(marker);
    for (int paint = 0; paint < 60; ++paint)
        m_widget->grab();
    QPixmap found;
    const bool kept = QPixmapCache::find(key, &found);
    QPixmapCache::setCacheLimit(limitKiB);
    QVERIFY(kept);
}

void TestWidget::disabledSearchLooksDisabled()
{
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    auto *search = m_widget->findChild<QPushButton *>("searchBtn");
    const QRect area = insideFrame(search->rect());
    const double enabled = drawnContrast(search->grab().toImage(), area);
    search->setEnabled(false);
    const double disabled = drawnContrast(search->grab().toImage(), area);
    QVERIFY2(disabled * 1.5 <= enabled,
             qPrintable(QStringLiteral("%1 disabled, %2 enabled").arg(disabled).arg(enabled)));
}

void TestWidget::focusedButtonIsRinged_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::newRow("Clear") << "clearBtn";
    QTest::newRow("Search") << "searchBtn";
    QTest::newRow("Save") << "saveBtn";
}

// Focus shows on the button without telling by colour alone: a ring at
// least 3:1 against what the unfocused button draws in its place, all
// round the button.
void TestWidget::focusedButtonIsRinged()
{
    QFETCH(QString, objectName);
    m_widget->show();
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    auto *button = m_widget->findChild<QPushButton *>(objectName);
    QVERIFY(button);
    auto *other = m_widget->findChild<QPushButton *>(
        objectName == QLatin1String("saveBtn") ? "clearBtn" : "saveBtn");
    other->setFocus(Qt::TabFocusReason);
    QVERIFY(!button->hasFocus());
    const QImage unfocused = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    const QImage focused = button->grab().toImage();
    QCOMPARE(focused.size(), unfocused.size());
    // The pixels that changed by 3:1, in the rows and columns they touch.
    int changed = 0;
    QSet<int> rows;
    QSet<int> columns;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (contrast(QColor(focused.pixel(x, y)), QColor(unfocused.pixel(x, y))) >= 3) {
                ++changed;
                rows.insert(y);
                columns.insert(x);
            }
        }
    }
    const int perimeter = 2 * (focused.width() + focused.height());
    QVERIFY2(changed >= perimeter / 2 && rows.size() >= focused.height() * 2 / 3
                 && columns.size() >= focused.width() * 2 / 3,
             qPrintable(QStringLiteral("%1 pixels changed by 3:1 in %2 rows and %3 columns of "
                                       "%4x%5")
                            .arg(changed)
                            .arg(rows.size())
                            .arg(columns.size())
                            .arg(focused.width())
                            .arg(focused.height())));
}

void TestWidget::repeatBoxStandsOut_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("unchecked") << false;
    QTest::newRow("checked") << true;
}

// The Repeat check box's square, checked or not, at least 3:1 against the
// ground it stands on, and the two states apart by more than a colour.
void TestWidget::repeatBoxStandsOut()
{
    QFETCH(bool, checked);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    auto *box = m_widget->findChild<QCheckBox *>("repeatCheck");
    QVERIFY(box);
    {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage image = box->grab().toImage();
    const QColor groundColour = ground(colourCounts(image, image.rect()));
    double best = 1;
    for (const QRgb colour : colourCounts(image, square.intersected(image.rect())).keys())
        best = qMax(best, contrast(groundColour, QColor(colour)));
    QVERIFY2(best >= 3, qPrintable(QString::number(best)));
}

void TestWidget::opensWithinTheScreen_data()
{
    // A screen's free area in logical pixels, the frame the window manager
    // adds, and the window's opening size.
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("opening");
    const QSize frame(2, 30);
    QTest::newRow("1920x1080 at 100 %") << QSize(1920, 1040) << frame << QSize(1280, 700);
    QTest::newRow("holds it exactly") << QSize(1282, 730) << frame << QSize(1280, 700);
    QTest::newRow("1366x768 at 125 %") << QSize(1093, 574) << frame << QSize(1091, 544);
    QTest::newRow("1280x720 at 100 %") << QSize(1280, 680) << frame << QSize(1278, 650);
    QTest::newRow("1024x768 at 100 %") << QSize(1024, 728) << frame << QSize(1022, 698);
    QTest::newRow("1920x1080 at 150 %") << QSize(1280, 693) << frame << QSize(1278, 663);
    QTest::newRow("no room at all") << QSize(0, 0) << frame << QSize(1, 1);
}

// The designed size where the screen holds it, else no larger than the
// screen: no part of the window starts off it.
void TestWidget::opensWithinTheScreen()
{
    QFETCH(QSize, available);
    QFETCH(QSize, frame);
    QFETCH(QSize, opening);
    QCOMPARE(ScreenFit::openingSize(m_widget->size(), available, frame), opening);
}

void TestWidget::narrowWindowKeepsEveryControl_data()
{
    // Logical widths: a 1366 screen at 125 %, a 1024 one at 100 %.
    QTest::addColumn<int>("width");
    QTest::newRow("1093") << 1093;
    QTest::newRow("1024") << 1024;
    QTest::newRow("design") << 1280;
}

// A window narrower than the design keeps every control of its top bar
// whole and in the window; the counts give way, with their whole text a
// tooltip away.
void TestWidget::narrowWindowKeepsEveryControl()
{
    QFETCH(int, width);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QVERIFY2(m_widget->minimumSizeHint().width() <= width,
             qPrintable(QString::number(m_widget->minimumSizeHint().width())));
    m_widget->resize(width, 600);
    QTRY_COMPARE(m_widget->width(), width);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QStringList whole { "networkInterfaceComboBox",
                              "repeatCheck",
                              "repeatSecondsBox",
                              "goneAfterBox",
                              "searchBtn",
                              "saveBtn",
                              "clearBtn" };
    for (const QString &name : whole) {
        auto *w = m_widget->findChild<QWidget *>(name);
        QVERIFY2(w && w->isVisible(), qPrintable(name));
        QVERIFY2(w->width() >= w->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 of %3")
                                .arg(name)
                                .arg(w->width())
                                .arg(w->minimumSizeHint().width())));
        const QRect inWindow(w->mapTo(m_widget.get(), QPoint(0, 0)), w->size());
        QVERIFY2(m_widget->rect().contains(inWindow), qPrintable(name));
    }
    // Its labels whole too: "gone after", and the check box's own text.
    for (QLabel *label : m_widget->findChild<QWidget *>("repeatBar")->findChildren<QLabel *>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    auto *counts = m_widget->findChild<CountLabel *>("countLabel");
    QVERIFY(counts);
    const QRect countsInWindow(counts->mapTo(m_widget.get(), QPoint(0, 0)), counts->size());
    QVERIFY(m_widget->rect().contains(countsInWindow));
    if (width >= 1280) {
        QVERIFY(!counts->isCut());
        return;
    }
    // Cut, it still begins with the first count, and its tooltip is whole.
    if (counts->isCut()) {
        QVERIFY2(counts->shownText().startsWith("TVX100T(TX):0"), qPrintable(counts->shownText()));
        QHelpEvent help(QEvent::ToolTip, counts->rect().center(),
                        counts->mapToGlobal(counts->rect().center()));
        QApplication::sendEvent(counts, &help);
        QTRY_COMPARE(QToolTip::text(), counts->text().trimmed());
        QToolTip::hideText();
    }
}

// What a screen reader says of each control: a name that says what it is,
// never the box's current value.
void TestWidget::everyControlHasAName()
{
    QCOMPARE(m_widget->findChild<QWidget *>("countLabel")->accessibleName(),
             QStringLiteral("Devices found: 0 transmitters TVX100T, 0 receivers TVX100R, 0 "
                            "wall-plate transmitters TVX100P."));
    listFleet();
    const QStringList named { "networkInterfaceComboBox",
                              "tableWidget",
                              "searchBtn",
                              "saveBtn",
                              "clearBtn",
                              "repeatCheck",
                              "repeatSecondsBox",
                              "goneAfterBox",
                              "filterEdit",
                              "attentionBtn",
                              "eventLogView",
                              "countLabel" };
    for (const QString &name : named) {
        auto *w = m_widget->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(name));
    }
    QCOMPARE(m_widget->findChild<QWidget *>("networkInterfaceComboBox")->accessibleName(),
             QStringLiteral("Network interface"));
    // The counts as a sentence, whatever the label's columns.
    QCOMPARE(m_widget->findChild<QWidget *>("countLabel")->accessibleName(),
             QStringLiteral("Devices found: 1 transmitter TVX100T, 1 receiver TVX100R, 1 "
                            "wall-plate transmitter TVX100P."));
}

void TestWidget::cutCellShowsItsWholeText_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("tipHolds");
    const QString lengthy = QStringLiteral(
        "Hall B, left of the stage, ceiling projector behind the lighting truss");
    QTest::newRow("long name") << lengthy << true << lengthy;
    QTest::newRow("short name") << "Lobby" << false << QString();
    QTest::newRow("long name with markup")
        << "<b>Foyer</b> " + lengthy << true << "&lt;b&gt;Foyer&lt;/b&gt; " + lengthy;
}

// A name too long for its cell is cut there, and whole in the cell's
// tooltip, as text, never as markup.
void TestWidget::cutCellShowsItsWholeText()
{
    QFETCH(QString, alias);
    QFETCH(bool, cut);
    QFETCH(QString, tipHolds);
    m_widget->processReply(datagram(
        m_host, with(device(7, "aa:07", "10.0.0.7", "lq8200a_32m", "encoder"), "alias", alias)));
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    const QRect cell = TableCells::rect(table(), 0, 2);
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, cell.center(),
                    table()->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table()->viewport(), &help);
    if (!cut) {
        QTest::qWait(50);
        QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
        return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(tipHolds), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

void TestWidget::missingStyleSheetIsReported()
{
    cleanupDiscoveryResources();
    QTest::ignoreMessage(QtDebugMsg, "open ui.qss failed");
    Widget plain;
    initDiscoveryResources();
    QVERIFY(plain.styleSheet().isEmpty());
    QCOMPARE(plain.windowTitle(), expectedTitle());
}

void TestWidget::tabVisitsOnlyTheButtons()
{
    m_widget->show();
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("clearBtn"));
    // The window itself takes focus too (an invisible stop); no other
    // widget but the three buttons ever does.
    QStringList visited;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != m_widget.get())
            visited << QApplication::focusWidget()->objectName();
    }
    visited = visited.mid(0, 6);
    QCOMPARE(
        visited,
        QStringList({ "searchBtn", "saveBtn", "clearBtn", "searchBtn", "saveBtn", "clearBtn" }));
}

void TestWidget::cellsCannotBeEditedOrSelected()
{
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    const QRect cell = TableCells::rect(table(), 1, 2);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(table()->viewport(), "x");
    QVERIFY(table()->viewport()->findChildren<QLineEdit *>().isEmpty());
    QVERIFY(table()->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(TableCells::text(table(), 1, 2), QStringLiteral("dev-1"));
}

void TestWidget::requestSeqRisesAndIsNeverReset()
{
    for (int seq = 1; seq <= 3; ++seq)
        QCOMPARE(QJsonDocument::fromJson(m_widget->buildRequest())["request"]["seq"].toInt(), seq);
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    const QJsonObject request =
        QJsonDocument::fromJson(m_widget->buildRequest())["request"].toObject();
    QCOMPARE(request["seq"].toInt(), 4);
    QCOMPARE(request["hostid"].toString(), m_widget->hostIdentifier());
}

void TestWidget::headerClicksSort_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("firstClick");
    QTest::addColumn<QStringList>("secondClick");

    QTest::newRow("ID") << 0 << 0 << QStringList { "0", "1", "2", "3" }
                        << QStringList { "3", "2", "1", "0" };
    QTest::newRow("Type") << 1 << 1
                          << QStringList { "TVX100T(TX)", "TVX100R(RX)", "TVX100P(WTX)", "" }
                          << QStringList { "", "TVX100P(WTX)", "TVX100R(RX)", "TVX100T(TX)" };
    QTest::newRow("MAC") << 3 << 3 << QStringList { "AA:01", "BB:02", "CC:03", "DD:00" }
                         << QStringList { "DD:00", "CC:03", "BB:02", "AA:01" };
    QTest::newRow("IP") << 4 << 4 << QStringList { "bogus", "10.0.0.9", "10.0.0.10", "192.168.0.1" }
                        << QStringList { "192.168.0.1", "10.0.0.10", "10.0.0.9", "bogus" };
    QTest::newRow("Name only rebuilds")
        << 2 << 0 << QStringList { "3", "1", "2", "0" } << QStringList { "3", "1", "2", "0" };
}

void TestWidget::headerClicksSort()
{
    QFETCH(int, section);
    QFETCH(int, shown);
    QFETCH(QStringList, firstClick);
    QFETCH(QStringList, secondClick);

    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QSignalSpy spy(header(), &QHeaderView::sortIndicatorChanged);
    QSignalSpy changed(table()->model(), &QAbstractItemModel::dataChanged);

    clickHeader(section);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toInt(), section);
    QCOMPARE(spy.last().at(1).value<Qt::SortOrder>(), Qt::AscendingOrder);
    QCOMPARE(column(shown), firstClick);

    clickHeader(section);
    QCOMPARE(spy.last().at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    QCOMPARE(column(shown), secondClick);

    // Row i always shows record i, every cell of it.
    for (int row = 0; row < table()->model()->rowCount(); ++row) {
        const DEVICEINFO &d = m_widget->devices().at(row);
        const QStringList cells {
            QString::number(d.id), d.typeName,   d.alias,  d.devmac, d.devaddr,
            d.devnetmask,          d.devgateway, d.version
        };
        for (int c = 0; c < cells.size(); ++c)
            QCOMPARE(TableCells::text(table(), row, c), cells.at(c));
        const QUrl link = TableCells::data(table(), row, 4, IpLinkDelegate::LinkRole).toUrl();
        if (QHostAddress(d.devaddr).isNull())
            QVERIFY(link.isEmpty());
        else
            QCOMPARE(link, QUrl(QStringLiteral("http://%1:%2").arg(d.devaddr).arg(d.httpport)));
    }

    // The view is told that every cell may show something else now; a
    // column that does not sort (the row that watches another column)
    // changes nothing.
    if (section != shown) {
        QVERIFY(changed.isEmpty());
    } else {
        QVERIFY(!changed.isEmpty());
        const QModelIndex first = changed.last().at(0).toModelIndex();
        const QModelIndex last = changed.last().at(1).toModelIndex();
        QCOMPARE(QPoint(first.column(), first.row()), QPoint(0, 0));
        QCOMPARE(QPoint(last.column(), last.row()),
                 QPoint(table()->model()->columnCount() - 1, table()->model()->rowCount() - 1));
    }
}

void TestWidget::headerClickSequence()
{
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // The indicator starts on ID descending, so the first ID click is ascending.
    clickHeader(0);
    QCOMPARE(column(0), QStringList({ "0", "1", "2", "3" }));
    clickHeader(7);
    QCOMPARE(header()->sortIndicatorSection(), 7);
    QCOMPARE(column(0), QStringList({ "0", "1", "2", "3" }));
    clickHeader(0);
    QCOMPARE(column(0), QStringList({ "0", "1", "2", "3" }));
    clickHeader(0);
    QCOMPARE(column(0), QStringList({ "3", "2", "1", "0" }));
}

void TestWidget::clearResetsIndicator()
{
    listFleet();
    m_widget->hearSortChange(4, Qt::AscendingOrder);
    header()->setSortIndicator(4, Qt::DescendingOrder);
    QSignalSpy spy(header(), &QHeaderView::sortIndicatorChanged);
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toInt(), -1);
    QCOMPARE(header()->sortIndicatorSection(), -1);
    QCOMPARE(header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(table()->model()->rowCount(), 0);
    QVERIFY(m_widget->devices().isEmpty());
    QCOMPARE(m_widget->transmitterCount() + m_widget->receiverCount() + m_widget->wallPlateCount(),
             0);

    // Already reset: nothing is emitted.
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestWidget::saveWritesTheList()
{
    listFleet();
    m_widget->hearSortChange(4, Qt::AscendingOrder);
    QTemporaryDir dir;
    const QString path = dir.filePath("deviceinfo.txt");
    QVERIFY(m_widget->saveDevices(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (const DEVICEINFO &d : m_widget->devices())
        expected += QJsonDocument::fromJson(d.deviceJson).toJson(QJsonDocument::Indented);
    const QByteArray written = file.readAll();
    QCOMPARE(written, inTextMode(expected));
    QVERIFY(written.indexOf("\"bogus\"") < written.indexOf("\"10.0.0.9\""));
    QVERIFY(!written.contains("TVX100"));
}

void TestWidget::saveFailureIsShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/dir/deviceinfo.txt");
    ModalCatcher boxes;
    QVERIFY(!m_widget->saveDevices(path));
    // The path and the system's reason.
    QCOMPARE(boxes.seen,
             QStringList { QStringLiteral("Error: Could not save the device list to %1: %2")
                               .arg(path, missingFolderReason()) });
}

void TestWidget::saveWritesCsv()
{
    listFleet();
    QTemporaryDir dir;
    const QString path = dir.filePath("devices.csv");
    QVERIFY(m_widget->saveDevices(path, Widget::Csv));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(written, CsvFormat::text(m_widget->devices()));
    QCOMPARE(written.count("\r\n"), m_widget->devices().size() + 1);
}

void TestWidget::ctrlSOffersTextThenCsv()
{
    m_widget->show();
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    QStringList filters;
    QString selected;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        selected = dialog->selectedNameFilter();
        dialog->reject();
    });
    watch.start(20);
    QTest::keyClick(m_widget.get(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!filters.isEmpty());
    QCOMPARE(filters, QStringList({ "txt File(*.txt)", "CSV File(*.csv)" }));
    QCOMPARE(selected, QStringLiteral("txt File(*.txt)"));
}

QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
