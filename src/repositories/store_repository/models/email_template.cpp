/*
 * Converts mail templates, whose category lies only in the document id and not in the body toJson
 * writes.
 */
#include "repositories/store_repository/models/email_template.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

QString EmailTemplate::documentId(EmailCategory category) { return QString::number(int(category) + 1); }

EmailTemplate EmailTemplate::fromJson(const Json &json)
{
    bool ok = false;
    // Undoes documentId: "1" gives category 0. "0" gives -1 and is refused, as is a text that is
    // no number or an id past thirdPartyKva.
    const int index = doc::requireString(json, "$id").toInt(&ok) - 1;
    if (!ok || index < 0 || index > int(EmailCategory::thirdPartyKva))
        throw DocumentError("Unbekannte E-Mail-Vorlage");
    return {EmailCategory(index), doc::requireString(json, "subject"), doc::requireString(json, "content")};
}

Json EmailTemplate::toJson() const
{
    Json json = Json::object();
    json["subject"] = corvalind::toJson(subject);
    json["content"] = corvalind::toJson(content);
    return json;
}

} // namespace corvalind
