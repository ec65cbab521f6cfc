/*
 * Pins down how a customer is turned into JSON, text and CSV and back, without a server. Most
 * tests start from one sample document, read it with CustomerEntity::fromJson, change a field or
 * two and compare what comes out; the others build on Customer::empty(). Together they fix the
 * rules for null, blank and missing values, for the order of written keys and columns, and for
 * which fields the two comparisons look at.
 */
#include "repositories/common/document_reader.h"
#include "repositories/customer_repository/entities/customer_entity.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// The sample holds awkward values on purpose: null texts, an outdated summary and times with a
// +00:00 offset. Several tests below compare against these very values, so a change here must be
// carried over to them.
Json document()
{
    return parseJson(QByteArrayView(R"J({
        "number": "1001", "anrede": "Frau", "titel": null, "firstName": "Erika", "lastName": "Muster",
        "firm": "Muster GmbH", "street": "Weg 1", "plz": "12345", "city": "Berlin", "email": "erika@muster.example",
        "mobile": "0170 1", "telephone": null, "worker": "u7", "category": "Kunde", "storeID": "s1",
        "lecContactId": "lex-9", "version": 3, "summary": "veraltet", "code": "B2B-1", "parentCustomers": ["c0"],
        "notice": "zahlt bar", "$id": "c1", "$updatedAt": "2024-10-01T09:00:00.000+00:00",
        "$createdAt": "2024-09-01T09:00:00.000+00:00"
    })J"));
}

// Keeps the order in which the keys are iterated, so comparing the result checks the order of the
// fields as well as their presence.
std::vector<std::string> keysOf(const Json &json)
{
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace

TEST(CustomerRecord, DocumentRoundTrip)
{
    const Customer customer = CustomerEntity::fromJson(document());
    EXPECT_EQ(customer.titel, QString()) << "null reads as empty text";
    EXPECT_EQ(customer.version, 3);
    EXPECT_EQ(customer.parentCustomers, QStringList{u"c0"_s});

    const Json written = CustomerEntity::toJson(customer, u"s1"_s);
    // The keys starting with "$" belong to Appwrite and are not among the written ones.
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{
                  "number",  "anrede",  "titel",  "firstName",       "lastName", "firm",     "street",  "plz",
                  "city",    "email",   "mobile", "telephone",       "worker",   "category", "storeID", "lecContactId",
                  "version", "summary", "code",   "parentCustomers", "notice"}));
    // The summary is built anew from the fields on writing, so the outdated text in the sample
    // does not survive.
    EXPECT_EQ(written["summary"], "1001 Erika Muster Muster GmbH erika@muster.example Weg 1 12345 Berlin");
    EXPECT_EQ(written["storeID"], "s1");

    // With both flags false the result is the form for embedding: the notice is left out, while id
    // and times are included. The time is written in UTC with a "Z" in place of the offset.
    const Json embedded = CustomerEntity::toJson(customer, u"s1"_s, false, false);
    EXPECT_FALSE(embedded.contains("notice"));
    EXPECT_EQ(embedded["$id"], "c1");
    EXPECT_EQ(embedded["$updatedAt"], "2024-10-01T09:00:00.000Z");
    // The written form lacks id and times, so they are put back before reading. The outdated
    // summary was replaced in between, and the two customers must still be equal.
    Json reread = written;
    reread["$id"] = "c1";
    reread["$updatedAt"] = "2024-10-01T09:00:00.000+00:00";
    reread["$createdAt"] = "2024-09-01T09:00:00.000+00:00";
    EXPECT_EQ(CustomerEntity::fromJson(reread), customer);
}

TEST(CustomerRecord, Category)
{
    // Known words are recognised in any case and mapped to one of two categories; a missing one
    // counts as "Kunde". An unknown word is kept, but in lower case: "Partner" becomes "partner".
    const std::vector<std::pair<Json, const char *>> cases = {
        {"vendor", "Lieferant"}, {"LIEFERANT", "Lieferant"}, {"Vendor", "Lieferant"},
        {"kunde", "Kunde"},      {"Person", "Kunde"},        {"COMPANY", "Kunde"},
        {"Firma", "Kunde"},      {nullptr, "Kunde"},         {"Partner", "partner"},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(dumpJson(stored).toStdString());
        Json json = document();
        // A null in the table stands for a document without the key, so the key is removed instead
        // of being set to null.
        if (stored.is_null())
            json.erase("category");
        else
            json["category"] = stored;
        EXPECT_EQ(CustomerEntity::fromJson(json).category, QString::fromUtf8(expected));
    }
}

TEST(CustomerRecord, SummaryAndLabelLeaveOutEmptyParts)
{
    struct Case
    {
        std::optional<QString> firm, email;
        // The summary is what toString() gives, the label what toShortString() gives; the label
        // ends before the address.
        const char *summary, *label;
    };
    // A missing part and an empty one are treated alike: neither may leave a double blank. Without
    // firm and email, "Muster" is followed directly by "Weg 1".
    const std::vector<Case> cases = {
        {u"Muster GmbH"_s, u"e@x.de"_s, "7 Erika Muster Muster GmbH e@x.de Weg 1 12345 Berlin",
         "7 Erika Muster Muster GmbH e@x.de"},
        {std::nullopt, u"e@x.de"_s, "7 Erika Muster e@x.de Weg 1 12345 Berlin", "7 Erika Muster e@x.de"},
        {u""_s, std::nullopt, "7 Erika Muster Weg 1 12345 Berlin", "7 Erika Muster"},
    };
    for (const Case &c : cases) {
        Customer customer = Customer::empty();
        customer.number = u"7"_s;
        customer.firstName = u"Erika"_s;
        customer.lastName = u"Muster"_s;
        customer.street = u"Weg 1"_s;
        customer.plz = u"12345"_s;
        customer.city = u"Berlin"_s;
        customer.firm = c.firm;
        customer.email = c.email;
        EXPECT_EQ(customer.toString(), QString::fromUtf8(c.summary));
        EXPECT_EQ(customer.toShortString(), QString::fromUtf8(c.label));
    }
}

TEST(CustomerRecord, WrittenValuesOfBlankCodeAndNotice)
{
    // Text that is empty or only blanks is written as null. Blanks around real text stay: " K1 "
    // is stored with both of them.
    const std::vector<std::tuple<std::optional<QString>, std::optional<QString>, Json, Json>> cases = {
        {u"   "_s, u""_s, nullptr, nullptr},
        {std::nullopt, std::nullopt, nullptr, nullptr},
        {u" K1 "_s, u"Notiz"_s, " K1 ", "Notiz"},
    };
    for (const auto &[code, notice, storedCode, storedNotice] : cases) {
        Customer customer = CustomerEntity::fromJson(document());
        customer.code = code;
        customer.notice = notice;
        const Json written = CustomerEntity::toJson(customer, u"s1"_s);
        EXPECT_EQ(written["code"], storedCode);
        EXPECT_EQ(written["notice"], storedNotice);
    }
}

TEST(CustomerRecord, ComparisonsAndCopies)
{
    const Customer customer = CustomerEntity::fromJson(document());
    // Different parents do not make two customers unequal, so a change to them alone cannot be
    // noticed with ==.
    Customer otherParents = customer;
    otherParents.parentCustomers = {u"c8"_s, u"c9"_s};
    EXPECT_EQ(otherParents, customer);

    Customer otherFirm = customer;
    otherFirm.firm = u"Andere AG"_s;
    EXPECT_NE(otherFirm, customer);
    EXPECT_TRUE(customer.equals(otherFirm)) << "the firm is not part of the contact comparison";
    // The version does count here: 4 against the sample's 3 makes the customers differ.
    EXPECT_FALSE(customer.equals(customer.copyWith({.version = 4})));
    EXPECT_FALSE(customer.equals(std::nullopt));

    // An empty optional means "leave as it is", so copyWith cannot be used to clear the email.
    EXPECT_EQ(customer.copyWith({.email = std::nullopt}).email, customer.email);
    EXPECT_EQ(customer.copyWith({.city = u"Hamburg"_s}).city, u"Hamburg"_s);
    // A document with just these four fields is refused with an exception instead of being filled
    // up with defaults.
    EXPECT_THROW(CustomerEntity::fromJson(Json{{"firstName", "a"}, {"lastName", "b"}, {"street", "c"}, {"plz", "d"}}),
                 DocumentError);
}

TEST(CustomerRecord, CsvExportAndImportColumns)
{
    Customer bare = Customer::empty();
    // One header row and one row for each customer make three. The empty customer shows that
    // missing values do not shorten a row.
    const CsvRows rows = Customer::toCsvRows({CustomerEntity::fromJson(document()), bare});
    ASSERT_EQ(rows.size(), 3);
    const QStringList header = {u"kunde-Nummer"_s,      u"kunde-Anrede"_s,      u"kunde-Titel"_s,
                                u"kunde-Vorname"_s,     u"kunde-Nachname"_s,    u"kunde-Firma"_s,
                                u"kunde-Strasse"_s,     u"kunde-Plz"_s,         u"kunde-Ort"_s,
                                u"kunde-Email"_s,       u"kunde-Mobil"_s,       u"kunde-Telefon"_s,
                                u"kunde-Mitarbeiter"_s, u"kunde-Kategorie"_s,   u"kunde-Hinweise"_s,
                                u"kunde-lexofficeId"_s, u"kunde-Ueberkunden"_s, u"kunde-ID"_s};
    EXPECT_EQ(QVariant(rows[0]).toStringList(), header);
    // Null title and telephone become empty cells, which keeps the later values under their
    // headers.
    EXPECT_EQ(QVariant(rows[1]).toStringList(),
              (QStringList{u"1001"_s, u"Frau"_s, u""_s, u"Erika"_s, u"Muster"_s, u"Muster GmbH"_s, u"Weg 1"_s,
                           u"12345"_s, u"Berlin"_s, u"erika@muster.example"_s, u"0170 1"_s, u""_s, u"u7"_s, u"Kunde"_s,
                           u"zahlt bar"_s, u"lex-9"_s, u"c0"_s, u"c1"_s}));
    EXPECT_EQ(rows[2].size(), header.size());

    const QList<CsvImportAttribute> fields = Customer::csvFields();
    // There is one import field more than the 18 exported columns. The first 18 positions end with
    // the id, and the extra field at index 18 is the computed one.
    ASSERT_EQ(fields.size(), 19);
    // Each field's preset column is its own position, so inserting a field in the middle shifts
    // all that follow, including the indexes checked below.
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].dataColumn, i);
    EXPECT_EQ(fields[6].label, u"Straße"_s);
    EXPECT_EQ(fields[15].key, u"lecContactId"_s);
    EXPECT_EQ(fields[16].type, CsvImportAttributeType::kommaList);
    EXPECT_TRUE(fields[18].computed);
    EXPECT_FALSE(fields[17].computed);

    const CsvImportAttribute first = fields[0];
    // The column, unlike the email above, can be cleared: an empty std::optional<int> given
    // explicitly removes it, while leaving the member out keeps column 0.
    EXPECT_FALSE(first.copyWith({.dataColumn = std::optional<int>()}).dataColumn.has_value());
    EXPECT_EQ(first.copyWith({}).dataColumn, 0);
    const CsvImportAttribute b2b = first.copyWith({.secondaryAttribute = CsvSecondaryImportAttribute::b2b});
    // Here an empty optional keeps the old value, so a secondary attribute once set cannot be
    // removed this way.
    EXPECT_EQ(b2b.copyWith({.secondaryAttribute = std::nullopt}).secondaryAttribute, CsvSecondaryImportAttribute::b2b);
}
