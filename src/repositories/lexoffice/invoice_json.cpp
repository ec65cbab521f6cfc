/*
 * Translates invoices into the JSON the accounting service takes, and its invoices and voucher
 * rows back into the application's models. invoiceJson works through the positions with lineItem
 * and takes the totals from the invoice itself. invoiceFromService and overviewFromVoucher read
 * the two different shapes the service answers with. isVoucherOf links both directions, since it
 * recognises a sent invoice in the voucher list by the contact, date and gross sum that were sent.
 * The functions keep no state between calls apart from a time zone that is built once.
 */
#include "repositories/lexoffice/invoice_json.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "core/utils/text_utils.h"
#include "repositories/common/document_reader.h"

#include <QTimeZone>

#include <cmath>

namespace corvalind::lexoffice {

namespace {

// Set on each invoice read from the service, whatever rates its line items carry.
constexpr double kDefaultTaxRate = 19.0;

// Goes through whole cents, so a computed price has at most two decimals: 10.00 / 1.19 = 8.4033...
// becomes 8.40.
double roundedToCents(double amount) { return double(toCents(amount)) / 100.0; }

Json money(double net, double gross, double rate)
{
    Json price = Json::object();
    price["currency"] = "EUR";
    price["netAmount"] = net;
    price["grossAmount"] = gross;
    price["taxRatePercentage"] = rate;
    return price;
}

// One of the two prices is the one the shop entered and is sent as it is; the other is derived
// from it and rounded.
Json lineItem(const InvoicePosition &position, bool business, bool vatFree)
{
    const double rate = position.taxRate();
    // A rate of 19 gives 1.19. A business price of 100.00 net is multiplied to 119.00 gross; a
    // consumer price of 119.00 gross is divided to 100.00 net.
    const double factor = 1.0 + rate / 100.0;
    Json item = Json::object();
    item["type"] = "custom";
    item["name"] = position.name.value_or(QString()).toStdString();
    item["description"] = position.description ? Json(position.description->toStdString()) : Json(nullptr);
    item["quantity"] = position.count;
    // The unit follows from the quantity alone: 2 is sent as "Stück", 1.5 as "Stunde". Two full
    // hours therefore also go out as "Stück".
    item["unitName"] = position.count == std::floor(position.count) ? "Stück" : "Stunde";
    item["unitPrice"] = business ? money(position.b2b, roundedToCents(position.b2b * factor), vatFree ? 0.0 : rate)
                                 : money(roundedToCents(position.b2c / factor), position.b2c, vatFree ? 0.0 : rate);
    item["discountPercentage"] = 0;
    return item;
}

// Returns a reference into the given JSON, which must outlive it. A value that is there but no
// object fails with the key in the message.
const Json &requireObject(const Json &json, const char *key)
{
    const Json &value = doc::require(json, key);
    if (!value.is_object())
        throw DocumentError(std::string("\"") + key + "\" is no object");
    return value;
}

double numberAt(const Json &object, const char *key) { return doc::numberOr(object, key, 0.0); }

// A missing date and one that is no text both give nullopt; the caller decides whether that is an
// error.
std::optional<QDateTime> optionalDate(const Json &object, const char *key)
{
    if (doc::isMissing(object, key) || !object[key].is_string())
        return std::nullopt;
    return parseIsoDate(QString::fromStdString(object[key].get<std::string>()));
}

} // namespace

QString serviceDate(const QDateTime &date)
{
    // Built on the first call and reused, as looking up a time zone is costly compared with the
    // conversion.
    static const QTimeZone germany(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime there = date.toTimeZone(germany);
    const int offset = there.offsetFromUtc();
    // The sign is written separately, so the digits come from the absolute value: 7200 seconds are
    // 120 minutes and give "02:00". An instant of 2024-01-15 23:30 UTC becomes
    // "2024-01-16T00:30:00.000+01:00", which is already the next day.
    const int minutes = std::abs(offset) / 60;
    return there.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
        QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString serviceContactId(const Invoice &invoice)
{
    // The fallback applies when the invoice has no link at all; a link that is present but empty
    // is returned as it is. Without either link the result is an empty text.
    return invoice.lexContactId.value_or(invoice.customer.lexContactId.value_or(QString()));
}

bool isVoucherOf(const InvoiceOverview &row, const Invoice &invoice)
{
    // Instants are compared as milliseconds since the epoch, so 12:00+02:00 and 10:00 UTC are
    // equal. The sums are compared in cents because doubles that mean the same amount can differ
    // in their last digits.
    return row.contactId == serviceContactId(invoice) &&
        row.voucherDate.toMSecsSinceEpoch() == invoice.date.toMSecsSinceEpoch() &&
        toCents(row.sumBrutto) == toCents(invoice.calculatedSumBrutto());
}

Json invoiceJson(const Invoice &invoice, bool vatFree)
{
    Json json = Json::object();
    json["voucherDate"] = serviceDate(invoice.date).toStdString();
    json["address"] = Json::object({{"contactId", serviceContactId(invoice).toStdString()}});
    Json items = Json::array();
    for (const InvoicePosition &position : invoice.positions)
        items.push_back(lineItem(position, invoice.b2b, vatFree));
    json["lineItems"] = items;

    // The totals are the invoice's own calculated sums, not a sum over the line items built above.
    const double net = invoice.calculatedSumNetto();
    const double gross = invoice.calculatedSumBrutto();
    Json total = Json::object();
    total["currency"] = "EUR";
    total["totalNetAmount"] = net;
    total["totalGrossAmount"] = gross;
    total["totalTaxAmount"] = vatFree ? 0.0 : moneyDifference(gross, net);
    json["totalPrice"] = total;
    // The tax type tells the service which of the two unit prices counts: net for business
    // invoices, gross for the others. The store's setting overrides both.
    json["taxConditions"] = Json::object({{"taxType", vatFree ? "vatfree" : (invoice.b2b ? "net" : "gross")}});
    // A shipping date goes out only together with the type "delivery"; without a delivery date the
    // type is "none".
    if (invoice.deliveryDate) {
        json["shippingConditions"] = Json::object(
            {{"shippingDate", serviceDate(*invoice.deliveryDate).toStdString()}, {"shippingType", "delivery"}});
    } else {
        json["shippingConditions"] = Json::object({{"shippingType", "none"}});
    }
    json["introduction"] = invoice.header ? Json(invoice.header->toStdString()) : Json(nullptr);
    json["remark"] = invoice.freeText.toStdString();
    return json;
}

Invoice invoiceFromService(const Json &json)
{
    const QString number = doc::requireString(json, "voucherNumber");
    const std::optional<QDateTime> date = optionalDate(json, "voucherDate");
    // The date is the one field here that cannot stay empty, so a value that is no text is refused
    // just like a missing one.
    if (!date)
        throw DocumentError("\"voucherDate\" is no date");
    const Json &shipping = requireObject(json, "shippingConditions");
    const Json &total = requireObject(json, "totalPrice");
    const Json &address = requireObject(json, "address");
    const Json &taxConditions = requireObject(json, "taxConditions");
    // Remembered for the line items: it selects which amount of each unit price is read. Every tax
    // type other than "net" reads the gross amount.
    const bool net = jsonString(taxConditions, "taxType") == u"net";

    Invoice invoice;
    invoice.invoiceNumber = number;
    invoice.date = *date;
    invoice.deliveryDate = optionalDate(shipping, "shippingDate");
    invoice.customer = Customer::empty();
    if (json.contains("lineItems") && json["lineItems"].is_array()) {
        // Positions are numbered from 1 in the order of the list, regardless of any numbering in
        // the items.
        qint64 place = 0;
        for (const Json &item : json["lineItems"]) {
            InvoicePosition position;
            position.number = ++place;
            position.name = doc::optionalString(item, "name");
            position.description = doc::optionalString(item, "description");
            position.count = numberAt(item, "quantity");
            // An item without a price object is kept with an amount of 0, so it does not fail the
            // whole invoice.
            const Json price = item.contains("unitPrice") && item["unitPrice"].is_object() ? item["unitPrice"]
                                                                                           : Json::object();
            const double amount = numberAt(price, net ? "netAmount" : "grossAmount");
            // Both prices get the same amount, so it is found whichever of the two is read later.
            position.b2b = amount;
            position.b2c = amount;
            invoice.positions.append(position);
        }
    }
    invoice.sumBrutto = numberAt(total, "totalGrossAmount");
    invoice.sumNetto = numberAt(total, "totalNetAmount");
    invoice.tax = kDefaultTaxRate;
    invoice.header = doc::optionalString(json, "introduction");
    invoice.freeText = cleanUtf(doc::stringOr(json, "remark", QString()));
    invoice.b2b = false;
    invoice.status = doc::optionalString(json, "voucherStatus");
    invoice.claimed = doc::optionalNumber(json, "claimedGrossAmount");
    // The service has two discount fields and the model one value with a flag. An absolute
    // discount of 5.0 gives absolute = true and 5.0; with 0 there and a percentage of 10, absolute
    // is false and the value 10.
    const double absoluteDiscount = numberAt(total, "totalDiscountAbsolute");
    invoice.absolute = absoluteDiscount != 0.0;
    invoice.discount = absoluteDiscount != 0.0 ? absoluteDiscount : numberAt(total, "totalDiscountPercentage");
    invoice.lexInvoiceId = doc::optionalString(json, "id");
    invoice.lexContactId = doc::optionalString(address, "contactId");
    return invoice;
}

InvoiceOverview overviewFromVoucher(const Json &json)
{
    InvoiceOverview overview;
    overview.voucherStatus = doc::stringOr(json, "voucherStatus", QString());
    overview.voucherNumber = doc::stringOr(json, "voucherNumber", QString());
    overview.contactId = doc::optionalString(json, "contactId");
    overview.contactName = cleanUtf(doc::stringOr(json, "contactName", QString()));
    overview.sumBrutto = numberAt(json, "totalAmount");
    // A row without an open amount counts as wholly unpaid: its open sum is its total.
    overview.openSum = doc::numberOr(json, "openAmount", overview.sumBrutto);
    // The service names the instant with its offset; read that way it needs no correction by a day.
    const std::optional<QDateTime> date = optionalDate(json, "voucherDate");
    // The row needs a date, as isVoucherOf could not compare it otherwise; the other fields fall
    // back to empty or default values.
    if (!date)
        throw DocumentError("voucher without date");
    overview.voucherDate = Clock::toLocal(*date);
    overview.archived = doc::boolOr(json, "archived", false);
    overview.id = doc::optionalString(json, "id");
    return overview;
}

} // namespace corvalind::lexoffice
