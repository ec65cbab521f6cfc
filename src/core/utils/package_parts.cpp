#include "core/utils/package_parts.h"

#include <stdexcept>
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
    m_text += m_text.empty() ? "{" : "],";
    m_text += Json(m_family).dump();
    m_text += ":[";
    m_inFamily = 0;
}

void PackagePartWriter::add(const Json &document)
{
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);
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

std::vector<QByteArray> packagePartTexts(const Json &package, qint64 partBytes)
{
    std::vector<QByteArray> texts;
    PackagePartWriter parts([&texts](QByteArray text) { texts.push_back(std::move(text)); }, partBytes);
    for (const auto &[family, documents] : package.items()) {
        if (!documents.is_array())
            throw std::invalid_argument("the package member " + family + " is no list");
        parts.beginFamily(family);
        for (const Json &document : documents)
            parts.add(document);
    }
    parts.finish();
    if (texts.empty())
        texts.emplace_back("{}");
    return texts;
}

} // namespace corvalind
