#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace corvalind {

// What an offer card shows: its lines over a two-colour gradient or over its picture.
struct OfferCardContent
{
    QString line1{};
    QString line2{};
    QString line3{};
    QColor color1{};
    QColor color2{};
    QColor textColor{Qt::black};
    bool available = true;
    bool hasPicture = false; // the offer names a picture (the gradient gives way to white)
    QByteArray picture{}; // its bytes; empty when it could not be loaded

    bool hasText() const { return !line1.isEmpty() || !line2.isEmpty() || !line3.isEmpty(); }
    bool operator==(const OfferCardContent &) const = default;
};

} // namespace corvalind
