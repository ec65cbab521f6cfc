/*
 * Converts invoices, their lines and payments between the models and the JSON documents of the
 * database. An invoice embeds its customer and each of its lines as JSON texts, so reading decodes
 * these nested texts and writing dumps them again. The require readers mark the fields a document
 * must have, while the optional and default readers accept documents without the field. The two
 * directions are not exact mirrors: ids, the product of a line and some derived fields pass one
 * way only.
 */
#include "repositories/invoice_repository/entities/invoice_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/part_repository/entities/part_entity.h"

namespace corvalind {

namespace {

// A missing key and a value that isn't text both give none; just a text reaches the date parser.
std::optional<QDateTime> optionalDate(const Json &json, std::string_view key)
{
    if (doc::isMissing(json, key) || !json.at(key).is_string())
        return std::nullopt;
    return parseIsoDate(QString::fromStdString(json.at(key).get<std::string>()));
}

// No date becomes an explicit null, so the key is still part of the document.
Json optionalDateToJson(const std::optional<QDateTime> &value)
{
    return value ? corvalind::toJson(toIsoString(*value)) : Json();
}

// Keeps a missing list apart from an empty one; toJson writes the first as null and the second as
// an empty list.
std::optional<QStringList> optionalTextList(const Json &json, std::string_view key)
{
    if (doc::isMissing(json, key))
        return std::nullopt;
    return doc::requireTextList(json, key);
}

// The catalogue product a stored line may carry, as a nested JSON text of its document.
std::optional<Part> productFromJson(const Json &json)
{
    if (doc::isMissing(json, "product"))
        return std::nullopt;
    return PartEntity::fromJson(doc::decodeNestedOrMap(json.at("product"), "product"));
}

} // namespace

// A line must have a number and a count; prices and tax fall back to 0. The product is only read
// here: positionToJson writes the part ids but not the product.
InvoicePosition InvoiceEntity::positionFromJson(const Json &json)
{
    InvoicePosition position;
    position.product = productFromJson(json);
    position.partId = doc::textListOr(json, "partId");
    position.name = doc::optionalString(json, "name");
    position.description = doc::optionalString(json, "description");
    position.partNumber = doc::optionalString(json, "pN");
    position.number = doc::requireInt(json, "number");
    position.count = doc::requireNumber(json, "count");
    position.b2b = doc::numberOr(json, "b2b", 0.0);
    position.b2c = doc::numberOr(json, "b2c", 0.0);
    position.tax = doc::numberOr(json, "tax", 0.0);
    return position;
}

Json InvoiceEntity::positionToJson(const InvoicePosition &position)
{
    Json json = Json::object();
    json["partId"] = corvalind::toJson(position.partId);
    json["name"] = doc::optionalToJson(position.name);
    json["description"] = doc::optionalToJson(position.description);
    // The stored key for the part number is "pN"; positionFromJson reads the same key, so the two
    // must change together.
    json["pN"] = doc::optionalToJson(position.partNumber);
    json["number"] = position.number;
    json["count"] = position.count;
    json["b2b"] = position.b2b;
    json["b2c"] = position.b2c;
    // The rate the sums were computed with, so the stored line and the stored sums agree.
    json["tax"] = position.taxRate();
    return json;
}

// The id comes from the document's own "$id" and is empty when the JSON has none.
InvoicePayment InvoiceEntity::paymentFromJson(const Json &json)
{
    InvoicePayment payment;
    payment.date = doc::requireDate(json, "date");
    payment.sum = doc::requireNumber(json, "sum");
    payment.invoiceID = doc::requireString(json, "invoiceID");
    payment.paymentType = doc::optionalString(json, "paymentType");
    payment.id = doc::stringOr(json, "$id", QString());
    return payment;
}

// The payment's id is left out, so a caller that needs it must pass it separately.
Json InvoiceEntity::paymentToJson(const InvoicePayment &payment)
{
    Json json = Json::object();
    json["date"] = corvalind::toJson(toIsoString(payment.date));
    json["sum"] = payment.sum;
    json["invoiceID"] = corvalind::toJson(payment.invoiceID);
    json["paymentType"] = doc::optionalToJson(payment.paymentType);
    return json;
}

// Fills just what the invoice document holds. Cancellation, open state, payments and open sum are
// not set here, because they come from documents of their own and are joined by
// InvoiceRepository::loadInvoiceStatusDetails.
Invoice InvoiceEntity::fromJson(const Json &json)
{
    Invoice invoice;
    invoice.invoiceNumber = doc::requireString(json, "number");
    invoice.date = doc::requireDate(json, "date");
    invoice.deliveryDate = optionalDate(json, "deliveryDate");
    invoice.customer = CustomerEntity::fromJson(doc::decodeNestedOrMap(doc::require(json, "customer"), "customer"));
    // Every list entry is a JSON text of its own, the form toJson writes, and the stored order of
    // the lines is kept.
    for (const QString &text : doc::requireTextList(json, "positions"))
        invoice.positions << positionFromJson(doc::decodeNested(text, "positions"));
    invoice.sumBrutto = doc::requireNumber(json, "sumBrutto");
    // The net sum may be missing and then reads as 0, while the gross sum above is required.
    invoice.sumNetto = doc::numberOr(json, "sumNetto", 0.0);
    invoice.tax = doc::requireNumber(json, "tax");
    invoice.header = doc::optionalString(json, "header");
    invoice.freeText = doc::stringOr(json, "freeText", QString());
    invoice.b2b = doc::requireBool(json, "b2b");
    invoice.taxID = doc::stringOr(json, "taxID", QString());
    invoice.jobIds = optionalTextList(json, "jobIds");
    invoice.customerId = doc::optionalString(json, "customerID");
    invoice.lexContactId = doc::optionalString(json, "lexContactId");
    invoice.id = doc::requireString(json, "$id");
    invoice.lexInvoiceId = doc::optionalString(json, "lexInvoiceId");
    invoice.status = doc::optionalString(json, "status");
    invoice.claimed = doc::optionalNumber(json, "claimed");
    invoice.discount = doc::numberOr(json, "discount", 0.0);
    invoice.absolute = doc::boolOr(json, "absolute", false);
    return invoice;
}

// The store id is a parameter because it is written to the document but not read back into the
// model by fromJson. The stored sums are taken from the invoice as they are and not recalculated
// from its lines.
Json InvoiceEntity::toJson(const Invoice &invoice, const QString &storeId, InvoiceWriteOptions options)
{
    Json positions = Json::array();
    // Each line is dumped to text before it is added, since fromJson expects a list of texts and
    // not of objects.
    for (const InvoicePosition &position : invoice.positions)
        positions.push_back(dumpJson(positionToJson(position)).toStdString());

    Json json = Json::object();
    json["number"] = corvalind::toJson(invoice.invoiceNumber);
    json["date"] = corvalind::toJson(toIsoString(invoice.date));
    json["deliveryDate"] = optionalDateToJson(invoice.deliveryDate);
    json["customer"] = dumpJson(CustomerEntity::toJson(invoice.customer, storeId)).toStdString();
    json["positions"] = positions;
    json["sumBrutto"] = invoice.sumBrutto;
    json["sumNetto"] = invoice.sumNetto;
    json["tax"] = invoice.tax;
    json["header"] = doc::optionalToJson(invoice.header);
    json["freeText"] = corvalind::toJson(invoice.freeText);
    json["b2b"] = invoice.b2b;
    json["taxID"] = corvalind::toJson(invoice.taxID);
    json["jobIds"] = invoice.jobIds ? corvalind::toJson(*invoice.jobIds) : Json();
    // With updateFromLexoffice the id of the embedded customer is written and invoice.customerId
    // is ignored; otherwise customerId is written, or null when it is not set.
    json["customerID"] = options.updateFromLexoffice ? corvalind::toJson(invoice.customer.id)
                                                     : doc::optionalToJson(invoice.customerId);
    json["lexContactId"] = doc::optionalToJson(invoice.lexContactId);
    json["storeID"] = corvalind::toJson(storeId);
    json["lexInvoiceId"] = doc::optionalToJson(invoice.lexInvoiceId);
    json["status"] = doc::optionalToJson(invoice.status);
    json["claimed"] = doc::optionalToJson(invoice.claimed);
    json["discount"] = doc::optionalToJson(invoice.discount);
    json["absolute"] = doc::optionalToJson(invoice.absolute);
    // The invoice list searches the customer by this text.
    json["customerSummary"] = corvalind::toJson(invoice.customer.toString());
    // With the default options the document has no "$id". As fromJson requires one, such JSON
    // can't be read back until the id is added.
    if (!options.uploadJson)
        json["$id"] = corvalind::toJson(invoice.id);
    return json;
}

} // namespace corvalind
