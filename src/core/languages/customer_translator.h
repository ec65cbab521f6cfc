#pragma once

#include <QString>

namespace corvalind {

// The languages of the self-registration customer form, in column order.
enum class Language { german, english, spanish, turkish };

// The customer form's labels and messages in four languages, looked up by their German wording.
class CustomerTranslator
{
public:
    // The text in the language; the German wording is matched in any mix of capitals. A wording the table
    // does not know is a mistake of the form and throws std::out_of_range.
    static QString getTranslation(const QString &germanText, Language language);
};

} // namespace corvalind
