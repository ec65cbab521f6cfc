/*
 * Cuts a form body into its parts by walking from one boundary line to the next. The boundary
 * comes from the Content-Type header, and each part's own headers fill its name, file name and
 * type. A body that breaks the expected shape anywhere gives no parts at all, even if earlier ones
 * were read.
 */
#include "server/http/multipart.h"

#include <QRegularExpression>

namespace corvalind::server {

namespace {

std::optional<QByteArray> boundaryOf(const QByteArray &contentType)
{
    static const QRegularExpression pattern(QStringLiteral("boundary=(?:\"([^\"]+)\"|([^;\\s]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromLatin1(contentType));
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data") || !match.hasMatch())
        return std::nullopt;
    // Group 1 holds a quoted boundary, which may contain blanks or semicolons; it is empty when
    // the plain form matched.
    const QString boundary = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    return boundary.toLatin1();
}

// Reads name="…" and filename="…" (and the RFC 5987 filename*=UTF-8''…) of a Content-Disposition header.
void readDisposition(const QByteArray &header, MultipartPart &part)
{
    const QString text = QString::fromUtf8(header);
    // The start or ';' demanded before the key keeps this from matching the end of filename="…".
    static const QRegularExpression name(QStringLiteral("(?:^|;)\\s*name=\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression fileName(QStringLiteral("(?:^|;)\\s*filename=\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression extended(QStringLiteral("(?:^|;)\\s*filename\\*=UTF-8''([^;\\s]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const auto match = name.match(text); match.hasMatch())
        part.name = match.captured(1);
    if (const auto match = fileName.match(text); match.hasMatch())
        part.fileName = match.captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    // Read last, so it wins over a plain filename. The escapes are undone as bytes before the
    // UTF-8 is read, since one character may span several: %E2%82%AC is €.
    if (const auto match = extended.match(text); match.hasMatch())
        part.fileName = QString::fromUtf8(QByteArray::fromPercentEncoding(match.captured(1).toLatin1()));
}

} // namespace

std::optional<std::vector<MultipartPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    const auto boundary = boundaryOf(contentType);
    if (!boundary)
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    qsizetype position = body.indexOf(delimiter);
    if (position < 0)
        return std::nullopt;
    std::vector<MultipartPart> parts;
    for (;;) {
        // Each round starts with `position` on a delimiter. What follows decides: "--" ends the
        // body, a line break opens a part.
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            return parts;
        if (body.mid(position, 2) != "\r\n")
            return std::nullopt;
        position += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", position);
        if (headersEnd < 0)
            return std::nullopt;
        MultipartPart part;
        for (const QByteArray &line : body.mid(position, headersEnd - position).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (key == "content-disposition")
                readDisposition(value, part);
            else if (key == "content-type")
                part.contentType = value;
        }
        const qsizetype dataStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is not part of the
        // data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = QByteArrayView(body).sliced(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        // Skips that line break, to stand on the delimiter as the loop expects.
        position = next + 2;
    }
}

} // namespace corvalind::server
