/*
 * Holds the input checks for shop name and kiosk PIN and the texts of the tax number field; a
 * check returns none for accepted input.
 */
#include "repositories/store_repository/models/store_rules.h"

#include <QRegularExpression>

namespace corvalind {

std::optional<QString> checkShopName(const QString &name)
{
    // The star lets an empty name pass, so a form that requires a name has to check that itself.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_@\\- ]*$"));
    if (allowed.match(name).hasMatch())
        return std::nullopt;
    return QStringLiteral("Der Name enthält ungültige Zeichen. Gültige Zeichen sind: a-z A-Z 0-9 - _ @ und "
                          "Leerzeichen");
}

std::optional<QString> checkKioskPin(const QString &pin)
{
    // The PIN is text, so leading zeros count: "0123" passes, "123" does not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{4,8}$"));
    if (digits.match(pin).hasMatch())
        return std::nullopt;
    return QStringLiteral("Der Pin besteht aus 4 bis 8 Ziffern");
}

QString taxNumberLabel() { return QStringLiteral("Steuernummer oder USt-IdNr."); }

QString taxNumberDescription()
{
    return QStringLiteral("Steht auf jeder Rechnung, wie das Umsatzsteuergesetz es verlangt (§ 14 UStG).");
}

} // namespace corvalind
