// SPDX-License-Identifier: MIT
#include "widget.h"
#include "ui_widget.h"

#include "core/list/devicecolumns.h"
#include "core/list/devicelink.h"
#include "core/discoverylog.h"
#include "core/discoveryversion.h"
#include "accessiblelabel.h"
#include "cutcelltips.h"
#include "devicefilterproxy.h"
#include "deviceproblems.h"
#include "devicetablemodel.h"
#include "iplinkdelegate.h"
#include "noticebox.h"

#include <QFile>
#include <QHeaderView>

Widget::Widget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Widget)
    , search(new SearchGroup({ InterfaceSelection::Entry() }, ReceiverLimits(), this))
    , deviceList(search->list())
    , notices(new NoticeBox(this))
    , problems(new DeviceProblems(*search, interfaceMap))
{
    ui->setupUi(this);
    setWindowTitle(tr("TALVORN Discovery V%1").arg(QStringLiteral(DISCOVERY_VERSION_SHOWN)));

    // A model that reads the list: no item per cell, nothing stored twice.
    QTableView *table = ui->tableWidget;
    tableModel = new DeviceTableModel(deviceList, this);
    // The view shows what the filter lets through, in the list's order.
    shownRows = new DeviceFilterProxy(tableModel, this);
    table->setModel(shownRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        if (DeviceColumns::at(column).width > 0)
            table->setColumnWidth(column, DeviceColumns::at(column).width);
    }

    // The IP column is drawn and clicked as a link by a delegate: one widget
    // per row would make every insert walk all rows.
    auto *ipLinkDelegate = new IpLinkDelegate(table);
    table->setItemDelegateForColumn(DeviceColumns::Ip, ipLinkDelegate);
    connect(ipLinkDelegate, &IpLinkDelegate::linkActivated, this, &IpLinkDelegate::openWebPage);
    // What a row's cells show beyond its record and comparison: read when painted.
    tableModel->setWarnings(problems.get());
    tableModel->setSearch(search);
    tableModel->setToolTips(&problems->toolTips());
    new CutCellTips(table);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &Widget::tableMenuRequestedSlot);
    // A disabled button ignores its shortcut too: F5 does nothing mid-search.
    ui->searchBtn->setShortcut(QKeySequence(Qt::Key_F5));
    ui->saveBtn->setShortcut(QKeySequence::Save);

    // Inserting the columns pushes the indicator past the last section; the
    // header starts on ID, descending, so that a first ID click sorts ascending.
    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &Widget::hearSortChange);
    setUpSurvey();
    setUpRepeat();

    connect(search, &SearchGroup::deviceListed, this, &Widget::deviceListedSlot);
    // A new cycle empties the list after it took in what the last one left
    // queued: the rows go with it, as Clear takes them.
    connect(search, &SearchGroup::listAboutToBeCleared, this, [this] {
        if (tableModel->listedRows() == 0)
            return;
        tableModel->clear();
        listCleared();
    });
    connect(search, &SearchGroup::listFull, this,
            [this] { notices->showNotice(search->listFullNotice()); });
    connect(search, &SearchGroup::cycleEnded, this, &Widget::enableTimerOutSlot);

    // The window is the hub the receivers' datagrams pass through.
    search->routeDatagramsTo(this,
                             [this](const QByteArray &datagram, const QString &sender, int card) {
                                 parseSockDataSlot(datagram, sender, card);
                             });

    connect(ui->searchBtn, &QPushButton::clicked, this, &Widget::on_searchBtn_clicked);
    connect(ui->clearBtn, &QPushButton::clicked, this, &Widget::on_clearBtn_clicked);
    connect(ui->saveBtn, &QPushButton::clicked, this, &Widget::on_saveBtn_clicked);
    QComboBox *box = ui->networkInterfaceComboBox;
    AccessibleLabel::labelFor(box);
    connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, box](int index) {
        on_networkInterfaceComboBox_currentIndexChanged(box->itemText(index));
    });
    fillInterfaceList();
    selectRememberedInterface();
    on_networkInterfaceComboBox_currentIndexChanged(ui->networkInterfaceComboBox->currentText());

    updateCountLabel();
    loadStyleSheet();
}

Widget::~Widget()
{
    // Joins the receiver thread: nothing may reach the table while it goes,
    // nor the table what is read for it.
    tableModel->setWarnings(nullptr);
    tableModel->setSearch(nullptr);
    tableModel->setToolTips(nullptr);
    delete search;
    delete ui;
}

void Widget::loadStyleSheet()
{
    QFile file(QStringLiteral(":/ui.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcWindow, "open ui.qss failed");
        return;
    }
    QByteArray text = file.readAll();
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    setStyleSheet(QString::fromUtf8(text));
}

QString Widget::noticeText() const { return notices->text(); }
