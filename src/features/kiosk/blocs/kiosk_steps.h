#pragma once

#include "features/kiosk/blocs/kiosk_bloc.h"
#include "repositories/store_repository/models/store.h"

#include <QString>

#include <optional>

namespace corvalind {

// What the head of a step tells the customer: where they are and what to do.
struct KioskStepText
{
    int step = 0; // 1 to kKioskSteps
    QString title;
    QString subtitle;

    QString heading() const { return QStringLiteral("Schritt %1: %2").arg(step).arg(title); }
};

inline constexpr int kKioskSteps = 6;

// The details step's answer to "next" while the shop asks for the lock code and none was given.
inline constexpr auto kKioskCodeMissing =
    u"Passwort leer: Bitte geben Sie ein Passwort an, damit wir Ihr Gerät vollständig überprüfen können";

// The head of the step the status shows; none for the statuses that show no step (error, route). The last step
// says where the device goes: to the counter at the shop's tablet, or also by post from the web kiosk.
std::optional<KioskStepText> kioskStepText(KioskStatus status, bool isFrontend);

// The label of the serial-number field: the shop's own name for it when it gave one, else the default of its
// IMEI switch.
QString kioskSerialLabel(const Store &store);

} // namespace corvalind
