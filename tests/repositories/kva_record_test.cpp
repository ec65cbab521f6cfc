/*
 * Checks the estimate record and its free functions without a server: the lowest and highest sum,
 * prices typed as text, the JSON form, the newest version per job and the change a new estimate
 * makes to projected sales. Most of the rules are laid out as tables, and SCOPED_TRACE names the
 * row that failed. The tests share no state, only two helpers that build position groups and bare
 * estimates.
 */
#include "repositories/common/document_reader.h"
#include "repositories/kva_repository/entities/kva_entity.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

KvaGroup group(std::initializer_list<double> prices)
{
    KvaGroup positions;
    for (double price : prices)
        positions.append(KvaPosition{u"Position"_s, price, std::nullopt, false});
    return positions;
}

Kva estimate(const QString &jobId, qint64 version, StatusType type, double price)
{
    Kva kva;
    kva.jobId = jobId;
    kva.version = version;
    kva.statusType = type;
    kva.kvaPrice = price;
    return kva;
}

} // namespace

// The customer takes one position of each required group, so the lowest sum adds up each group's
// cheapest price and the highest sum each group's dearest. kvaPrice counts only when there are no
// required groups. Optional groups raise the highest sum alone.
TEST(KvaRecord, MinAndTopSum)
{
    struct Case
    {
        const char *name;
        double kvaPrice;
        QList<KvaGroup> required, optional;
        double minSum, topSum;
    };
    // A group whose dearest price is negative adds 0 to the highest sum. For {10, 20} and {-5, -2}
    // the lowest is 10 - 5 = 5, but the highest is 20 + 0 = 20, not 18. With a price of 80, the
    // optional groups {5, 15} and {-3} give 80 + 15 + 0 = 95.
    const std::vector<Case> cases = {
        {"single price only", 80.0, {}, {}, 80.0, 80.0},
        {"price and optional groups", 80.0, {}, {group({5, 15}), group({-3})}, 80.0, 95.0},
        {"required groups ignore the price", 999.0, {group({10, 20}), group({5})}, {}, 15.0, 25.0},
        {"negative required group", 0.0, {group({10, 20}), group({-5, -2})}, {}, 5.0, 20.0},
        {"empty groups add nothing", 50.0, {group({}), group({30})}, {group({})}, 30.0, 30.0},
        {"required and optional", 0.0, {group({40, 60})}, {group({9.5, 12.5})}, 40.0, 72.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Kva kva;
        kva.kvaPrice = c.kvaPrice;
        kva.requiredPositions = c.required;
        kva.optionalPositions = c.optional;
        EXPECT_DOUBLE_EQ(kva.minSum(), c.minSum);
        EXPECT_DOUBLE_EQ(kva.topSum(), c.topSum);
    }
}

TEST(KvaRecord, EditorPrices)
{
    const std::vector<std::tuple<const char *, double, std::optional<double>>> cases = {
        {"12,5", 12.5, 12.5},         {"12.50", 12.5, 12.5},   {" 7 ", 7.0, 7.0},
        {"zwölf", 0.0, std::nullopt}, {"", 0.0, std::nullopt}, {"1,2,3", 0.0, std::nullopt},
    };
    // The same text goes in as both prices to show how they differ on unreadable input: the first
    // falls back to 0, the second to no value. Comma and dot both work as the decimal sign.
    for (const auto &[text, price, second] : cases) {
        SCOPED_TRACE(text);
        const KvaPosition position = KvaPosition::fromEditorTexts(u"Display"_s, QString::fromUtf8(text),
                                                                  QString::fromUtf8(text));
        EXPECT_DOUBLE_EQ(position.p, price);
        EXPECT_EQ(position.r, second);
        EXPECT_FALSE(position.s);
    }
    EXPECT_EQ(KvaPosition::editorText(12.5), u"12,50"_s);
    EXPECT_EQ(KvaPosition::editorText(12), u"12,00"_s);
}

// Each position group is stored as one string that itself holds a JSON array, hence the escaped
// quotes.
TEST(KvaRecord, DocumentRoundTrip)
{
    const Json json = parseJson(QByteArrayView(R"J({
        "jobId": "j1", "customerId": "c1", "jobNumber": "1042", "kvaPrice": 30, "kvaDescription": "Display",
        "requiredPositions": ["[{\"d\":\"Original\",\"p\":120,\"r\":150.5,\"s\":true},{\"d\":\"Nachbau\",\"p\":80,\"r\":null}]"],
        "optionalPositions": [], "kvaNetto": false, "Status": "KVA angefragt", "statusType": 1,
        "declineReason": null, "version": 2, "date": "2024-10-05T10:00:00.000Z", "$id": "k1"
    })J"));
    const Kva kva = KvaEntity::fromJson(json);
    EXPECT_DOUBLE_EQ(kva.kvaPrice, 30.0);
    ASSERT_EQ(kva.requiredPositions.size(), 1);
    EXPECT_EQ(kva.requiredPositions[0][0], (KvaPosition{u"Original"_s, 120.0, 150.5, true}));
    // A position without "s" reads as false, and a null "r" as no second price.
    EXPECT_EQ(kva.requiredPositions[0][1], (KvaPosition{u"Nachbau"_s, 80.0, std::nullopt, false}));
    EXPECT_EQ(kva.statusType, StatusType::kvaAsked);
    EXPECT_EQ(kva.id, u"k1"_s);

    const Json written = KvaEntity::toJson(kva);
    EXPECT_FALSE(written.contains("storeID"));
    EXPECT_FALSE(written.contains("$id"));
    EXPECT_EQ(written["requiredPositions"][0],
              R"([{"d":"Original","p":120.0,"r":150.5,"s":true},{"d":"Nachbau","p":80.0,"r":null,"s":false}])");
    // The price came in as the integer 30 and goes out as a real number.
    EXPECT_EQ(dumpJsonString(written["kvaPrice"]), u"30.0"_s);
    // toJson() leaves the id out, so it has to be put back before the document can be read again.
    Json reread = written;
    reread["$id"] = "k1";
    EXPECT_EQ(KvaEntity::fromJson(reread), kva);
    // The text names 120,00, the dearer of the two positions, and not the kvaPrice of 30.
    EXPECT_EQ(kva.toString(), u"Kostenvoranschlag zu Auftrag 1042 über 120,00 €"_s);

    // A wrong value must throw and not fall back to a default: an unknown status number, a price
    // as text, a null status, a position with nothing but a price, and a word in place of a date.
    for (const auto &[key, value] :
         std::vector<std::pair<const char *, Json>>{{"statusType", 8},
                                                    {"kvaPrice", "30"},
                                                    {"Status", nullptr},
                                                    {"requiredPositions", Json::array({"[{\"p\":1}]"})},
                                                    {"date", "morgen"}}) {
        SCOPED_TRACE(key);
        Json broken = json;
        broken[key] = value;
        EXPECT_THROW(KvaEntity::fromJson(broken), DocumentError);
    }
}

// The result follows the order in which the jobs first appear. For j3 the newer version 4 is read
// before version 2 and must not be overwritten by it.
TEST(KvaRecord, NewestEstimatePerJob)
{
    const QList<Kva> read = {
        estimate(u"j1"_s, 0, StatusType::kvaAsked, 10), estimate(u"j2"_s, 0, StatusType::kvaAccepted, 20),
        estimate(u"j1"_s, 1, StatusType::kvaAsked, 11), estimate(u"j2"_s, 0, StatusType::kvaAsked, 21),
        estimate(u"j3"_s, 4, StatusType::kvaAsked, 30), estimate(u"j3"_s, 2, StatusType::kvaAsked, 31),
    };
    const QList<Kva> newest = newestKvaPerJob(read);
    ASSERT_EQ(newest.size(), 3);
    EXPECT_EQ(newest[0].kvaPrice, 11);
    EXPECT_EQ(newest[1].kvaPrice, 20) << "equal versions keep the first one read";
    EXPECT_EQ(newest[2].kvaPrice, 30);
}

TEST(KvaRecord, ProjectedSalesCountOnlyTheNewestVersion)
{
    const Kva second = estimate(u"j1"_s, 1, StatusType::kvaAsked, 80);
    // An earlier estimate of the same job that is asked or accepted is already counted, so only
    // the difference is added: 80 - 100 = -20. A declined one, or one of another job, takes
    // nothing off and the full 80 counts.
    const std::vector<std::tuple<const char *, std::optional<Kva>, double>> cases = {
        {"first estimate of a job", std::nullopt, 80},
        {"replaces an asked one", estimate(u"j1"_s, 0, StatusType::kvaAsked, 100), -20},
        {"replaces an accepted one", estimate(u"j1"_s, 0, StatusType::kvaAccepted, 50), 30},
        {"replaces a declined one", estimate(u"j1"_s, 0, StatusType::kvaDeclinedReturn, 100), 80},
        {"other job", estimate(u"j2"_s, 0, StatusType::kvaAsked, 100), 80},
    };
    for (const auto &[name, previous, change] : cases) {
        SCOPED_TRACE(name);
        EXPECT_DOUBLE_EQ(projectedSalesChangeOnCreate(second, previous), change);
    }
}
