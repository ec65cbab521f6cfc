/*
 * Checks that a package text survives packing into a zstd frame and that damaged or unsuitable
 * frames are refused. The tests build a large JSON text, pack it, and then cut, extend or alter
 * the bytes. To do so, the helpers find and overwrite the content size in the frame's head, or
 * call zstd directly for a frame that names no size.
 */
#include "core/utils/json.h"
#include "core/utils/packed_package.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <functional>
#include <string>

using namespace corvalind;

namespace {

// A package of `count` jobs, as the application uploads them: keys repeated in every record, a few umlauts.
QByteArray jobsPackage(int count)
{
    Json jobs = Json::array();
    // The multiplication scatters the model numbers, so neighbouring records differ in more than
    // their counter. Every third record has a note and the others hold null; every fourth is
    // archived.
    for (int i = 0; i < count; ++i)
        jobs.push_back(Json{{"$id", "auftrag" + std::to_string(i)},
                            {"modell", "Gerät " + std::to_string(i * 7919 % 1000)},
                            {"notes", i % 3 ? Json() : Json("Display getauscht, Rückgabe " + std::to_string(i))},
                            {"archived", i % 4 == 0}});
    return dumpJson(Json{{"jobs", std::move(jobs)}});
}

TEST(PackedPackage, UnpacksToTheSameBytesAndOnlyPackedBytesCountAsPacked)
{
    const QByteArray large = jobsPackage(60'000);
    ASSERT_GT(large.size(), 4 * 1024 * 1024) << "several of the frame's blocks";
    // The byte order mark in the second text must come back too: packing works on bytes and does
    // not tidy the JSON.
    for (const QByteArray &text : {QByteArray("{}"), QByteArray("\xEF\xBB\xBF{\"jobs\":[]}"),
                                   QByteArray("{\"settings\":[{\"name\":\"Straße €\"}]}"), large}) {
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_FALSE(isPackedPackage(text));
        const QByteArray packed = packPackageText(text);
        EXPECT_TRUE(isPackedPackage(packed));
        EXPECT_EQ(packedTextSize(packed), text.size());
        // The bound is inclusive: a text of exactly the permitted size is unpacked. The case "one
        // byte past the bound" further down covers the other side.
        EXPECT_EQ(unpackPackageText(packed, text.size()), text);
    }
    EXPECT_LT(packPackageText(large).size(), large.size() / 5);
    EXPECT_FALSE(isPackedPackage(QByteArray()));
}

// Where the frame's content size sits: after the descriptor, the window byte unless the frame is one segment, and
// the dictionary id.
qsizetype contentSizeAt(const QByteArray &packed, qsizetype &width)
{
    // Byte 4 follows the four-byte magic number. Its top two bits choose the width of the size
    // field, bit 5 marks a single segment and the lowest two give the length of the dictionary id.
    // A descriptor of 0x80 thus means a four-byte size at offset 5 + 1 + 0 = 6, and 0xA0 the same
    // width at offset 5.
    const auto descriptor = static_cast<unsigned char>(packed.at(4));
    const bool singleSegment = (descriptor >> 5) & 1;
    const int dictionaryBytes[] = {0, 1, 2, 4};
    const int sizeBytes[] = {singleSegment ? 1 : 0, 2, 4, 8};
    width = sizeBytes[descriptor >> 6];
    return 5 + (singleSegment ? 0 : 1) + dictionaryBytes[descriptor & 3];
}

// The content size written little-endian in place of the frame's own (of the same width).
QByteArray withNamedSize(QByteArray packed, quint64 size)
{
    qsizetype width = 0;
    const qsizetype at = contentSizeAt(packed, width);
    // Lowest byte first: 0x012345 in a four-byte field becomes 45 23 01 00. A two-byte field would
    // not suit this, since zstd stores the size minus 256 there; the text of 20,000 jobs is long
    // enough for a wider one.
    for (qsizetype i = 0; i < width; ++i)
        packed[at + i] = char((size >> (8 * i)) & 0xFF);
    return packed;
}

QByteArray packedWithoutItsSize(const QByteArray &text)
{
    ZSTD_CCtx *context = ZSTD_createCCtx();
    // ZSTD_compress2() gets the whole text at once and would write its size into the head by
    // default, so the flag has to be off before the call.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    // ZSTD_compressBound() is the worst case for this length, so the output always fits; the
    // unused rest is cut off after compressing.
    QByteArray packed(qsizetype(ZSTD_compressBound(std::size_t(text.size()))), Qt::Uninitialized);
    const std::size_t written = ZSTD_compress2(context, packed.data(), std::size_t(packed.size()), text.data(),
                                               std::size_t(text.size()));
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(written));
    packed.truncate(qsizetype(written));
    return packed;
}

// Whatever reaches the server, it unpacks only one whole, unchanged frame within the bound, and never more bytes
// than the frame names.
TEST(PackedPackage, AFrameCutShortChangedOrPastTheBoundIsRefused)
{
    const QByteArray text = jobsPackage(20'000);
    const QByteArray packed = packPackageText(text);
    const qint64 size = text.size();
    ASSERT_GT(packed.size(), 1000);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool sizeReadable; // whether the frame's head and blocks still read whole
        // The limit passed to unpackPackageText(), set per case so that each refusal comes from
        // the intended cause.
        qint64 maxBytes;
    };
    QByteArray changed = packed;
    // Flips a single bit in the middle. The head and the block lengths still read whole here, so
    // the size is found and only the unpacking can notice the change.
    changed[packed.size() / 2] = char(changed[packed.size() / 2] ^ 0x20);
    // Cutting the frame or adding to it already makes the size unreadable. The case that names one
    // byte too many raises its bound to size + 1, or the bound alone would refuse it and the
    // mismatch would go untested. The last case leaves the frame intact and lowers only the bound.
    const std::vector<Case> cases = {
        {"cut after its head", packed.first(12), false, size},
        {"cut in the middle", packed.first(packed.size() / 2), false, size},
        {"missing its last byte", packed.chopped(1), false, size},
        {"followed by a byte", packed + 'x', false, size},
        {"followed by a second frame", packed + packPackageText("{}"), false, size},
        {"naming no size", packedWithoutItsSize(text), false, size},
        {"a byte changed inside", changed, true, size},
        {"naming fewer bytes than it holds", withNamedSize(packed, quint64(size - 1)), true, size},
        {"naming more bytes than it holds", withNamedSize(packed, quint64(size + 1)), true, size + 1},
        {"one byte past the bound", packed, true, size - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // True for each damaged frame as well, so this check only says what kind of bytes they
        // are. Whether they unpack is decided by unpackPackageText(), which answers with an empty
        // optional.
        EXPECT_TRUE(isPackedPackage(c.bytes));
        EXPECT_EQ(packedTextSize(c.bytes).has_value(), c.sizeReadable);
        EXPECT_EQ(unpackPackageText(c.bytes, c.maxBytes), std::nullopt);
    }
    // The number returned is the one the frame claims, here one more than it holds. It can serve
    // to turn down a large package early, but not as the real length of the text.
    EXPECT_EQ(packedTextSize(withNamedSize(packed, quint64(size + 1))), size + 1) << "the head alone is trusted";
}

} // namespace
