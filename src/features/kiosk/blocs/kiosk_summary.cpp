/*
 * Turns a kiosk state into the summary cards, reads the typed release amount and finds the step a
 * tapped card leads back to. The cards are built afresh on each call, so their lines and targets
 * follow the current choices and typed texts. The target lookup searches these same cards, which
 * leaves a card's step defined in one place, where the card is built.
 */
#include "features/kiosk/blocs/kiosk_summary.h"

#include "core/utils/number_format.h"

#include <algorithm>

namespace corvalind {

namespace {

// Blank text counts as missing, but text with content comes back untrimmed: "  " gives "-", while
// " A " stays " A ".
QString orDash(const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("-") : text; }

KioskSummaryCard deviceCard(const KioskState &state)
{
    // The three lines share one target, so a customer who only wants another model is also taken
    // back to the group choice.
    return {QStringLiteral("device"),
            QStringLiteral("Ihr Gerät:"),
            {QStringLiteral("Gruppe: ") + orDash(state.group.value_or(QString())),
             QStringLiteral("Marke: ") + orDash(state.manufacturer.value_or(QString())),
             QStringLiteral("Modell: ") + orDash(state.device ? state.device->modell : QString())},
            KioskStatus::selectGroup};
}

KioskSummaryCard orderCard(const KioskState &state)
{
    const KioskTexts &typed = *state.texts;
    QStringList faults;
    for (const Error &fault : state.selectedErrors)
        faults << fault.name;
    // Only the faults and the code fall back to "-". Empty notes, accessories or reference leave
    // their label standing alone.
    return {
        QStringLiteral("order"),
        QStringLiteral("Ihr Auftrag:"),
        {QStringLiteral("Fehler: ") + orDash(faults.join(QStringLiteral(", "))),
         QStringLiteral("Fehlerergänzung: ") + typed.errorNotes,
         QStringLiteral("Freigabe bis: ") + kioskReleaseLimit(typed.repairCost),
         // The customer signs on a screen others may see: the code is named as given, never shown.
         QStringLiteral("Passwort: ") + (state.password.isEmpty() ? QStringLiteral("-") : QStringLiteral("angegeben")),
         QStringLiteral("Zubehör: ") + typed.additions, QStringLiteral("Referenz: ") + typed.reference,
         QStringLiteral("Bemerkungen: ") + typed.notes},
        KioskStatus::selectErrors};
}

KioskSummaryCard contactCard(const KioskState &state)
{
    const KioskTexts &typed = *state.texts;
    // The salutation carries its own leading space, so without one the line still has a single
    // space after "Name:".
    const QString salutation = typed.anrede.trimmed().isEmpty() ? QString() : u' ' + typed.anrede.trimmed();
    std::optional<KioskStatus> target;
    if (!state.isBusiness())
        target = KioskStatus::enterCustomerData;
    return {QStringLiteral("contact"),
            QStringLiteral("Ihre Daten:"),
            {QStringLiteral("Name:") + salutation + u' ' + typed.firstName + u' ' + typed.lastName,
             QStringLiteral("Adresse: ") + typed.street + QStringLiteral(" - ") + typed.plz + u' ' + typed.city,
             QStringLiteral("E-Mail: ") + typed.email, QStringLiteral("Telefon: ") + typed.telephone},
            target};
}

} // namespace

QList<KioskSummaryCard> kioskSummaryCards(const KioskState &state)
{
    return {deviceCard(state), orderCard(state), contactCard(state)};
}

std::optional<double> kioskReleaseAmount(const QString &typed)
{
    const std::optional<double> amount = readOptionalDecimal(typed);
    // Zero and negative numbers become "no amount" here, so callers test only whether a value is
    // present and never its sign.
    if (!amount || *amount <= 0)
        return std::nullopt;
    return amount;
}

QString kioskReleaseLimit(const QString &typed)
{
    const std::optional<double> amount = kioskReleaseAmount(typed);
    return amount ? formatEuro(*amount) : QStringLiteral("noch kein Preis bekannt");
}

std::optional<KioskStatus> kioskSummaryTarget(const QString &cardName, const KioskState &state)
{
    // The list needs a name of its own because the iterator found next points into it.
    const QList<KioskSummaryCard> cards = kioskSummaryCards(state);
    const auto card = std::find_if(cards.begin(), cards.end(),
                                   [&](const KioskSummaryCard &candidate) { return candidate.name == cardName; });
    // The target is itself optional: an unknown name and a business customer's contact card both
    // give none, and the caller can't tell them apart.
    return card == cards.end() ? std::nullopt : card->target;
}

} // namespace corvalind
