#include "repositories/store_repository/models/email_template.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

QString EmailTemplate::documentId(EmailCategory category) { return emailTemplateDocumentId(category); }

EmailTemplate EmailTemplate::fromJson(const Json &json)
{
    const auto category = emailCategoryFromDocumentId(doc::requireString(json, "$id"));
    if (!category)
        throw DocumentError("Unbekannte E-Mail-Vorlage");
    return {*category, doc::requireString(json, "subject"), doc::requireString(json, "content")};
}

Json EmailTemplate::toJson() const
{
    Json json = Json::object();
    json["subject"] = corvalind::toJson(subject);
    json["content"] = corvalind::toJson(content);
    return json;
}

} // namespace corvalind
