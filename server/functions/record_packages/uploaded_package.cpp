/*
 * Gives access to a package file's text, mapping the file and unpacking it when it is packed. The
 * constructor maps it only to check it, then closes; open() maps it again for the reader, and
 * close() or the destructor releases what is held. A QFile that is already open cannot be opened
 * again, so each open() needs a close() before the next.
 */
#include "server/functions/record_packages/uploaded_package.h"

#include "core/utils/packed_package.h"
#include "core/utils/record_package_limit.h"
#include "server/functions/back_office/action_support.h"

#include <optional>
#include <utility>

namespace corvalind::server {

namespace {

using back_office::Refusal;

[[noreturn]] void unreadable() { throw Refusal("Das Datenpaket konnte nicht gelesen werden."); }

[[noreturn]] void damaged() { throw Refusal("Das Datenpaket ist beschädigt oder unvollständig."); }

} // namespace

UploadedPackage::UploadedPackage(const QString &path)
    : m_file(path)
{
    const QByteArrayView text = map();
    if (isPackedPackage(text)) {
        const std::optional<qint64> size = packedTextSize(text);
        if (!size)
            damaged();
        if (*size > kMaxRecordPackageBytes)
            throw Refusal(recordPackageTooLarge(*size).toStdString());
    }
    close();
}

UploadedPackage::~UploadedPackage() { close(); }

QByteArrayView UploadedPackage::open()
{
    const QByteArrayView text = map();
    if (!isPackedPackage(text))
        return text;
    std::optional<QByteArray> unpacked = unpackPackageText(text, kMaxRecordPackageBytes);
    if (!unpacked)
        damaged();
    // The packed bytes are not read again: the unpacked text alone stays until close().
    m_file.unmap(std::exchange(m_mapped, nullptr));
    m_unpacked = *std::move(unpacked);
    return m_unpacked;
}

QByteArrayView UploadedPackage::map()
{
    if (!m_file.open(QIODevice::ReadOnly))
        unreadable();
    // A file of zero length cannot be mapped, so it gives an empty view instead of a refusal.
    if (m_file.size() == 0)
        return {};
    m_mapped = m_file.map(0, m_file.size());
    if (!m_mapped)
        unreadable();
    return {m_mapped, m_file.size()};
}

void UploadedPackage::close()
{
    // The exchange leaves m_mapped null, so a second close(), such as the destructor's, does not
    // unmap again.
    if (m_mapped)
        m_file.unmap(std::exchange(m_mapped, nullptr));
    m_unpacked = QByteArray();
    m_file.close();
}

} // namespace corvalind::server
