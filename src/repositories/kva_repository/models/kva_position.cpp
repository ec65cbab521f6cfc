#include "repositories/kva_repository/models/kva_position.h"

#include <QList>

#include <cmath>

namespace corvalind {

std::optional<double> parseKvaPrice(const QString &text)
{
    QString normalized = text;
    normalized.replace(u',', u'.');
    bool ok = false;
    const double value = normalized.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

KvaPosition KvaPosition::copyWith(const Changes &changes) const
{
    KvaPosition copy = *this;
    copy.s = changes.selected.value_or(s);
    return copy;
}

KvaPosition KvaPosition::fromEditorTexts(const QString &description, const QString &price, const QString &secondPrice)
{
    return {description, parseKvaPrice(price).value_or(0.0), parseKvaPrice(secondPrice), false};
}

QString KvaPosition::editorText(double price)
{
    return QString::number(price, 'f', 2).replace(u'.', u',');
}

} // namespace corvalind
