#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalind {

class JsonScanner;

// A record package of a backup ({family: [documents]}) kept as its text. The text is checked whole when read, but
// its documents are only found, never built: a restore sends the text on as it is, or cut at documents when it is
// larger than an upload takes or only some families are chosen.
class BackupPackage
{
public:
    // None when the text is no JSON. Throws UserMessage with the German reason unless it is an object whose every
    // member is a list of objects.
    static std::optional<BackupPackage> read(QByteArray text);
    // The package of documents at hand, written as text.
    static BackupPackage of(const Json &package);

    // The families in the order of the text, each once.
    QStringList keys() const;
    // Drops the families not named.
    void keepOnly(const QStringList &keys);
    // A family's list of documents, null when the package lacks it.
    Json family(std::string_view key) const;
    // The texts to upload, each of at most `partBytes` bytes (a single larger document makes a text of its own),
    // in the package's order; "{}" for a package without families.
    std::vector<QByteArray> texts(qint64 partBytes) const;

private:
    struct Span
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    struct Family
    {
        std::string key;
        Span list;
        std::vector<Span> documents;
    };

    explicit BackupPackage(QByteArray text);
    // False when the text is no JSON; `misshapen` tells why JSON is no package.
    bool outline(std::optional<QString> &misshapen);
    static qsizetype findDocuments(const JsonScanner &text, Family &family);
    void addFamily(Family family);
    QByteArrayView spanned(Span span) const { return QByteArrayView(m_text).sliced(span.begin, span.end - span.begin); }

    QByteArray m_text;
    std::vector<Family> m_families;
    // Whether the families are still those of the text, each once: the text then goes as it is.
    bool m_asWritten = true;
};

} // namespace corvalind
