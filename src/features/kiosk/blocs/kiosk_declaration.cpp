/*
 * Builds the text a customer signs from one kiosk state and the shop's notices. The typed texts
 * are read through the pointer that copies of the state share, so the result holds what the fields
 * contain at the moment of the call and has to be built again after an edit. The price line uses
 * the summary's own parsing and formatting, which keeps the signed limit equal to the one on the
 * order card.
 */
#include "features/kiosk/blocs/kiosk_declaration.h"

#include "core/utils/text_utils.h"
#include "features/kiosk/blocs/kiosk_summary.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QString declarationQuoted(const QString &text) { return u"\""_s + text + u"\""_s; }

// At the shop's tablet the device is handed over on the spot; the web kiosk's customer brings or sends it later.
QString handOver(const KioskState &state)
{
    QStringList names;
    for (const Error &fault : state.selectedErrors)
        names << fault.name.trimmed();
    const QString model = state.device ? state.device->modell : QString();
    // Two faults or more take the plural. One takes the singular, and so does an empty selection,
    // which leaves an empty pair of quotes.
    return u"- Übergabe des Gerätes ("_s + model + u") zur Reparatur "_s +
        (names.size() >= 2 ? u"der Fehler"_s : u"des Fehlers"_s) + u' ' + declarationQuoted(names.join(u", "_s));
}

} // namespace

KioskDeclaration kioskDeclaration(const KioskState &state, const QList<StoreNotice> &storeNotices)
{
    const KioskTexts &texts = *state.texts;
    KioskDeclaration declaration;
    declaration.heading = u"Sie ("_s + texts.firstName + u' ' + texts.lastName + u") unterschreiben für:"_s;
    if (!state.isFrontend)
        declaration.items << handOver(state);
    if (!texts.additions.isEmpty())
        declaration.items << u"- Für den Zeitraum der Reparatur in der Werkstatt verbleibendes Zubehör: "_s +
                declarationQuoted(texts.additions);
    // This line is added either way: the limit is formatted only when an amount above 0 was read,
    // otherwise the customer signs that no price is known.
    declaration.items << (kioskReleaseAmount(texts.repairCost)
                              ? u"- Freigabe der Reparatur bis zu einem Preis von "_s +
                                  kioskReleaseLimit(texts.repairCost)
                              : u"- Freigabe der Reparatur: Ein Preis ist noch nicht bekannt"_s);
    declaration.items << u"- Verarbeitung Ihrer persönlichen Daten nach der DSGVO"_s;
    // With no device chosen the notices are matched against no id at all, not against an empty
    // one.
    const std::optional<QString> deviceId = state.device ? std::optional(state.device->id) : std::nullopt;
    for (const StoreNotice &notice : processNotices(storeNotices, deviceId, state.selectedErrors))
        declaration.notices << notice.message;
    return declaration;
}

} // namespace corvalind
