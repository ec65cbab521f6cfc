#pragma once

#include "repositories/store_repository/models/store.h"

#include <QByteArray>
#include <QString>

namespace corvalind {

// What the demo shop's letter paper prints besides the shop's own data.
struct LetterPaperExtras
{
    QString owner; // "Inhaberin: …" in the footer
    QStringList openingHours;
};

// The shop's letter paper as a one-page A4 PDF, as a printer would make it for a real shop: the name and the
// contact lines at the top, a small sender line above the address window, and a footer with the address,
// the contact data and the opening hours. The documents print on it, so it leaves their areas blank.
// Needs a QGuiApplication (the bundled faces).
QByteArray demoLetterPaper(const Store &store, const LetterPaperExtras &extras);

} // namespace corvalind
