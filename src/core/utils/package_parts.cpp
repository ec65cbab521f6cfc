/*
 * Appends documents to one growing JSON text and hands it to the store when the next document
 * would exceed the limit. The current family is reopened in the new part, so it may span several.
 * beginFamily comes before the first add, and finish after the last, since it stores the
 * remainder.
 */
#include "core/utils/package_parts.h"

#include <utility>

namespace corvalind {

PackagePartWriter::PackagePartWriter(Store store, qint64 partBytes)
    : m_store(std::move(store))
    , m_partBytes(partBytes)
{ }

void PackagePartWriter::beginFamily(const std::string &family)
{
    m_family = family;
    openFamily();
}

void PackagePartWriter::openFamily()
{
    // An empty buffer starts a new object; otherwise the previous family's array is closed first.
    m_text += m_text.empty() ? "{" : "],";
    m_text += Json(m_family).dump();
    m_text += ":[";
    m_inFamily = 0;
}

void PackagePartWriter::add(const Json &document)
{
    // Invalid UTF-8 is replaced here; the strict handler would throw.
    addText(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void PackagePartWriter::addText(std::string_view text)
{
    // With a comma and the closing "]}".
    if (m_inPart > 0 && qint64(m_text.size() + text.size()) + 3 > m_partBytes) {
        storePart();
        openFamily();
    }
    if (m_inFamily > 0)
        m_text += ',';
    m_text += text;
    ++m_inFamily;
    ++m_inPart;
}

void PackagePartWriter::storePart()
{
    m_text += "]}";
    QByteArray part(m_text.data(), qsizetype(m_text.size()));
    m_text.clear();
    m_inPart = 0;
    m_store(std::move(part));
}

void PackagePartWriter::finish()
{
    if (!m_text.empty())
        storePart();
}

} // namespace corvalind
