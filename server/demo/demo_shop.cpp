#include "server/demo/demo_shop.h"

#include "corvalind/backend_ids.h"
#include "server/http/api_error.h"
#include "server/server_app.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <chrono>
#include <optional>

namespace corvalind::server {

namespace {

const QString kDemoEmail = QStringLiteral("inhaber@demo-werkstatt.example");
const QString kDemoStoreName = QStringLiteral("Handy-Werkstatt Demo");
// How long a start waits for another server of the chain that makes the demo shop meanwhile.
constexpr std::chrono::minutes kDemoTurnPatience{10};

QString randomPassword()
{
    static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 16; ++i)
        password += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
    return password;
}

void writeLoginFile(const QString &dataFolder, const DemoLogin &login)
{
    QFile file(demoLoginPath(dataFolder));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    file.remove();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    file.setPermissions(ownerOnly);
    QTextStream out(&file);
    out << "Demo-Geschäft: " << kDemoStoreName << '\n'
        << "E-Mail: " << login.email << '\n'
        << "Passwort: " << login.password << '\n';
}

// Writes the shop's device and fault catalogue straight into its database, as the first-run wizard's catalogue
// import does. The rest of the first run (shop data, statuses, process, tax rates, …) is corvalind-demo-seed's,
// through the application's repositories.
class CatalogueSeeder
{
public:
    CatalogueSeeder(CorvalindServer &server, const ShopInfo &shop)
        : m_store(server.storage())
        , m_shop(shop)
        , m_database(*m_store.database(shop.databaseId.toStdString()))
        , m_permissions(teamPermissions(shop.teamId))
    { }

    void seed()
    {
        seedNamed(backend_ids::collection::kConditions,
                  {"Neuwertig", "Leichte Gebrauchsspuren", "Displaykratzer", "Gehäuse beschädigt", "Wasserkontakt"});
        const auto faults = seedNamed(backend_ids::collection::kFaults,
                                      {"Display defekt", "Akku schwach", "Ladebuchse defekt", "Kamera defekt",
                                       "Kein Ton", "Wasserschaden", "Software-Fehler"});
        // Unused so far: the demo's jobs, saved by the seeding program as a user saves them, count them.
        for (const char *name : {"Apple", "Samsung", "Google", "Xiaomi"})
            create(backend_ids::collection::kManufacturers, Json{{"manufacturer", name}, {"timesUsed", 0}});
        struct Model
        {
            const char *group, *manufacturer, *modell;
            double displayPrice;
        };
        const Model models[] = {
            {"Smartphone", "Apple", "iPhone 13", 249.0},      {"Smartphone", "Apple", "iPhone 14 Pro", 379.0},
            {"Tablet", "Apple", "iPad Air (5. Gen.)", 299.0}, {"Smartphone", "Samsung", "Galaxy S23", 269.0},
            {"Smartphone", "Samsung", "Galaxy A54", 149.0},   {"Smartphone", "Google", "Pixel 8", 219.0},
            {"Smartphone", "Xiaomi", "Redmi Note 12", 99.0}};
        for (const auto &model : models) {
            Json prices = Json::array();
            const double factors[] = {1.0, 0.35, 0.3, 0.45};
            for (std::size_t i = 0; i < 4; ++i) {
                const double price = std::round(model.displayPrice * factors[i]) - 0.01;
                prices.push_back(dumpJsonString(Json{{"error", faults[i]["$id"]},
                                                     {"repairPrice", price},
                                                     {"repairPriceB2B", std::round(price / 1.19 * 100) / 100},
                                                     {"enabled", true}})
                                     .toStdString());
            }
            create(backend_ids::collection::kDevices,
                   Json{{"group", model.group},
                        {"manufacturer", model.manufacturer},
                        {"modell", model.modell},
                        {"errorPrices", prices},
                        {"tags", Json::array()},
                        {"storeID", storeId()}});
        }
    }

private:
    std::string storeId() const { return m_shop.storeId.toStdString(); }

    Json create(const char *collectionId, const Json &data)
    {
        const Collection &collection = *m_store.collection(m_database, collectionId);
        return m_store.create(m_database, collection, DocumentStore::uniqueId(), data, m_permissions);
    }

    std::vector<Json> seedNamed(const char *collectionId, std::initializer_list<const char *> names)
    {
        std::vector<Json> documents;
        int index = 0;
        for (const char *name : names)
            documents.push_back(create(collectionId, Json{{"index", index++}, {"name", name}, {"storeID", storeId()}}));
        return documents;
    }

    DocumentStorage &m_store;
    const ShopInfo &m_shop;
    DatabaseInfo m_database;
    Json m_permissions;
};

// The demo shop, when an earlier start made it.
std::optional<ShopInfo> demoShop(CorvalindServer &server)
{
    for (const ShopInfo &shop : server.provisioning().listShops()) {
        if (shop.ownerEmail == kDemoEmail)
            return shop;
    }
    return std::nullopt;
}

} // namespace

namespace {

// One try at finding or making the demo shop, in one transaction; whether the login file is to be written.
bool findOrMakeDemoShop(CorvalindServer &server, DemoLogin &login)
{
    const bool knownHere = login.email == kDemoEmail && !login.password.isEmpty();
    bool write = false;
    server.storage().transaction([&] {
        // Servers of a chain started together make one demo shop: the first makes it, the others find it.
        server.storage().takeTurn("demo-shop");
        if (const std::optional<ShopInfo> shop = demoShop(server)) {
            login.storeId = shop->storeId;
            if (knownHere)
                return;
            login.email = kDemoEmail;
            login.password.clear();
            // A chain's demo login lies in the data folder of the server that made the shop, where the others
            // cannot look: a new password would lock its holder out. One server's folder is the only place, so
            // there the file was lost and a new password is the only way back in.
            if (server.sharesDatabase())
                return;
            login.password = randomPassword();
            server.provisioning().resetPassword(kDemoEmail, login.password);
            write = true;
            return;
        }
        login = {kDemoEmail, randomPassword(), {}, true};
        const ShopInfo shop = server.provisioning().createShop(kDemoStoreName, kDemoEmail, login.password,
                                                               QStringLiteral("Dana Demo"));
        CatalogueSeeder(server, shop).seed();
        login.storeId = shop.storeId;
        write = true;
    });
    return write;
}

} // namespace

DemoLogin ensureDemoShop(CorvalindServer &server, const QString &dataFolder)
{
    const DemoLogin known = readDemoLogin(dataFolder);
    // Another server of the chain making the shop holds the turn while it seeds, on a busy machine longer than a
    // turn is waited for: this start then tries again, as long as a start may take, instead of ending.
    const QDeadlineTimer patience(kDemoTurnPatience);
    for (;;) {
        DemoLogin login = known;
        try {
            if (findOrMakeDemoShop(server, login))
                writeLoginFile(dataFolder, login);
            return login;
        } catch (const ApiError &error) {
            if (error.message() != ApiError::storeBusy().message() || patience.hasExpired())
                throw;
        }
    }
}

} // namespace corvalind::server
