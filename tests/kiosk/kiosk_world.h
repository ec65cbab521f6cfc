#pragma once

#include "core/utils/json.h"
#include "web/repairer_world.h"

#include <QString>

namespace corvalind::testing {

// Two shops on the local server, shop A with its kiosk switched on and a small catalogue: one device with a
// price list and two faults, a business customer and a returning customer with an earlier job.
struct KioskWorld : RepairerWorld
{
    static constexpr const char *kBusinessCode = "Firma-2026!";
    static constexpr const char *kSerial = "SN-4711-ABC";
    static constexpr const char *kAppleLogo = "https://logos.example/apple.png";

    KioskWorld();

    Json device;
    Json displayFault;
    Json batteryFault;
    Json businessCustomer;
    Json regularCustomer;

    // One execution of the back-office function; `credential` is the web program's key by default, "" sends it
    // as a guest, `session` as a signed-in user.
    Json backOffice(const Json &body, const QString &credential, const QString &session = {});
    Json backOffice(const Json &body) { return backOffice(body, key); }

    void setKiosk(const TestShop &shop, bool on);
    // Writes keys of the shop's store document as its owner.
    void patchStore(const TestShop &shop, const Json &keys);
    Json store(const TestShop &shop);
    Json create(const TestShop &shop, const char *collection, const Json &data);
    // A second device of shop A with the first one's group, manufacturer and model name, and its own display price.
    Json twinDevice(double displayPrice);
    qint64 count(const TestShop &shop, const char *collection);

    // An intake body as the kiosk sends it, with a retry secret of its own, signed with a small stroke unless
    // `signature` is given.
    Json intake(const TestShop &shop, const Json &job, const Json &customer, bool customerExists = false,
                const QByteArray &signature = strokePng()) const;
    // The stored job an intake answered, as the shop's owner reads it: found by its number, since the web kiosk
    // is told no more than its confirmation shows.
    Json storedJob(const TestShop &shop, const Json &answer);
    Json storedJob(const TestShop &shop, const QString &number, const QDateTime &createdAt);
    // A PNG with one dark stroke, as a signature field exports it.
    static QByteArray strokePng();
    // The file's bytes in the signature bucket, as the shop's owner downloads them.
    QByteArray signatureFile(const TestShop &shop, const QString &fileId);
};

} // namespace corvalind::testing
