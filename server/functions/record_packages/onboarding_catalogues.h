#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind::server {

class DocumentStorage;

// The ready-made device and fault catalogues a new shop may import in its first-run wizard. They ship with
// the server: their descriptions are documents of the template database that every signed-in user may read,
// their records a package named by the description's "cvdId", which only the record-package function opens.

// Writes the descriptions that are missing (the caller runs it inside a transaction). Servers that start together
// on one store write them once.
void seedOnboardingCatalogues(DocumentStorage &documents);

// The package of a catalogue, {family: [records]}; none for an id no catalogue has.
std::optional<Json> onboardingCataloguePackage(const QString &cvdId);

} // namespace corvalind::server
