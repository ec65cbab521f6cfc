#include "repositories/file_handling_repository/backup_file.h"

#include "core/utils/file_output.h"
#include "repositories/common/user_message.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The first line of a backup in parts starts so; a package object in one part never does.
constexpr QByteArrayView kPartsMark = R"({"corvalindBackupParts":)";
// More parts than a backup of any shop has, so a damaged first line cannot ask for endless reading.
constexpr int kMaxParts = 1'000'000;
constexpr qint64 kReadBytes = 4 * 1024 * 1024;

[[noreturn]] void unreadable(const QString &reason) { throw UserMessage(reason); }

BackupContents partsHeader(const QByteArray &line)
{
    const std::optional<Json> header = tryParseJson(line);
    if (!header || !header->is_object())
        unreadable(u"Der Kopf der Backup-Datei ist beschädigt"_s);
    const qint64 parts = jsonInt(*header, "corvalindBackupParts", 0);
    const auto keys = header->find("keys");
    if (parts < 1 || parts > kMaxParts || keys == header->end() || !keys->is_array())
        unreadable(u"Der Kopf der Backup-Datei ist beschädigt"_s);
    BackupContents contents{int(parts), {}};
    for (const Json &key : *keys) {
        if (!key.is_string())
            unreadable(u"Der Kopf der Backup-Datei ist beschädigt"_s);
        contents.keys.append(QString::fromStdString(key.get<std::string>()));
    }
    return contents;
}

} // namespace

BackupFileWriter::BackupFileWriter(const QString &path, const BackupContents &contents)
    : m_file(path)
    , m_parts(contents.parts)
{
    if (!openOwnerOnly(m_file))
        unreadable(u"Die Datei "_s + path + u" konnte nicht angelegt werden: "_s + m_file.errorString());
    if (m_parts == 1)
        return;
    Json header{{"corvalindBackupParts", m_parts}, {"keys", Json::array()}};
    for (const QString &key : contents.keys)
        header["keys"].push_back(key.toStdString());
    write(dumpJson(header) + '\n');
}

void BackupFileWriter::write(const QByteArray &bytes)
{
    if (m_file.write(bytes) != bytes.size())
        unreadable(u"Das Backup konnte nicht gespeichert werden: "_s + m_file.errorString());
}

void BackupFileWriter::add(const Json &part)
{
    if (m_written >= m_parts)
        unreadable(u"Das Backup hat mehr Teile als angekündigt"_s);
    ++m_written;
    // A package's text holds no line break: each part is one line.
    write(m_parts == 1 ? dumpJson(part) : dumpJson(part) + '\n');
}

void BackupFileWriter::commit()
{
    if (m_written != m_parts)
        unreadable(u"Das Backup ist unvollständig"_s);
    if (!m_file.commit())
        unreadable(u"Das Backup konnte nicht gespeichert werden: "_s + m_file.errorString());
}

BackupFileReader::BackupFileReader(const QString &path)
    : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        unreadable(u"Die Datei kann nicht gelesen werden"_s);
    if (m_file.peek(kPartsMark.size()).startsWith(kPartsMark)) {
        m_contents = partsHeader(m_file.readLine());
        return;
    }
    std::optional<BackupPackage> whole = BackupPackage::read(m_file.readAll());
    if (!whole)
        unreadable(u"Die Datei ist kein gültiges JSON"_s);
    m_contents.keys = whole->keys();
    m_whole = std::move(whole);
}

// A part's line without its break, read in large pieces: a device reads a line longer than its buffer a byte at a
// time, which costs more than checking the line.
QByteArray BackupFileReader::readLine()
{
    QByteArray line = std::exchange(m_ahead, QByteArray());
    qsizetype searched = 0;
    qsizetype end = line.indexOf('\n');
    while (end < 0 && !m_file.atEnd()) {
        searched = line.size();
        const QByteArray piece = m_file.read(kReadBytes);
        if (piece.isEmpty())
            break;
        line += piece;
        end = line.indexOf('\n', searched);
    }
    if (end >= 0) {
        m_ahead = line.sliced(end + 1);
        line.truncate(end);
    }
    return line;
}

std::optional<BackupPackage> BackupFileReader::nextPart()
{
    if (m_read >= m_contents.parts)
        return std::nullopt;
    ++m_read;
    if (m_whole)
        return std::exchange(m_whole, std::nullopt);
    QByteArray line = readLine();
    const QString which = u"Teil %1 von %2 der Backup-Datei "_s.arg(m_read).arg(m_contents.parts);
    if (line.isEmpty())
        unreadable(which + u"fehlt"_s);
    std::optional<BackupPackage> part = BackupPackage::read(std::move(line));
    if (!part)
        unreadable(which + u"ist kein gültiges JSON"_s);
    return part;
}

} // namespace corvalind
