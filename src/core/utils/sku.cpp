/*
 * Derives article numbers from the leading characters of product details and draws random numeric
 * PINs.
 */
#include "core/utils/sku.h"

#include <QRandomGenerator>
#include <QStringList>

#include <stdexcept>

namespace corvalind {

QString firstXCharacter(const QString &text, int n)
{
    if (text.size() < n)
        return text;
    return text.left(n);
}

QString generateSku(const QString &name, const QString &manufacturer, const QString &model, const QString &quality,
                    const QString &colour)
{
    const QStringList pieces = {firstXCharacter(name, 3), firstXCharacter(manufacturer, 3), model,
                                firstXCharacter(quality, 3), firstXCharacter(colour, 4)};
    QStringList kept;
    for (const QString &piece : pieces)
        if (!piece.isEmpty())
            kept.append(piece);
    // Blanks go only after the pieces are cut, so they count towards the cut length: "A 12" is cut
    // to "A 1" and ends as "A1".
    return kept.join(QLatin1Char('-')).remove(QLatin1Char(' ')).toUpper();
}

qint64 generateJobPin(int n)
{
    // 18 digits of at most 8 still fit a qint64.
    if (n < 1 || n > 18)
        throw std::invalid_argument("a PIN has 1 to 18 digits");
    qint64 pin = 0;
    // The upper bound 9 is exclusive. As no digit is zero, the result has exactly n digits:
    // drawing 3, 1, 8 gives 3, 31, 318.
    for (int i = 0; i < n; ++i)
        pin = pin * 10 + QRandomGenerator::system()->bounded(1, 9);
    return pin;
}

} // namespace corvalind
