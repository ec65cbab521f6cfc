#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace corvalind::appwrite {

using QueryItems = QList<std::pair<QString, QString>>;

// Percent-encodes every key and value, so "+" travels as %2B and is not read back as a blank.
QByteArray encodeQueryItems(const QueryItems &items);

// endpoint + path + "?" + encoded items; path segments must already be encoded (see pathSegment).
QUrl buildUrl(const QString &endpoint, const QString &path, const QueryItems &items = {});

// An id or other caller text made safe to stand as one segment of a path.
QString pathSegment(const QString &text);

// "queries[0]" = first query, "queries[1]" = second, ...
QueryItems queryItems(const QStringList &queries);

} // namespace corvalind::appwrite
