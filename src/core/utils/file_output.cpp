/*
 * Turns rows of values into CSV text and writes exports, images and other bytes to the Downloads
 * folder. saveCsvFile builds a dated name and the text, then hands both to writeDownloadsFile,
 * which image saving uses too. That function gets its path from downloadsFilePath, where the name
 * is cleaned and the folder made if missing, and replaces the target only once all bytes are
 * written. Failures there are thrown as std::runtime_error.
 */
#include "core/utils/file_output.h"

#include "core/logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/formula_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace corvalind {

namespace {
// Plain text form of a cell: lists as "[a, b]", nothing as the empty text, everything else as Qt writes it.
QString plainText(const QVariant &value)
{
    if (!value.isValid())
        return {};
    // Each item goes through plainText again, so a list within a list gets its own brackets and an
    // invalid item becomes empty text.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(plainText(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return value.toString();
}

// Only QString cells are looked at: the number -5 stays a number, while the text "-5" becomes
// "'-5". A list passes unchanged, as its plain text starts with "[".
QVariant withoutFormula(const QVariant &cell)
{
    if (cell.typeId() != QMetaType::QString || !startsLikeFormula(cell.toString()))
        return cell;
    return QVariant(QLatin1Char('\'') + cell.toString());
}

QString csvCell(const QVariant &value)
{
    // The apostrophe is added before quoting, so it lands inside the quotes: =A1;B1 is written as
    // "'=A1;B1".
    const QString text = plainText(withoutFormula(value));
    const bool needsQuotes = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    QString escaped = text;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString orUnsaved(const std::optional<QString> &part)
{
    if (!part || part->isEmpty())
        return QStringLiteral("ungesichert");
    return *part;
}
} // namespace

// Works on its own copy of the rows. A second run changes nothing, since an apostrophe does not
// count as the start of a formula; toCsv may therefore be given rows that were already treated.
CsvRows withoutFormulas(CsvRows rows)
{
    for (CsvRow &row : rows)
        for (QVariant &cell : row)
            cell = withoutFormula(cell);
    return rows;
}

QString toCsv(const CsvRows &rows)
{
    QString out;
    for (const CsvRow &row : rows) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells.append(csvCell(cell));
        out += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return out;
}

// For "Kunden" on 5 March 2024 at 09:07:03 this gives "Kunden_2024_3_5_9__7__3.csv".
QString csvFileName(const QString &name, const QDateTime &localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return QStringLiteral("%1_%2_%3_%4_%5__%6__%7.csv")
        .arg(name)
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

QString safeFileName(const QString &name, const QString &fallback)
{
    QString out;
    for (const QChar c : name)
        if (c != u'/' && c != u'\\' && !c.isNull() && c.category() != QChar::Other_Control)
            out.append(c);
    // Has to follow the removal of separators, which can bring dots together: "./." becomes ".."
    // only then, and ends as the fallback.
    while (out.contains(QStringLiteral("..")))
        out.remove(QStringLiteral(".."));
    out = out.trimmed();
    // An odd run of dots such as "..." leaves one dot, which would name the folder itself.
    if (out.isEmpty() || out == u".")
        return fallback;
    return out;
}

bool openOwnerOnly(QFileDevice &file)
{
    // The rights are set before the caller writes its first byte; false also means that the file
    // opened but its rights could not be set.
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool makeOwnerOnlyPath(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true; // a folder the user has keeps the rights the user gave it
    // The owner's execute right is what lets the owner enter the folder.
    return QDir().mkpath(folder) &&
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString downloadsFilePath(const QString &fileName)
{
    const QString folder = AppPaths::downloads();
    if (folder.isEmpty())
        throw std::runtime_error("Kein Downloads-Ordner auf diesem System gefunden.");
    if (!makeOwnerOnlyPath(folder))
        throw std::runtime_error("Der Downloads-Ordner konnte nicht angelegt werden.");
    return QDir(folder).filePath(safeFileName(fileName));
}

QString freeDownloadsName(const QString &stem, const QString &extension, const QString &fallback)
{
    const QString safeStem = safeFileName(stem, fallback);
    QString name = safeStem + extension;
    // Looks up each candidate through downloadsFilePath, so the name tested is the cleaned one
    // that writeDownloadsFile will use. The extension must bring its own dot.
    for (int n = 1; QFileInfo::exists(downloadsFilePath(name)); ++n)
        name = safeStem + QLatin1Char('_') + QString::number(n) + extension;
    return name;
}

QString writeDownloadsFile(const QString &fileName, const QByteArray &bytes)
{
    const QString path = downloadsFilePath(fileName);
    QSaveFile file(path);
    // QSaveFile collects the bytes in a temporary file and puts it in place on commit, so a failed
    // open or a short write leaves an existing file of that name as it was.
    if (!openOwnerOnly(file) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error((QStringLiteral("Die Datei ") + QFileInfo(path).fileName() +
                                  QStringLiteral(" konnte nicht gespeichert werden: ") + file.errorString())
                                     .toStdString());
    return path;
}

QString saveCsvFile(const QString &name, const CsvRows &rows)
{
    const QString fileName = csvFileName(safeFileName(name, QStringLiteral("Export")), Clock::now());
    return writeDownloadsFile(fileName, toCsv(rows).toUtf8());
}

QStringList saveLocalImage(const std::optional<QString> &jobNumber, const std::optional<QString> &imei,
                           const QList<QByteArray> &images)
{
    QStringList written;
    for (qsizetype i = 0; i < images.size(); ++i) {
        // Positions count from 0, so saving again for the same job and serial number replaces the
        // earlier images.
        const QString fileName =
            QStringLiteral("historie_%1_%2_%3.png").arg(orUnsaved(jobNumber), orUnsaved(imei), QString::number(i));
        written.append(writeDownloadsFile(fileName, images[i]));
    }
    if (!written.isEmpty())
        qCDebug(lcConsole) << "saved File";
    return written;
}

} // namespace corvalind
