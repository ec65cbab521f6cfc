/*
 * Builds the German refusal message for an oversized record package, giving both its size and the
 * limit in megabytes.
 */
#include "core/utils/record_package_limit.h"

#include <QLocale>

namespace corvalind {

namespace {

QString packageMegabytes(qint64 bytes)
{
    // Divides by 1024 × 1024 and writes a decimal comma: 52428800 bytes become "50,0 MB".
    return QLocale(QLocale::German, QLocale::Germany).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) +
        QStringLiteral(" MB");
}

} // namespace

QString recordPackageTooLarge(qint64 bytes)
{
    return QStringLiteral("Das Datenpaket ist %1 groß; der Server nimmt höchstens %2 an. Bitte teilen Sie die Datei "
                          "in kleinere Dateien auf.")
        .arg(packageMegabytes(bytes), packageMegabytes(kMaxRecordPackageBytes));
}

} // namespace corvalind
