// SPDX-License-Identifier: MIT
#include "countlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

// Draws a one-line label that shortens its text with an ellipsis when the contents rectangle is
// too narrow. isCut() decides by measuring the trimmed text, and painting, shownText() and the
// tooltip each ask it afresh, so they agree after a resize or a new text. A text that fits is left
// to QLabel.
CountLabel::CountLabel(QWidget *parent)
    : QLabel(parent)
{ }

QString CountLabel::sentence(int tx, int rx, int wtx)
{
    // Just the number 1 takes the singular: sentence(3, 1, 0) ends with "0 wall-plate transmitters
    // TVX100P."
    const QString transmitters = tx == 1 ? tr("1 transmitter TVX100T")
                                         : tr("%1 transmitters TVX100T").arg(tx);
    const QString receivers = rx == 1 ? tr("1 receiver TVX100R")
                                      : tr("%1 receivers TVX100R").arg(rx);
    const QString wallPlates = wtx == 1 ? tr("1 wall-plate transmitter TVX100P")
                                        : tr("%1 wall-plate transmitters TVX100P").arg(wtx);
    return tr("Devices found: %1, %2, %3.").arg(transmitters, receivers, wallPlates);
}

bool CountLabel::isCut() const
{
    return fontMetrics().horizontalAdvance(text().trimmed()) > contentsRect().width();
}

QString CountLabel::shownText() const
{
    return isCut()
        ? fontMetrics().elidedText(text().trimmed(), Qt::ElideRight, contentsRect().width())
        : text();
}

QSize CountLabel::minimumSizeHint() const
{
    // Room for the first count at least: the rest may go into the ellipsis.
    const QSize whole = QLabel::minimumSizeHint();
    const int first = fontMetrics().horizontalAdvance(QStringLiteral("TVX100T(TX):00000\u2026"));
    // The smaller width wins, so a short text asks for no more than QLabel would.
    return QSize(qMin(whole.width(), first), whole.height());
}

void CountLabel::paintEvent(QPaintEvent *event)
{
    if (!isCut()) {
        QLabel::paintEvent(event);
        return;
    }
    // Draws the frame without QLabel's text, which would otherwise lie uncut under the shortened
    // one.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

bool CountLabel::event(QEvent *event)
{
    // A tooltip set on the label takes precedence and goes to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (isCut())
            QToolTip::showText(help->globalPos(), text().trimmed(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
