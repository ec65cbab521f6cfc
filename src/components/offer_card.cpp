/*
 * Draws an offer in layers with one painter: a gradient, then grain or the picture, then up to
 * three centred lines of text. setContent stores the content with its picture already decoded, so
 * painting never decodes. paintEvent sets clip and opacity before it passes the painter to
 * paintBackground and then paintLines, so any painter state the first leaves changed reaches the
 * second. Text sizes are worked out anew at each paint from the window's width.
 */
#include "components/offer_card.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>

namespace corvalind {

namespace {
constexpr double kRadius = 8.0;
constexpr double kBaseFontSize = 14.0;
constexpr int kLineGap = 5;
} // namespace

// textSizes divides by the column count, so zero or a negative count is raised to 1.
OfferCard::OfferCard(OfferCardContent content, int columns, Frame frame, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
    , m_frame(frame)
{
    setContent(content);
}

void OfferCard::setContent(const OfferCardContent &content)
{
    m_content = content;
    // Empty bytes and bytes Qt can't decode both end as a null image, and paintBackground then
    // lays the grain instead.
    m_picture = content.picture.isEmpty() ? QImage() : QImage::fromData(content.picture);
    setAccessibleName(QStringList{content.line1, content.line2, content.line3}.join(QLatin1Char(' ')).trimmed());
    update();
}

const QImage &OfferCard::grainTexture()
{
    // Built on the first call and shared by all cards; the fixed seed gives the same grain on
    // every run.
    static const QImage grain = [] {
        QImage image(128, 128, QImage::Format_Grayscale8);
        QRandomGenerator generator(20240611);
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                line[x] = uchar(generator.bounded(256));
        }
        return image;
    }();
    return grain;
}

std::pair<int, int> OfferCard::textSizes() const
{
    // A window 1600 wide with 4 columns gives 1600 / 4 / 16 = 25, hence 14 * 25 * 0.04 = 14 and 14
    // * 25 * 0.1 = 35 pixels. The floor of 1 is needed because a font's pixel size must be above
    // zero.
    const double scale = window()->width() / double(m_columns) / 16.0;
    return {std::max(1, int(kBaseFontSize * scale * 0.04)), std::max(1, int(kBaseFontSize * scale * 0.1))};
}

void OfferCard::paintBackground(QPainter &painter, const QRectF &area) const
{
    QLinearGradient gradient(area.bottomLeft(), area.topRight());
    gradient.setColorAt(0, m_content.hasPicture ? QColor(Qt::white) : m_content.color1);
    gradient.setColorAt(1, m_content.hasPicture ? QColor(Qt::white) : m_content.color2);
    painter.fillRect(area, gradient);
    if (m_picture.isNull()) {
        painter.setOpacity(painter.opacity() * 0.1);
        painter.drawTiledPixmap(area, QPixmap::fromImage(grainTexture()));
        // Undoes the factor 0.1 so that the text keeps the card's own opacity: 0.5 goes to 0.05
        // and back to 0.5.
        painter.setOpacity(painter.opacity() * 10.0);
        return;
    }
    // The picture covers the area, cut to it; text on it needs it darker.
    const QSizeF scaled = QSizeF(m_picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    // Centres the enlarged picture: 200 x 100 in a 100 x 100 area starts at x = -50 and loses 50
    // on each side.
    const QRectF target(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.drawImage(target, m_picture);
    if (m_content.hasText())
        painter.fillRect(area, QColor(0, 0, 0, 77));
}

void OfferCard::paintLines(QPainter &painter, const QRectF &area) const
{
    const auto [small, large] = textSizes();
    struct Line
    {
        QString text;
        int pixels;
        bool bold;
        double margin;
    };
    QList<Line> lines;
    if (!m_content.line1.isEmpty())
        lines << Line{m_content.line1, small, false, 0};
    if (!m_content.line2.isEmpty())
        lines << Line{m_content.line2, large, true, 8};
    if (!m_content.line3.isEmpty())
        lines << Line{m_content.line3, small, false, 0};
    QList<QRectF> boxes;
    double total = 0;
    for (const Line &line : lines) {
        QFont font = painter.font();
        font.setPixelSize(line.pixels);
        font.setBold(line.bold);
        const QFontMetricsF metrics(font);
        // The margin counts on both sides, and the height allows two lines of text at most.
        const QRectF width(0, 0, area.width() - 2 * line.margin, 2 * metrics.lineSpacing());
        const QRectF needed = metrics.boundingRect(width, Qt::AlignCenter | Qt::TextWordWrap, line.text);
        boxes << QRectF(0, 0, width.width(), std::min(needed.height(), width.height()));
        total += boxes.last().height();
    }
    // Gaps lie between lines only: three lines add 10, and the lower bound keeps an offer without
    // text from adding -5.
    total += kLineGap * std::max<qsizetype>(0, lines.size() - 1);
    // Boxes of 17, 40 and 17 with two gaps make 84, so the first starts 42 above the centre.
    double y = area.center().y() - total / 2;
    painter.setPen(m_content.textColor);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QFont font = painter.font();
        font.setPixelSize(lines[i].pixels);
        font.setBold(lines[i].bold);
        painter.setFont(font);
        const QRectF box(area.left() + lines[i].margin, y, boxes[i].width(), boxes[i].height());
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, lines[i].text);
        y += boxes[i].height() + kLineGap;
    }
}

void OfferCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // A full page keeps square corners and full opacity even when the offer is not available.
    if (m_frame == Frame::card) {
        QPainterPath rounded;
        rounded.addRoundedRect(area, kRadius, kRadius);
        painter.setClipPath(rounded);
        painter.setOpacity(m_content.available ? 1.0 : 0.5);
    }
    paintBackground(painter, area);
    paintLines(painter, area);
}

} // namespace corvalind
