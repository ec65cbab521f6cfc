#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace corvalind::server {

struct MultipartPart
{
    QString name;
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArray data;
};

// Splits a multipart/form-data body; std::nullopt when the body does not follow the boundary it names.
std::optional<std::vector<MultipartPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body);

} // namespace corvalind::server
