#pragma once

#include "features/kiosk/blocs/kiosk_bloc.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// One card of the intake's summary: what the customer told about the device, the job or themselves, and the
// step a tap on it goes back to for a change.
struct KioskSummaryCard
{
    QString name; // "device", "order", "contact": names the card for the pages and their tests
    QString heading;
    QStringList lines;
    // None for a business customer's data, which came from the shop's record and is not typed at the kiosk.
    std::optional<KioskStatus> target;
};

// The three cards of the summary, as the tablet and the web kiosk show them; a missing choice reads "-".
QList<KioskSummaryCard> kioskSummaryCards(const KioskState &state);

// The release amount as typed; none when no price is known (nothing typed, no number, or 0).
std::optional<double> kioskReleaseAmount(const QString &typed);
// What the customer releases the repair up to, in words when no price is known: "30,50 €".
QString kioskReleaseLimit(const QString &typed);

// A step a summary card names, by the name the web pages post; none for any other text.
std::optional<KioskStatus> kioskSummaryTarget(const QString &cardName, const KioskState &state);

} // namespace corvalind
