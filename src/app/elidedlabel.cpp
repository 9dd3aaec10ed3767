// SPDX-License-Identifier: MIT
#include "elidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// Draws one-line labels whose text may carry shorter variants, split by this character. The part
// before the first separator is the whole text, which sets the preferred width and decides
// isCut(). Once it no longer fits, shownText() hands the full string to the font metrics to choose
// from. The cut is not stored, so painting and tooltip measure it again.
const QChar variantSeparator(0x9c);

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{ }

void ElidedLabel::setLeastShown(const QString &text)
{
    m_leastShown = text;
    // The minimum width depends on this text, so the layout has to ask for it again.
    updateGeometry();
}

QString ElidedLabel::wholeText() const { return text().section(variantSeparator, 0, 0); }

bool ElidedLabel::isCut() const
{
    return fontMetrics().horizontalAdvance(wholeText().trimmed()) > contentsRect().width();
}

QString ElidedLabel::shownText() const
{
    if (!isCut())
        return wholeText();
    QString variants = text();
    // Three spaces become one, which leaves more room for the words before anything is cut.
    variants.replace(QStringLiteral("   "), QStringLiteral(" "));
    return fontMetrics().elidedText(variants.trimmed(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return QSize(fontMetrics().horizontalAdvance(wholeText()) + 2 * margin() + 2 * frameWidth(),
                 whole.height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const int least = m_leastShown.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_leastShown);
    // With a least text 120 pixels wide, a 300-pixel label may shrink to 120 and an 80-pixel one
    // stays at 80.
    return QSize(qMin(sizeHint().width(), least), QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    // A text with variants is drawn below even when it fits, so that shownText() alone decides
    // what appears.
    if (!isCut() && !text().contains(variantSeparator)) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (isCut())
            QToolTip::showText(help->globalPos(), wholeText().trimmed(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

CountLabel::CountLabel(QWidget *parent)
    : ElidedLabel(parent)
{
    // Room for the first count at least: the rest may go into the ellipsis.
    setLeastShown(QStringLiteral("TVX100T(TX):00000\u2026"));
}

QString CountLabel::sentence(int tx, int rx, int wtx)
{
    // The count replaces %n and lets a translation choose the plural form.
    const QString transmitters = tr("%n transmitters TVX100T", nullptr, tx);
    const QString receivers = tr("%n receivers TVX100R", nullptr, rx);
    const QString wallPlates = tr("%n wall-plate transmitters TVX100P", nullptr, wtx);
    return tr("Devices found: %1, %2, %3.").arg(transmitters, receivers, wallPlates);
}
