#pragma once

#include <QString>

#include <optional>

namespace corvalind {

// The kinds of e-mail the shop sends, in index order; the index is stable, it numbers the shop's template
// documents and selects the kind's bit in the store's customEmailEnable mask.
enum class EmailCategory { job, kva, invoice, status, maintenance, b2bWelcome, thirdPartyKva };

inline constexpr int emailCategoryCount = 7;

constexpr int emailCategoryIndex(EmailCategory category) { return static_cast<int>(category); }
std::optional<EmailCategory> emailCategoryFromIndex(int index);

// The bit of the kind in customEmailEnable: 1 shifted left by the index.
constexpr int emailCategoryBit(EmailCategory category) { return 1 << emailCategoryIndex(category); }
constexpr bool isCustomEmailEnabled(int customEmailEnable, EmailCategory category)
{
    return (customEmailEnable & emailCategoryBit(category)) != 0;
}
constexpr int withCustomEmailEnabled(int customEmailEnable, EmailCategory category, bool enabled)
{
    return enabled ? (customEmailEnable | emailCategoryBit(category))
                   : (customEmailEnable & ~emailCategoryBit(category));
}

// The id of the kind's template document: the index plus 1 as decimal text ("1" is job, "7" thirdPartyKva).
QString emailTemplateDocumentId(EmailCategory category);
// The kind of a template document id; nothing for an id outside "1" to "7".
std::optional<EmailCategory> emailCategoryFromDocumentId(const QString &documentId);

// The name of the kind as written in code and documents ("job", "b2bWelcome", …).
QString emailCategoryName(EmailCategory category);

} // namespace corvalind
