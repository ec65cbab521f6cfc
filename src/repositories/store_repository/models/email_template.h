#pragma once

#include "core/utils/email_category.h"
#include "core/utils/json.h"

#include <QString>

namespace corvalind {

// The shop's own template of one e-mail kind; its document id is the kind's index + 1.
struct EmailTemplate
{
    EmailCategory category = EmailCategory::job;
    QString subject;
    QString content;

    static QString documentId(EmailCategory category);
    // Reads the category from "$id"; throws DocumentError for an id outside "1".."7".
    static EmailTemplate fromJson(const Json &json);
    Json toJson() const; // "subject" and "content" only

    bool operator==(const EmailTemplate &) const = default;
};

} // namespace corvalind
