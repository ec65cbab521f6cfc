#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace corvalind::server {

struct MultipartPart
{
    QString name;
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArrayView data; // inside the body: a file's bytes are never copied out of it
};

// Splits a multipart/form-data body, which must outlive the parts; std::nullopt when the body does not follow the
// boundary it names.
std::optional<std::vector<MultipartPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body);

} // namespace corvalind::server
