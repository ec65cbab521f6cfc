#pragma once

#include <QString>

namespace corvalind {

// The largest record package the server writes (the size its package bucket takes), the same for the application
// that makes a package and the server that writes it.
inline constexpr qint64 kMaxRecordPackageBytes = 50LL * 1024 * 1024;

// Why a package of `bytes` is refused, with its size: "Das Datenpaket ist 63,2 MB groß; …".
QString recordPackageTooLarge(qint64 bytes);

} // namespace corvalind
