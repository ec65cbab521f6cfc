#pragma once

#include <QString>

namespace corvalind {

// The languages of the customer form in the self-registration kiosk.
enum class Language { german, english, spanish, turkish };

// The customer form's texts in the kiosk's languages: the German text (any letter case) is the key; an
// unknown key comes back unchanged.
QString customerTranslation(const QString &key, Language language);

} // namespace corvalind
