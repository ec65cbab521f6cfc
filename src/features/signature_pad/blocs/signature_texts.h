#pragma once

#include "repositories/signature_repository/models/job_to_sign.h"
#include "repositories/store_repository/models/store_notice.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// What the pad reads of the shop: the exit PIN and what the declaration shows.
struct SignaturePadSettings
{
    QString exitPin{};
    QList<StoreNotice> notices{};
    bool showImei = true;
    bool enableNoCode = true;
    QString shopName{}; // shown while nothing waits to be signed
};

// The repair-cost limit as an amount: trimmed and lower-cased, without "€", "euro" or "eur", read with a
// decimal comma or point ("150 Euro", "89,90", "1.234,50"); none when it is no number.
std::optional<double> releaseAmount(const QString &repairCost);

// The declaration the customer signs, one paragraph a line: the heading line, the items, "Hinweise:" and the
// shop's notices that apply. The signature view draws the heading and the notices' title apart.
struct SignatureDeclaration
{
    QString heading; // "Sie  (Name) unterschreiben für:"
    QStringList items;
    QStringList notices;
};
SignatureDeclaration signatureDeclaration(const JobToSign &request, const SignaturePadSettings &settings);

} // namespace corvalind
