#pragma once

#include "core/utils/offer_card_content.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>

#include <optional>

namespace corvalind {

// An advertising card of the shop, shown on the television and the signature pad while available.
struct Offer
{
    // The picture id of an offer without picture.
    static inline const QString noPicture = QStringLiteral("n");

    QString offerName{};
    QString offerImageID = noPicture;
    QString line1{};
    QString line2{};
    QString line3{};
    QColor color1{};
    QColor color2{};
    QColor textColor{};
    bool available = true;
    QString id{};

    bool hasPicture() const { return offerImageID != noPicture; }

    // What its card shows, with its picture when `pictures` (by picture id) holds it.
    OfferCardContent cardContent(const QHash<QString, QByteArray> &pictures) const
    {
        return {.line1 = line1,
                .line2 = line2,
                .line3 = line3,
                .color1 = color1,
                .color2 = color2,
                .textColor = textColor,
                .available = available,
                .hasPicture = hasPicture(),
                .picture = hasPicture() ? pictures.value(offerImageID) : QByteArray()};
    }

    struct Changes
    {
        std::optional<QString> offerImageID{};
    };
    Offer copyWith(const Changes &changes) const
    {
        Offer copy = *this;
        if (changes.offerImageID)
            copy.offerImageID = *changes.offerImageID;
        return copy;
    }

    bool operator==(const Offer &) const = default;
};

} // namespace corvalind
