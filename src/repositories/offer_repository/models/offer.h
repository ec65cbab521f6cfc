#pragma once

#include <QColor>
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
