// SPDX-License-Identifier: MIT
#ifndef IPLINKDELEGATE_H
#define IPLINKDELEGATE_H

#include <QStyledItemDelegate>
#include <QUrl>

class QAbstractItemView;

// Draws a cell whose item carries a URL under LinkRole as a link (bold,
// link colour, underlined, centred) and reports clicks on its text.
// The text is always drawn as plain text, never as markup.
class IpLinkDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum { LinkRole = Qt::UserRole + 1 };

    explicit IpLinkDelegate(QAbstractItemView *view);

    static QColor linkColor();
    // Opens url in the system's browser if DeviceLink::isWebPageUrl()
    // allows it: nothing a device reports can choose what is opened.
    static bool openWebPage(const QUrl &url);
    // Where the link text sits in a cell; clicks outside it are not link clicks.
    static QRect linkRect(const QStyleOptionViewItem &option, const QString &text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void linkActivated(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QUrl linkAt(const QPoint &viewportPos) const;

    QAbstractItemView *m_view;
    // Kept apart from m_view: the viewport still gets events (child removal,
    // its own destruction) after the view's QAbstractScrollArea part is gone.
    QWidget *m_viewport;
};

#endif // IPLINKDELEGATE_H
