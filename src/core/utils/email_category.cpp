/*
 * Turns an e-mail kind into its document id or name and reads it back from an index or id; both
 * ways back end in emailCategoryFromIndex, whose range check decides what is a kind.
 */
#include "core/utils/email_category.h"

namespace corvalind {

std::optional<EmailCategory> emailCategoryFromIndex(int index)
{
    if (index < 0 || index >= emailCategoryCount)
        return std::nullopt;
    return static_cast<EmailCategory>(index);
}

QString emailTemplateDocumentId(EmailCategory category) { return QString::number(emailCategoryIndex(category) + 1); }

std::optional<EmailCategory> emailCategoryFromDocumentId(const QString &documentId)
{
    bool ok = false;
    const int number = documentId.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    // " 7 " gives index 6; "0" gives -1 and "8" gives 7, which the range check turns into nothing.
    return emailCategoryFromIndex(number - 1);
}

QString emailCategoryName(EmailCategory category)
{
    switch (category) {
    case EmailCategory::job:
        return QStringLiteral("job");
    case EmailCategory::kva:
        return QStringLiteral("kva");
    case EmailCategory::invoice:
        return QStringLiteral("invoice");
    case EmailCategory::status:
        return QStringLiteral("status");
    case EmailCategory::maintenance:
        return QStringLiteral("maintenance");
    case EmailCategory::b2bWelcome:
        return QStringLiteral("b2bWelcome");
    case EmailCategory::thirdPartyKva:
        return QStringLiteral("thirdPartyKva");
    }
    // Reached only by a value outside the enum; without a default case a compiler can warn of an
    // unnamed kind.
    return {};
}

} // namespace corvalind
