#include "repositories/job_repository/entities/job_entity.h"

#include "core/logger.h"
#include "core/utils/text_utils.h"
#include "repositories/common/document_reader.h"
#include "repositories/customer_repository/entities/customer_entity.h"
#include "repositories/error_repository/entities/error_entity.h"

#include <algorithm>

namespace corvalind {

namespace {

// Plain text such as "Walk-in" is no JSON and is returned unchanged. The text "42" is valid JSON
// but no object, so it stays as it is too. Only an embedded customer object is shortened to its
// label.
QString customerLabel(const QString &stored)
{
    const auto snapshot = tryParseJson(stored.toUtf8());
    if (!snapshot || !snapshot->is_object())
        return stored;
    try {
        return CustomerEntity::fromEmbeddedJson(*snapshot).toShortString();
    } catch (const DocumentError &) {
        // An embedded customer that cannot be read does not cost the job: the raw text is shown
        // instead. Only DocumentError is caught, so other exceptions still leave this function.
        return stored;
    }
}

QList<Error> faultsAt(const Json &json)
{
    QList<Error> faults;
    for (const Json &element : doc::requireArray(json, "error")) {
        // This only logs. The element is still handed to the decoder below, which decides whether
        // it can be read.
        if (!element.is_string())
            Logger::instance().error(QStringLiteral("Fehler eines Auftrags ist kein JSON-Text: ") +
                                     dumpJsonString(element));
        faults.append(ErrorEntity::fromJson(doc::decodeNestedOrMap(element, "error")));
    }
    return faults;
}

// Keeps a missing list apart from an empty one: the first gives none, the second a list without
// items. jsonTexts keeps the same difference when writing. One element that cannot be read fails
// the whole list, and with it the job.
template <typename Item, typename Read>
std::optional<QList<Item>> nestedListAt(const Json &json, std::string_view key, Read read)
{
    if (doc::isMissing(json, key))
        return std::nullopt;
    QList<Item> items;
    for (const Json &element : doc::requireArray(json, key))
        items.append(read(doc::decodeNestedOrMap(element, key)));
    return items;
}

std::optional<QList<JobHistorie>> historieAt(const Json &json)
{
    auto entries = nestedListAt<JobHistorie>(json, "historie", &JobHistorie::fromJson);
    // Newest first, whatever the stored order. The stable sort leaves entries with the same time
    // in the order they were stored.
    if (entries)
        std::stable_sort(entries->begin(), entries->end(),
                         [](const JobHistorie &a, const JobHistorie &b) { return a.datum > b.datum; });
    return entries;
}

// A serial number or lock code stored as a number keeps its digits; a missing one is empty.
QString textFormOrEmpty(const Json &json, std::string_view key)
{
    return doc::isMissing(json, key) ? QString() : doc::textForm(json.at(key));
}

// The discount may be stored as a number or as a numeric text; a job without one has no discount.
std::optional<double> rabattAt(const Json &json)
{
    if (doc::isMissing(json, "rabatt"))
        return std::nullopt;
    const Json &value = json.at("rabatt");
    if (value.is_number())
        return value.get<double>();
    bool ok = false;
    // The conversion uses the C locale: "12.5" gives 12.5, while "12,5" is refused with an
    // exception and not read as 12 or as no discount.
    const double parsed = doc::textForm(value).trimmed().toDouble(&ok);
    if (!ok)
        throw DocumentError("Dokumentfeld \"rabatt\": keine Zahl");
    return parsed;
}

std::optional<qint64> pinAt(const Json &json)
{
    if (doc::isMissing(json, "pin"))
        return std::nullopt;
    const Json &value = json.at("pin");
    if (value.is_number_integer())
        return value.get<qint64>();
    // A float passes only if it is whole: 42.0 becomes 42, while 12.5 falls through, is no text
    // either and ends in the exception below.
    if (value.is_number_float() && value.get<double>() == double(qint64(value.get<double>())))
        return qint64(value.get<double>());
    bool ok = false;
    const qint64 parsed = value.is_string() ? doc::textForm(value).toLongLong(&ok, 10) : 0;
    if (!ok)
        throw DocumentError("Dokumentfeld \"pin\": keine ganze Zahl");
    return parsed;
}

std::optional<DeliveryNote> deliveryNoteAt(const Json &json)
{
    const auto text = doc::optionalString(json, "deliveryNote");
    // An empty text means no delivery note, so it must not reach the decoder, for which it would
    // not be valid JSON.
    if (!text || text->isEmpty())
        return std::nullopt;
    // The free text lives in a document field of its own, beside the note's JSON, and is joined to
    // the note here. toJson splits the two again.
    return DeliveryNote::fromJson(doc::decodeNested(*text, "deliveryNote"),
                                  doc::stringOr(json, "deliveryNoteFreetext", QString()));
}

// Writes each item as a separate JSON text, the form nestedListAt unpacks. None becomes null and
// an empty list becomes [], so neither turns into the other after a save.
template <typename Item>
Json jsonTexts(const std::optional<QList<Item>> &items)
{
    if (!items)
        return nullptr;
    Json texts = Json::array();
    for (const Item &item : *items)
        texts.push_back(dumpJson(item.toJson()).toStdString());
    return texts;
}

Json notesText(const QString &notes) { return doc::optionalToJson(checkIfEmpty(notes)); }

} // namespace

// Fills only the id, the number and the reason; the other fields keep their defaults. Such a job
// must not be saved, since toJson would write those defaults over the stored document.
Job JobEntity::unreadable(const Json &json, const QString &reason)
{
    Job job;
    job.id = doc::stringOr(json, "$id", {});
    // The number itself may be what made the document unreadable, so reading it again here must
    // not throw out of the fallback.
    try {
        job.number = textFormOrEmpty(json, "number");
    } catch (const std::exception &) {
        // The number is what the row shows; without it the row still stands for the document.
    }
    job.unreadable = reason;
    return job;
}

// Throws if customer, group, manufacturer, modell or the error list is missing or of the wrong
// kind. The other fields have a default or may be absent, but a value that is present in a bad
// form, such as a discount that is no number, also throws.
Job JobEntity::fromJson(const Json &json, const std::optional<Status> &status)
{
    Job job;
    job.number = textFormOrEmpty(json, "number");
    // Only the label is kept in the model. The embedded customer record is not, which matters when
    // the job is written back.
    job.customer = customerLabel(doc::requireString(json, "customer"));
    job.status = status;
    // Read from the document even when a status record is given, so a name is available if the
    // record could not be loaded.
    job.statusName = doc::optionalString(json, "status");
    job.storage = doc::stringOr(json, "storage", {});
    job.notes = doc::stringOr(json, "notes", {});
    job.worker = doc::optionalString(json, "worker");
    job.group = doc::requireString(json, "group");
    job.manufacturer = doc::requireString(json, "manufacturer");
    job.modell = doc::requireString(json, "modell");
    job.color = doc::stringOr(json, "color", {});
    job.imei = textFormOrEmpty(json, "imei");
    job.additions = doc::stringOr(json, "additions", {});
    job.condition = doc::stringOr(json, "condition", {});
    job.conditionNotes = doc::stringOr(json, "conditionNotes", {});
    job.code = textFormOrEmpty(json, "code");
    job.error = faultsAt(json);
    job.errorNotes = doc::stringOr(json, "errorNotes", {});
    job.kva = doc::boolOr(json, "kva", false);
    job.kvaFrom = doc::stringOr(json, "kvaFrom", {});
    job.internalNotes = doc::stringOr(json, "internalNotes", {});
    job.historie = historieAt(json);
    job.repairCost = doc::stringOr(json, "repairCost", {});
    job.checklist = nestedListAt<ChecklistItem>(json, "checklist", &ChecklistItem::fromJson);
    job.loanerID = doc::stringOr(json, "loanerID", {});
    job.signedCreated = doc::boolOr(json, "signedCreated", false);
    job.signedFinished = doc::boolOr(json, "signedFinished", false);
    job.signatureIDCreated = doc::stringOr(json, "signatureIDCreated", {});
    job.signatureIDFinished = doc::stringOr(json, "signatureIDFinished", {});
    job.branchID = doc::stringOr(json, "branchID", {});
    job.usedParts = doc::textListOr(json, "usedParts");
    job.storedParts = doc::textListOr(json, "storedParts");
    job.rabatt = rabattAt(json);
    job.returnCard = doc::optionalString(json, "returnCard");
    job.externalAccess = doc::boolOr(json, "externalAccess", false);
    job.pin = pinAt(json);
    job.externalKvaId = doc::optionalString(json, "externalKvaID");
    job.deliveryNote = deliveryNoteAt(json);
    job.reference = doc::optionalString(json, "reference");
    job.maintenanceID = doc::optionalString(json, "maintenanceID");
    job.archived = doc::boolOr(json, "archived", false);
    job.customerId = doc::optionalString(json, "customerID");
    job.statusId = doc::optionalString(json, "statusID");
    job.deviceID = doc::optionalString(json, "deviceID");
    job.storagePlaceId = doc::optionalString(json, "storagePlaceID");
    job.conditionID = doc::optionalString(json, "conditionID");
    job.process = doc::optionalString(json, "process");
    job.trackingNumber = doc::optionalString(json, "trackingNumber");
    job.deliveryService = doc::optionalString(json, "deliveryService");
    job.jobSum = doc::optionalNumber(json, "jobSum");
    job.extraFields = nestedListAt<ExtraFieldValue>(json, "extraFields", &ExtraFieldValue::fromJson);
    job.id = doc::stringOr(json, "$id", {});
    // The backend maintains both times. A document without them gets the fixed legacy time, and
    // toJson writes neither.
    job.updatedAt = doc::dateOr(json, "$updatedAt", doc::legacyDocumentTime());
    job.createdAt = doc::dateOr(json, "$createdAt", doc::legacyDocumentTime());
    return job;
}

Json JobEntity::toJson(const Job &job, const QString &storeId, const std::optional<Customer> &passedCustomer)
{
    using corvalind::toJson;
    using doc::optionalToJson;
    Json json = Json::object();
    json["number"] = toJson(job.number);
    // Pass the customer whenever the embedded record is to be stored. Without it the model's label
    // is written, which carries no customer record for later reads.
    json["customer"] = passedCustomer
        ? Json(dumpJson(CustomerEntity::toJson(*passedCustomer, storeId, true, false)).toStdString())
        : toJson(job.customer);
    // The record's name wins over the stored one, but the id written next comes from job.statusId
    // and not from the record. Code that changes the status has to set both, or name and id drift
    // apart.
    json["status"] = toJson(job.status ? job.status->name : job.statusName.value_or(QString()));
    json["statusID"] = optionalToJson(job.statusId);
    json["storage"] = toJson(job.storage);
    json["notes"] = notesText(job.notes);
    json["worker"] = optionalToJson(job.worker);
    json["group"] = toJson(job.group);
    json["manufacturer"] = toJson(job.manufacturer);
    json["modell"] = toJson(job.modell);
    json["color"] = toJson(job.color);
    json["imei"] = toJson(job.imei);
    json["additions"] = toJson(job.additions);
    json["condition"] = toJson(job.condition);
    json["conditionNotes"] = notesText(job.conditionNotes);
    json["code"] = toJson(job.code);
    Json faults = Json::array();
    // The job list's fault filter looks for exactly this text, store id included.
    for (const Error &fault : job.error)
        faults.push_back(ErrorEntity::embeddedText(fault, storeId).toStdString());
    json["error"] = faults;
    json["errorNotes"] = notesText(job.errorNotes);
    json["kva"] = job.kva;
    json["kvaFrom"] = toJson(job.kvaFrom);
    json["internalNotes"] = toJson(job.internalNotes);
    json["historie"] = jsonTexts(job.historie);
    json["repairCost"] = toJson(job.repairCost);
    json["checklist"] = jsonTexts(job.checklist);
    json["loanerID"] = toJson(job.loanerID);
    json["storeID"] = corvalind::toJson(storeId);
    json["signedCreated"] = job.signedCreated;
    json["signedFinished"] = job.signedFinished;
    json["signatureIDCreated"] = toJson(job.signatureIDCreated);
    json["signatureIDFinished"] = toJson(job.signatureIDFinished);
    json["branchID"] = toJson(job.branchID);
    json["usedParts"] = toJson(job.usedParts);
    json["storedParts"] = toJson(job.storedParts);
    json["rabatt"] = optionalToJson(job.rabatt);
    // An empty card is stored as null, so jobs without a card share no value that a card search
    // could match.
    json["returnCard"] = job.returnCard && !job.returnCard->isEmpty() ? toJson(*job.returnCard) : Json(nullptr);
    // Derived from the delivery note, not from job.externalAccess: with a note it is true, without
    // one false.
    json["externalAccess"] = job.deliveryNote.has_value();
    json["pin"] = optionalToJson(job.pin);
    json["externalKvaID"] = optionalToJson(job.externalKvaId);
    json["deliveryNote"] = job.deliveryNote ? Json(dumpJson(job.deliveryNote->toJson()).toStdString()) : Json(nullptr);
    // The free text goes with its note: a job without a note clears both fields.
    json["deliveryNoteFreetext"] = job.deliveryNote ? optionalToJson(job.deliveryNote->deliveryNoteFreetext)
                                                    : Json(nullptr);
    json["reference"] = optionalToJson(job.reference);
    json["maintenanceID"] = optionalToJson(job.maintenanceID);
    json["archived"] = job.archived;
    json["customerID"] = optionalToJson(job.customerId);
    json["deviceID"] = optionalToJson(job.deviceID);
    json["conditionID"] = optionalToJson(job.conditionID);
    json["storagePlaceID"] = optionalToJson(job.storagePlaceId);
    json["process"] = optionalToJson(job.process);
    json["trackingNumber"] = optionalToJson(job.trackingNumber);
    json["deliveryService"] = optionalToJson(job.deliveryService);
    json["jobSum"] = optionalToJson(job.jobSum);
    if (job.extraFields) {
        Json values = Json::array();
        // Unlike historie and checklist, these values are stored as JSON objects and not as texts.
        // nestedListAt reads both forms.
        for (const ExtraFieldValue &value : *job.extraFields)
            values.push_back(value.toJson());
        json["extraFields"] = values;
    } else {
        json["extraFields"] = nullptr;
    }
    return json;
}

} // namespace corvalind
