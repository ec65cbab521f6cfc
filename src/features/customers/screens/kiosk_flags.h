#pragma once

#include "core/languages/customer_translator.h"

#include <QPixmap>
#include <QSize>
#include <QString>

namespace corvalind {

// The flag of a form language, drawn here (no image files): Germany, the United Kingdom, Spain, Turkey.
QPixmap drawLanguageFlag(Language language, const QSize &size);

// The name a language tile shows: "Deutsch", "English", "Español", "Türkçe".
QString languageName(Language language);

} // namespace corvalind
