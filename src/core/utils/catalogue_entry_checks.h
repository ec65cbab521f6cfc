#pragma once

#include <QString>

#include <optional>

namespace corvalind {

// The checks of a catalogue entry named by an index and a name (faults, conditions, statuses) beyond being
// filled in: the German message, or nothing when the text passes.

// The index as typed is a whole number that the catalogue can store.
std::optional<QString> catalogueIndexProblem(const QString &text);
// A name of blanks only would show as an empty row in every list of the catalogue.
std::optional<QString> catalogueNameProblem(const QString &text);

} // namespace corvalind
