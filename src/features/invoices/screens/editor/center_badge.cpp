/*
 * setInvoice reduces an invoice to a text of one or two lines and asks for a repaint; paintEvent
 * splits that text at the line break, measures it and draws it on a tilted band around the
 * widget's centre.
 */
#include "features/invoices/screens/editor/center_badge.h"

#include "core/utils/number_format.h"

#include <QPainter>

namespace corvalind {

using namespace Qt::StringLiterals;

CenterBadge::CenterBadge(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CenterBadge::setInvoice(const Invoice &invoice)
{
    m_text = u"Storniert"_s;
    // The date is read only once storno is known to be set; otherwise the text stays a single
    // line.
    if (invoice.storno && invoice.isLocal())
        m_text += u"\n"_s + formatDate(*invoice.storno);
    update();
}

void CenterBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 2);
    title.setBold(true);
    const QStringList lines = m_text.split(u'\n');
    const QFontMetrics big(title);
    const QFontMetrics small(font());
    int width = big.horizontalAdvance(lines.value(0));
    int height = big.height();
    if (lines.size() > 1) {
        width = std::max(width, small.horizontalAdvance(lines[1]));
        height += small.height();
    }
    // Laid out around the origin, which the next two calls move to the centre and turn: a text 200
    // wide and 40 high gives x from -160 to 160 and y from -28 to 28.
    const QRectF band(-width / 2.0 - 60, -height / 2.0 - 8, width + 120, height + 16);
    painter.translate(rect().center());
    painter.rotate(-15);
    painter.fillRect(band, QColor::fromRgba(0xA2FF0000));
    painter.setPen(Qt::white);
    painter.setFont(title);
    painter.drawText(QRectF(band.left(), band.top() + 8, band.width(), big.height()), Qt::AlignCenter, lines.value(0));
    if (lines.size() > 1) {
        painter.setFont(font());
        painter.drawText(QRectF(band.left(), band.top() + 8 + big.height(), band.width(), small.height()),
                         Qt::AlignCenter, lines[1]);
    }
}

} // namespace corvalind
