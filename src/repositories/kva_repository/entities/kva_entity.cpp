/*
 * Converts an estimate between its model and its stored document. Plain fields map one to one, but
 * position groups are nested: the document holds a list of texts, and each text is itself a JSON
 * list of positions. Both directions must use the same keys, since most fields are required when
 * read.
 */
#include "repositories/kva_repository/entities/kva_entity.h"

#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {

// Each text is one group, in stored order: two texts holding two positions and one position give a
// group of two and a group of one.
QList<KvaGroup> groupsAt(const Json &json, std::string_view key)
{
    QList<KvaGroup> groups;
    for (const QString &text : doc::requireTextList(json, key)) {
        const Json list = doc::decodeNested(text, key);
        // Anything but a list throws instead of turning into an empty group. A stored "[]" is
        // valid and gives an empty group.
        if (!list.is_array())
            throw DocumentError("Dokumentfeld \"" + std::string(key) + "\": Gruppe ist keine Liste");
        KvaGroup group;
        for (const Json &position : list)
            group.append(KvaEntity::positionFromJson(position));
        groups.append(group);
    }
    return groups;
}

// The reverse of groupsAt. An empty group is written as "[]", so the number and order of the
// groups survive saving and loading.
Json groupTexts(const QList<KvaGroup> &groups)
{
    Json texts = Json::array();
    for (const KvaGroup &group : groups) {
        Json list = Json::array();
        for (const KvaPosition &position : group)
            list.push_back(KvaEntity::positionToJson(position));
        texts.push_back(dumpJson(list).toStdString());
    }
    return texts;
}

} // namespace

KvaPosition KvaEntity::positionFromJson(const Json &json)
{
    // The values fill d, p, r and s in the order of their declaration, so reordering the struct's
    // members would mix them up. Description and price must be there; the second price may be
    // missing, and the selection falls back to false.
    return {doc::requireString(json, "d"), doc::requireNumber(json, "p"), doc::optionalNumber(json, "r"),
            doc::boolOr(json, "s", false)};
}

Json KvaEntity::positionToJson(const KvaPosition &position)
{
    Json json = Json::object();
    // The namespace is spelled out because KvaEntity's own toJson hides the free function inside
    // the member functions.
    json["d"] = corvalind::toJson(position.d);
    json["p"] = position.p;
    json["r"] = doc::optionalToJson(position.r);
    json["s"] = position.s;
    return json;
}

Kva KvaEntity::fromJson(const Json &json)
{
    Kva kva;
    kva.jobId = doc::requireString(json, "jobId");
    kva.customerId = doc::requireString(json, "customerId");
    kva.jobNumber = doc::requireString(json, "jobNumber");
    kva.kvaPrice = doc::requireNumber(json, "kvaPrice");
    kva.kvaDescription = doc::requireString(json, "kvaDescription");
    kva.requiredPositions = groupsAt(json, "requiredPositions");
    kva.optionalPositions = groupsAt(json, "optionalPositions");
    kva.kvaNetto = doc::requireBool(json, "kvaNetto");
    // This key starts with a capital letter, unlike its neighbours, and toJson writes it the same
    // way.
    kva.status = doc::requireString(json, "Status");
    kva.statusType = statusTypeFromNumber(doc::requireInt(json, "statusType"));
    kva.declineReason = doc::optionalString(json, "declineReason");
    kva.version = doc::requireInt(json, "version");
    // Appwrite's own document id. toJson leaves it out, because an update passes the id beside the
    // document.
    kva.id = doc::optionalString(json, "$id");
    kva.date = doc::requireDate(json, "date");
    return kva;
}

Json KvaEntity::toJson(const Kva &kva)
{
    Json json = Json::object();
    json["jobId"] = corvalind::toJson(kva.jobId);
    json["customerId"] = corvalind::toJson(kva.customerId);
    json["jobNumber"] = corvalind::toJson(kva.jobNumber);
    json["kvaPrice"] = kva.kvaPrice;
    json["kvaDescription"] = corvalind::toJson(kva.kvaDescription);
    json["requiredPositions"] = groupTexts(kva.requiredPositions);
    json["optionalPositions"] = groupTexts(kva.optionalPositions);
    json["kvaNetto"] = kva.kvaNetto;
    json["Status"] = corvalind::toJson(kva.status);
    // The enum's number is what is stored and what listAllPotentialKvas queries for, so
    // renumbering StatusType would change the meaning of existing documents.
    json["statusType"] = int(kva.statusType);
    json["declineReason"] = doc::optionalToJson(kva.declineReason);
    json["version"] = kva.version;
    json["date"] = corvalind::toJson(toIsoString(kva.date));
    return json;
}

} // namespace corvalind
