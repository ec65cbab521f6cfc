/*
 * Checks the text of a backup package in one pass and records where its families and documents
 * lie, without building the documents. read() runs outline(), which finds each list's documents
 * with findDocuments() and files the family with addFamily(); the other methods then work on the
 * recorded spans. The flag m_asWritten tells whether the text may be sent on unchanged, so
 * whatever makes the families differ from the text must clear it.
 */
#include "repositories/file_handling_repository/backup_package.h"

#include "core/utils/package_parts.h"
#include "repositories/common/user_message.h"
#include "repositories/file_handling_repository/json_scanner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// What an editor may put before the text; the parser passes over it, the server's reader does not.
constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

QString noListOfObjects(const std::string &key)
{
    return u"Der Eintrag \""_s + QString::fromStdString(key) + u"\" ist keine Liste von Objekten"_s;
}

} // namespace

// The families hold offsets into this text, not pointers, so a package can be moved or copied
// freely, but the text must not change once it is outlined.
BackupPackage::BackupPackage(QByteArray text)
    : m_text(std::move(text))
{ }

std::optional<BackupPackage> BackupPackage::read(QByteArray text)
{
    BackupPackage package(std::move(text));
    std::optional<QString> misshapen;
    // Broken JSON counts before a wrong shape: the text "[1" gives none, while "[1]" throws the
    // message about the missing backup object.
    if (!package.outline(misshapen))
        return std::nullopt;
    if (misshapen)
        throw UserMessage(*misshapen);
    return package;
}

BackupPackage BackupPackage::of(const Json &package)
{
    std::optional<BackupPackage> read = BackupPackage::read(dumpJson(package));
    if (!read)
        throw std::invalid_argument("a package that cannot be written as JSON");
    return *std::move(read);
}

// Every character is checked as the families and their documents are found. A text of the wrong shape is still
// read to its end: a text that is no JSON at all is told as such.
bool BackupPackage::outline(std::optional<QString> &misshapen)
{
    const JsonScanner text(m_text);
    qsizetype at = 0;
    // Spans count from the start of m_text, mark included, so the scan begins behind it. Clearing
    // the flag makes texts() put the package together anew, without the mark.
    if (QByteArrayView(m_text).startsWith(kByteOrderMark)) {
        at = kByteOrderMark.size();
        m_asWritten = false;
    }
    at = text.space(at);
    if (text.at(at) != '{') {
        misshapen = u"Die Datei enthält kein Backup-Objekt"_s;
        return text.space(text.value(at)) == text.size();
    }
    at = text.space(at + 1);
    if (text.at(at) == '}')
        return text.space(at + 1) == text.size();
    for (;;) {
        const Span key{at, text.string(at)};
        at = text.space(key.end);
        if (text.at(at) != ':')
            return false;
        Family family{parseJson(spanned(key)).get<std::string>(), {text.space(at + 1), 0}, {}};
        family.list.end = text.at(family.list.begin) == '[' ? findDocuments(text, family)
                                                            : text.value(family.list.begin, 1);
        if (family.list.end == JsonScanner::kNoJson)
            return false;
        // An empty list passes, and of several misshapen families the first is the one reported.
        const bool listOfObjects = text.at(family.list.begin) == '[' &&
            std::ranges::all_of(family.documents, [&text](Span document) { return text.at(document.begin) == '{'; });
        if (!listOfObjects && !misshapen)
            misshapen = noListOfObjects(family.key);
        at = text.space(family.list.end);
        addFamily(std::move(family));
        if (text.at(at) == '}')
            return text.space(at + 1) == text.size();
        if (text.at(at) != ',')
            return false;
        at = text.space(at + 1);
    }
}

// The documents of the list at the family's start; where the list ends.
qsizetype BackupPackage::findDocuments(const JsonScanner &text, Family &family)
{
    // Span ends are exclusive. In [{"a":1}, {"b":2}] with the bracket at 0, the documents span 1
    // to 8 and 10 to 17, and 18 is returned, just past the closing bracket.
    qsizetype at = text.space(family.list.begin + 1);
    if (text.at(at) == ']')
        return at + 1;
    for (;;) {
        const Span document{at, text.value(at, 2)};
        if (document.end == JsonScanner::kNoJson)
            return JsonScanner::kNoJson;
        family.documents.push_back(document);
        at = text.space(document.end);
        if (text.at(at) == ']')
            return at + 1;
        if (text.at(at) != ',')
            return JsonScanner::kNoJson;
        at = text.space(at + 1);
    }
}

// A key named twice holds what it was last given, as a parse of the text gives it.
void BackupPackage::addFamily(Family family)
{
    const auto named = std::ranges::find_if(m_families,
                                            [&family](const Family &known) { return known.key == family.key; });
    if (named == m_families.end()) {
        m_families.push_back(std::move(family));
        return;
    }
    *named = std::move(family);
    // The text still carries the earlier list too, so it no longer matches the families.
    m_asWritten = false;
}

QStringList BackupPackage::keys() const
{
    QStringList keys;
    for (const Family &family : m_families)
        keys.append(QString::fromStdString(family.key));
    return keys;
}

void BackupPackage::keepOnly(const QStringList &keys)
{
    // Only the outline shrinks while the text keeps the dropped families, so a single drop rules
    // out sending it whole. A flag already cleared stays cleared.
    const auto dropped = std::erase_if(
        m_families, [&keys](const Family &family) { return !keys.contains(QString::fromStdString(family.key)); });
    m_asWritten = m_asWritten && dropped == 0;
}

Json BackupPackage::family(std::string_view key) const
{
    const auto named = std::ranges::find_if(m_families, [key](const Family &family) { return family.key == key; });
    return named == m_families.end() ? Json() : parseJson(spanned(named->list));
}

std::vector<QByteArray> BackupPackage::texts(qint64 partBytes) const
{
    if (m_asWritten && m_text.size() <= partBytes)
        return {m_text};
    std::vector<QByteArray> texts;
    PackagePartWriter parts([&texts](QByteArray text) { texts.push_back(std::move(text)); }, partBytes);
    for (const Family &family : m_families) {
        parts.beginFamily(family.key);
        for (const Span &document : family.documents) {
            // The document's bytes are handed on as they stand, spacing and number spelling
            // included, without being parsed and written again.
            const QByteArrayView text = spanned(document);
            parts.addText(std::string_view(text.data(), std::size_t(text.size())));
        }
    }
    parts.finish();
    if (texts.empty())
        texts.emplace_back("{}");
    return texts;
}

} // namespace corvalind
