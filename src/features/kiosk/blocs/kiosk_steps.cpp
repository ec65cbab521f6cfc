/*
 * Maps a kiosk status to the numbered title and instruction above the page, and picks the label of
 * the serial-number field. The four device choices share step 1 and differ only in the noun of the
 * subtitle, so nine statuses appear to the customer as six steps. The functions keep no state
 * between calls.
 */
#include "features/kiosk/blocs/kiosk_steps.h"

namespace corvalind {

namespace {

KioskStepText deviceStep(const QString &what)
{
    // The noun comes with its article: "die Marke" gives "Wählen Sie die Marke des Geräts aus,
    // ...".
    return {1, QStringLiteral("Gerät auswählen"),
            QStringLiteral("Wählen Sie %1 des Geräts aus, das Sie zur Reparatur abgeben möchten").arg(what)};
}

} // namespace

std::optional<KioskStepText> kioskStepText(KioskStatus status, bool isFrontend)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a status is added. A step number above 6 would also need kKioskSteps raised.
    switch (status) {
    case KioskStatus::selectGroup:
        return deviceStep(QStringLiteral("die Gruppe"));
    case KioskStatus::selectManufacturer:
        return deviceStep(QStringLiteral("die Marke"));
    case KioskStatus::selectTag:
        return deviceStep(QStringLiteral("die Untergruppe"));
    case KioskStatus::selectModell:
        return deviceStep(QStringLiteral("das Modell"));
    case KioskStatus::selectErrors:
        return KioskStepText{
            2, QStringLiteral("Fehler auswählen"),
            QStringLiteral("Wählen Sie den Fehler des Geräts aus, das Sie zur Reparatur abgeben möchten")};
    case KioskStatus::enterDetails:
        return KioskStepText{3, QStringLiteral("Auftrag beschreiben"),
                             QStringLiteral("Geben Sie weitere, für den Auftrag relevante, Daten ein")};
    case KioskStatus::enterCustomerData:
        return KioskStepText{
            4, QStringLiteral("Ihre Daten"),
            QStringLiteral("Geben Sie hier Ihre persönlichen Daten ein, damit wir den Auftrag zuordnen können")};
    case KioskStatus::summary:
        return KioskStepText{5, QStringLiteral("Zusammenfassung"),
                             QStringLiteral("Überprüfen Sie noch einmal alle Ihre Angaben")};
    case KioskStatus::submitted:
        return KioskStepText{6, QStringLiteral("Gerät abgeben"),
                             isFrontend
                                 ? QStringLiteral("Geben Sie das Gerät vor Ort ab oder schicken Sie es uns per Post zu")
                                 : QStringLiteral("Geben Sie das Gerät bei einem Mitarbeiter ab")};
    case KioskStatus::error:
    case KioskStatus::route:
        return std::nullopt;
    }
    // Reached only with a value outside the enumerators, such as one made by a cast.
    return std::nullopt;
}

QString kioskSerialLabel(const Store &store)
{
    // The IMEI switch changes only the default handed over; the first argument stays the same.
    return store.getCustomName(QStringLiteral("Seriennummer"),
                               store.showIMEI ? QStringLiteral("IMEI / Seriennummer") : QStringLiteral("Seriennummer"));
}

} // namespace corvalind
