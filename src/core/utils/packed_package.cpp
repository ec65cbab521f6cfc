#include "core/utils/packed_package.h"

#include <zstd.h>

#include <memory>
#include <new>

namespace corvalind {

namespace {

// The frame's magic number as it is written, least significant byte first.
constexpr QByteArrayView kFrameMagic = "\x28\xB5\x2F\xFD";
// Packs a part of tens of megabytes in tens of milliseconds; the levels above gain little on records that repeat
// their keys in every document.
constexpr int kLevel = 1;

struct CompressionContextFree
{
    void operator()(ZSTD_CCtx *context) const { ZSTD_freeCCtx(context); }
};

struct DecompressionContextFree
{
    void operator()(ZSTD_DCtx *context) const { ZSTD_freeDCtx(context); }
};

} // namespace

QByteArray packPackageText(QByteArrayView text)
{
    const std::unique_ptr<ZSTD_CCtx, CompressionContextFree> context(ZSTD_createCCtx());
    if (!context)
        throw std::bad_alloc();
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    QByteArray packed(qsizetype(ZSTD_compressBound(std::size_t(text.size()))), Qt::Uninitialized);
    const std::size_t written = ZSTD_compress2(context.get(), packed.data(), std::size_t(packed.size()), text.data(),
                                               std::size_t(text.size()));
    // The bound holds whatever the text: only memory can fail here.
    if (ZSTD_isError(written))
        throw std::bad_alloc();
    packed.truncate(qsizetype(written));
    packed.squeeze();
    return packed;
}

bool isPackedPackage(QByteArrayView bytes) { return bytes.startsWith(kFrameMagic); }

std::optional<qint64> packedTextSize(QByteArrayView packed)
{
    if (!isPackedPackage(packed))
        return std::nullopt;
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), std::size_t(packed.size()));
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
        return std::nullopt;
    const std::size_t frame = ZSTD_findFrameCompressedSize(packed.data(), std::size_t(packed.size()));
    if (ZSTD_isError(frame) || frame != std::size_t(packed.size()))
        return std::nullopt;
    return qint64(size);
}

std::optional<QByteArray> unpackPackageText(QByteArrayView packed, qint64 maxBytes)
{
    const std::optional<qint64> size = packedTextSize(packed);
    if (!size || *size > maxBytes)
        return std::nullopt;
    const std::unique_ptr<ZSTD_DCtx, DecompressionContextFree> context(ZSTD_createDCtx());
    if (!context)
        throw std::bad_alloc();
    QByteArray text(qsizetype(*size), Qt::Uninitialized);
    // Written into exactly the size the frame names: a frame holding more fails here, one holding less is told by
    // the count, and a changed byte by the checksum.
    const std::size_t written = ZSTD_decompressDCtx(context.get(), text.data(), std::size_t(text.size()), packed.data(),
                                                    std::size_t(packed.size()));
    if (ZSTD_isError(written) || qint64(written) != *size)
        return std::nullopt;
    return text;
}

} // namespace corvalind
