/*
 * Builds a catalogue's description from its stored JSON document, with fallback values for missing
 * fields and blank optional texts treated as absent.
 */
#include "repositories/file_handling_repository/catalogue_category.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

namespace {

// Trimming serves the test alone: a text with content comes back with its surrounding spaces.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

CatalogueCategory CatalogueCategory::fromJson(const Json &json, const char *countKey)
{
    return {.categoryName = doc::stringOr(json, "categoryName", {}),
            .description = nonEmpty(doc::optionalString(json, "description")),
            .count = doc::intOr(json, countKey, 0),
            .cvdId = doc::stringOr(json, "cvdId", {}),
            .imageUrl = nonEmpty(doc::optionalString(json, "imageUrl"))};
}

} // namespace corvalind
