#pragma once

#include <QString>

#include <optional>

namespace corvalind {

// The shop name's own check: letters a-z and A-Z, digits, "-", "_", "@" and blanks; the German refusal otherwise.
// Every form that names the shop (the first-run wizard, the shop data page) checks by it, so a name one of them
// takes is never refused by the other.
std::optional<QString> checkShopName(const QString &name);

// The kiosk exit PIN's own check: four to eight digits, which the kiosk, the customers' registration and the
// signature pad all let the staff type; the German refusal otherwise.
std::optional<QString> checkKioskPin(const QString &pin);

// The field of the shop's tax number, as every form that asks for it (the first-run wizard, the shop data page)
// names and explains it: each invoice must show it (§ 14 UStG).
QString taxNumberLabel();
QString taxNumberDescription();
inline constexpr int kTaxNumberMaxLength = 100;

} // namespace corvalind
