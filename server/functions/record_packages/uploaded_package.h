#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace corvalind::server {

// An uploaded package's text where a run reads it: its file mapped as it is, or unpacked when the application packed
// it for the upload (core/utils/packed_package.h). Made on the event loop, which checks a packed file's frame, so a
// part cut short or unpacking past the package limit is refused before the run writes anything; unpacked only where
// the run reads it, one part at a time.
class UploadedPackage
{
public:
    // Throws back_office::Refusal with the German reason.
    explicit UploadedPackage(const QString &path);
    ~UploadedPackage();
    UploadedPackage(const UploadedPackage &) = delete;
    UploadedPackage &operator=(const UploadedPackage &) = delete;

    // The text, valid until close(). Throws back_office::Refusal when the file cannot be read or fails to unpack.
    QByteArrayView open();
    void close();

private:
    QByteArrayView map();

    QFile m_file;
    uchar *m_mapped = nullptr;
    QByteArray m_unpacked;
};

} // namespace corvalind::server
