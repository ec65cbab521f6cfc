/*
 * Builds on the catalogue fixture to give each stock test a running local shop, two repositories
 * on its scope and helpers that store data through those repositories. The base class comes up
 * first because the repositories need its scope, and goes down last, after they are released. The
 * helpers await their result, so stored data is there when they return.
 */
#pragma once

#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "server/server_app.h"
#include "support/catalogue_fixture.h"
#include "support/screen_probes.h"

#include <QStringList>

#include <memory>

namespace corvalind::testing {

// A shop with its product and device repositories on the local server, 19 % and 7 % tax rates, and the
// cache and Downloads folder of the test's own.
class InventoryTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        cache().clearForTests();
        m_parts = std::make_shared<AppwritePartRepository>(scope());
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        // The rates go in without ids; reading them back below gives tests the stored records.
        const QList<Tax> rates{{.tax = 19.0, .id = {}}, {.tax = 7.0, .id = {}}};
        await(m_parts->updateTaxRates({}, rates, {}));
        m_taxes = await(m_parts->listTaxRates()).second;
    }
    void TearDown() override
    {
        m_parts.reset();
        m_devices.reset();
        cache().clearForTests();
        CatalogueTest::TearDown();
    }

    // Nothing is stored here: the value reaches the server through delivered() or an entry of the
    // test. Tests leave the number empty to have one made on entry.
    static Part product(const QString &number, const QString &name, qint64 warnAt = 1)
    {
        Part part;
        part.partNumber = number;
        part.name = name;
        part.warnAt = warnAt;
        part.priceNettoB2B = 10.5;
        part.priceBruttoB2C = 19.99;
        return part;
    }

    // The product delivered `count` times (0: stored without stock); the stored product and its pieces.
    DeliveryResult delivered(const Part &part, qint64 count, const QString &note = QStringLiteral("LS-1"))
    {
        Delivery delivery{
            .parts = {part}, .counts = {count}, .supplier = QStringLiteral("Teilehandel"), .deliveryNoteNumber = note};
        return await(m_parts->createDelivery(delivery));
    }

    Device device(const QString &manufacturer, const QString &model)
    {
        Device made;
        made.manufacturer = manufacturer;
        made.modell = model;
        made.group = QStringLiteral("Smartphone");
        return await(m_devices->createDevice(made));
    }

    qint64 pieceCount() { return await(m_parts->listAllIndividualParts()).size(); }

    // Arm it right before the action under test, since an earlier write to that collection would
    // use up the failure.
    void failNextWrite(const char *collection) { server().backend().databases().failNextWrite(collection); }
    // As a member it exists before SetUp runs and outlasts TearDown.
    ScopedAppPaths m_paths;
    std::shared_ptr<AppwritePartRepository> m_parts;
    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    QList<Tax> m_taxes;
};

} // namespace corvalind::testing
