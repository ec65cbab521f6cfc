#include "server/demo/demo_shop.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "server/server_app.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

namespace corvalind::server {

namespace {

const QString demoEmail = QStringLiteral("inhaber@demo-werkstatt.example");
const QString demoStoreName = QStringLiteral("Handy-Werkstatt Demo");

QString loginFilePath(const QString &dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("demo-login.txt")); }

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
    QFile file(loginFilePath(dataFolder));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    file.remove();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    file.setPermissions(ownerOnly);
    QTextStream out(&file);
    out << "Demo-Geschäft: " << demoStoreName << '\n'
        << "E-Mail: " << login.email << '\n'
        << "Passwort: " << login.password << '\n';
}

// Writes the shop's records straight into its database, as the shop's own staff would have made them.
class CatalogueSeeder
{
public:
    CatalogueSeeder(CorvalindServer &server, const ShopInfo &shop)
        : m_store(server.documents())
        , m_shop(shop)
        , m_database(*m_store.database(shop.databaseId.toStdString()))
        , m_permissions(teamPermissions(shop.teamId))
    { }

    void seed()
    {
        const auto conditions = seedNamed(
            backend_ids::collection::kConditions,
            {"Neuwertig", "Leichte Gebrauchsspuren", "Displaykratzer", "Gehäuse beschädigt", "Wasserkontakt"});
        const auto faults = seedNamed(backend_ids::collection::kFaults,
                                      {"Display defekt", "Akku schwach", "Ladebuchse defekt", "Kamera defekt",
                                       "Kein Ton", "Wasserschaden", "Software-Fehler"});
        for (const auto &[name, used] : {std::pair{"Apple", 3}, {"Samsung", 2}, {"Google", 1}, {"Xiaomi", 0}})
            create(backend_ids::collection::kManufacturers, Json{{"manufacturer", name}, {"timesUsed", used}});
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
        std::vector<Json> devices;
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
            devices.push_back(create(backend_ids::collection::kDevices,
                                     Json{{"group", model.group},
                                          {"manufacturer", model.manufacturer},
                                          {"modell", model.modell},
                                          {"errorPrices", prices},
                                          {"tags", Json::array()},
                                          {"storeID", storeId()}}));
        }
        const auto customers = seedCustomers();
        seedJobs(customers, devices, faults, conditions);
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

    std::vector<Json> seedCustomers()
    {
        struct Person
        {
            const char *anrede, *firstName, *lastName, *firm, *email, *mobile, *street, *plz, *city;
        };
        const Person people[] = {
            {"Frau", "Anna", "Schäfer", "", "anna.schaefer@example.de", "0171 2345678", "Lindenstraße 4", "10969",
             "Berlin"},
            {"Herr", "Jürgen", "Müller", "", "j.mueller@example.de", "0160 9876543", "Am Markt 17", "14467", "Potsdam"},
            {"Frau", "Leonie", "Weiß", "", "", "0152 1112233", "Schönhauser Allee 80", "10439", "Berlin"},
            {"Herr", "Tobias", "Krüger", "Krüger Bau GmbH", "einkauf@krueger-bau.example", "030 4445566",
             "Industriestraße 9", "12099", "Berlin"},
        };
        std::vector<Json> customers;
        qint64 number = 23000;
        for (const auto &person : people) {
            ++number;
            QStringList summary{QString::number(number), QString::fromUtf8(person.firstName),
                                QString::fromUtf8(person.lastName)};
            for (const char *optional : {person.firm, person.email}) {
                if (*optional)
                    summary << QString::fromUtf8(optional);
            }
            summary << QString::fromUtf8(person.street) << QString::fromUtf8(person.plz)
                    << QString::fromUtf8(person.city);
            const auto orNull = [](const char *text) { return *text ? Json(text) : Json(nullptr); };
            customers.push_back(create(backend_ids::collection::kCustomersAndSuppliers,
                                       Json{{"number", std::to_string(number)},
                                            {"anrede", person.anrede},
                                            {"titel", nullptr},
                                            {"firm", orNull(person.firm)},
                                            {"email", orNull(person.email)},
                                            {"mobile", person.mobile},
                                            {"telephone", nullptr},
                                            {"worker", nullptr},
                                            {"firstName", person.firstName},
                                            {"lastName", person.lastName},
                                            {"street", person.street},
                                            {"plz", person.plz},
                                            {"city", person.city},
                                            {"category", "Kunde"},
                                            {"storeID", storeId()},
                                            {"summary", summary.join(u' ').toStdString()},
                                            {"code", nullptr},
                                            {"parentCustomers", Json::array()}}));
        }
        return customers;
    }

    std::vector<Json> statuses() const
    {
        const Collection &collection = *m_store.collection(m_database, ProjectSchema::statusesCollectionId);
        CompiledQuery query = compileQueries(collection,
                                             {QStringLiteral(R"({"method":"orderAsc","attribute":"index"})")});
        query.limit = 100;
        return m_store.list(m_database, collection, query).documents;
    }

    void seedJobs(const std::vector<Json> &customers, const std::vector<Json> &devices, const std::vector<Json> &faults,
                  const std::vector<Json> &conditions)
    {
        const std::vector<Json> status = statuses();
        struct JobSeed
        {
            std::size_t customer, device, fault, condition, status;
            const char *color, *imei, *notes;
            int daysAgo;
        };
        const JobSeed seeds[] = {
            {0, 0, 0, 2, 0, "Mitternacht", "356789104512347", "Display nach Sturz gesplittert", 0},
            {1, 3, 1, 1, 2, "Phantom Black", "351234567890128", "Akku hält nur noch einen halben Tag", 1},
            {2, 5, 2, 0, 1, "Obsidian", "358240051111110", "Lädt nur, wenn das Kabel schräg steckt", 2},
            {3, 2, 3, 3, 4, "Space Grau", "DMPXK2ABCD12", "Rückkamera zeigt nur Schwarz", 4},
            {0, 6, 6, 1, 3, "Blau", "862345678901235", "Startet immer neu", 6},
        };
        qint64 number = 120000;
        const QDateTime now = Clock::now();
        for (const auto &seed : seeds) {
            ++number;
            const Json &customer = customers[seed.customer];
            const Json &device = devices[seed.device];
            const Json &fault = faults[seed.fault];
            const Json &state = status[std::min(seed.status, status.size() - 1)];
            Json snapshot = customer;
            for (const char *key : {"$permissions", "$databaseId", "$collectionId"})
                snapshot.erase(key);
            const std::string embeddedFault = dumpJsonString(Json{{"index", fault["index"]},
                                                                  {"name", fault["name"]},
                                                                  {"storeID", storeId()},
                                                                  {"$id", fault["$id"]}})
                                                  .toStdString();
            const Json history =
                dumpJsonString(
                    Json{{"datum", toIsoStringLocal(now.addDays(-seed.daysAgo)).toStdString()},
                         {"worker", "Demo"},
                         {"message", "Der Status wurde auf \"" + state["name"].get<std::string>() + "\" gesetzt"},
                         {"imageID", Json::array()},
                         {"public", true},
                         {"autogenerated", true},
                         {"external", false}})
                    .toStdString();
            create(backend_ids::collection::kJobs,
                   Json{{"number", std::to_string(number)},
                        {"customer", dumpJsonString(snapshot).toStdString()},
                        {"status", state["name"]},
                        {"statusID", state["$id"]},
                        {"storage", ""},
                        {"worker", m_shop.ownerUserId.toStdString()},
                        {"group", device["group"]},
                        {"manufacturer", device["manufacturer"]},
                        {"modell", device["modell"]},
                        {"color", seed.color},
                        {"imei", seed.imei},
                        {"additions", "Hülle"},
                        {"condition", conditions[seed.condition]["name"]},
                        {"code", ""},
                        {"kvaFrom", ""},
                        {"internalNotes", ""},
                        {"repairCost", ""},
                        {"loanerID", ""},
                        {"signatureIDCreated", ""},
                        {"signatureIDFinished", ""},
                        {"notes", seed.notes},
                        {"conditionNotes", nullptr},
                        {"errorNotes", nullptr},
                        {"error", Json::array({embeddedFault})},
                        {"kva", false},
                        {"signedCreated", false},
                        {"signedFinished", false},
                        {"externalAccess", false},
                        {"historie", Json::array({history})},
                        {"checklist", nullptr},
                        {"storeID", storeId()},
                        {"branchID", nullptr},
                        {"usedParts", Json::array()},
                        {"storedParts", Json::array()},
                        {"rabatt", 0.0},
                        {"jobSum", 0.0},
                        {"customerID", customer["$id"]},
                        {"deviceID", device["$id"]},
                        {"conditionID", conditions[seed.condition]["$id"]},
                        {"archived", false},
                        {"extraFields", Json::array()}});
        }
        const DatabaseInfo main{ProjectSchema::mainDatabaseId, ProjectSchema::mainDatabaseId, {}};
        const Collection &stores = *m_store.collection(main, ProjectSchema::storesCollectionId);
        m_store.update(main, stores, m_shop.storeId,
                       Json{{"street", "Hauptstraße 12"},
                            {"plz", "10115"},
                            {"city", "Berlin"},
                            {"telephoneNumber", "030 1234567"},
                            {"url", "https://demo-werkstatt.example"},
                            {"FirstTime", false},
                            {"showPrices", true},
                            {"kvaCost", 29.95},
                            {"jobNumber", number},
                            {"customerNumber", 23000 + qint64(customers.size())},
                            {"customerCount", qint64(customers.size())},
                            {"supplierCount", 0}},
                       std::nullopt);
    }

    DocumentStore &m_store;
    const ShopInfo &m_shop;
    DatabaseInfo m_database;
    Json m_permissions;
};

} // namespace

DemoLogin readDemoLogin(const QString &dataFolder)
{
    DemoLogin login;
    QFile file(loginFilePath(dataFolder));
    if (!file.open(QIODevice::ReadOnly))
        return login;
    QTextStream in(&file);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        if (line.startsWith(QStringLiteral("E-Mail: ")))
            login.email = line.mid(8).trimmed();
        else if (line.startsWith(QStringLiteral("Passwort: ")))
            login.password = line.mid(10).trimmed();
    }
    return login;
}

DemoLogin ensureDemoShop(CorvalindServer &server, const QString &dataFolder)
{
    for (const ShopInfo &shop : server.provisioning().listShops()) {
        if (shop.ownerEmail != demoEmail)
            continue;
        DemoLogin login = readDemoLogin(dataFolder);
        login.storeId = shop.storeId;
        if (login.email != demoEmail || login.password.isEmpty()) {
            // The file was lost: a new password is the only way back in.
            login = {demoEmail, randomPassword(), shop.storeId, false};
            server.provisioning().resetPassword(demoEmail, login.password);
            writeLoginFile(dataFolder, login);
        }
        return login;
    }
    DemoLogin login{demoEmail, randomPassword(), {}, true};
    server.database().transaction([&] {
        const ShopInfo shop = server.provisioning().createShop(demoStoreName, demoEmail, login.password,
                                                               QStringLiteral("Dana Demo"));
        CatalogueSeeder(server, shop).seed();
        login.storeId = shop.storeId;
    });
    writeLoginFile(dataFolder, login);
    return login;
}

} // namespace corvalind::server
