#pragma once

#include "core/utils/offer_card_content.h"

#include <QImage>
#include <QWidget>

namespace corvalind {

// One offer drawn as a card (rounded, half transparent while deactivated) or filling a whole page. The text
// size follows the window's width shared by `columns` cards.
class OfferCard : public QWidget
{
    Q_OBJECT
public:
    enum class Frame { card, fullPage };

    OfferCard(OfferCardContent content, int columns, Frame frame = Frame::card, QWidget *parent = nullptr);

    const OfferCardContent &content() const { return m_content; }
    void setContent(const OfferCardContent &content);
    // The pixel size of line 1 and 3, and of line 2.
    std::pair<int, int> textSizes() const;
    // The fine grain laid over an offer without picture.
    static const QImage &grainTexture();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBackground(QPainter &painter, const QRectF &area) const;
    void paintLines(QPainter &painter, const QRectF &area) const;

    OfferCardContent m_content;
    int m_columns;
    Frame m_frame;
    QImage m_picture;
};

} // namespace corvalind
