/*
 * Sends files through Storage to the backend as ownerA and compares name, size, type and bytes
 * with what comes back. The round trip runs once per size, chosen around the chunk limit, and
 * deletes its file at the end; the empty file is a separate case that must be refused.
 */
#include "support/backend_fixture.h"

#include "appwrite/storage.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace appwrite;

class Files
    : public BackendSuite
    , public ::testing::WithParamInterface<qsizetype>
{
protected:
    Storage storage{*world->ownerA};
    QString bucket = QString::fromLatin1(kTemporaryBucket);
};

// PDF bytes of the given size whose content differs along the way, so a chunk out of place shows.
QByteArray pdfOfSize(qsizetype size)
{
    // A size below 9 cuts the header itself: size 1 gives just "%".
    QByteArray bytes = QByteArray("%PDF-1.4\n").left(size);
    bytes.reserve(size);
    // Byte 9 is 63 and byte 36 wraps round to 1; the pattern repeats every 251 bytes.
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(char(i * 7 % 251));
    return bytes;
}

TEST_P(Files, RoundTripKeepsNameAndEveryByte)
{
    const QByteArray bytes = pdfOfSize(GetParam());
    const QString name = QStringLiteral("Lieferschein \"Müller\" Straße 1+1 (2).pdf");
    const Json created = await(storage.createFile(bucket, name, bytes));
    const QString id = jsonString(created, "$id");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(jsonInt(created, "sizeOriginal"), bytes.size());
    EXPECT_EQ(jsonInt(created, "chunksUploaded"), jsonInt(created, "chunksTotal"));

    const Json file = await(storage.getFile(bucket, id));
    EXPECT_EQ(jsonString(file, "name"), name);
    // Only from 9 bytes on is the PDF header whole, so the one-byte file merely needs some type.
    if (bytes.size() >= 9)
        EXPECT_EQ(jsonString(file, "mimeType"), QStringLiteral("application/pdf"));
    else
        EXPECT_FALSE(jsonString(file, "mimeType").isEmpty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole files.
    EXPECT_TRUE(await(storage.download(bucket, id)) == bytes);

    await(storage.deleteFile(bucket, id));
    EXPECT_EQ(failureOf(storage.getFile(bucket, id)), std::make_pair(404, QStringLiteral("storage_file_not_found")));
}

// One byte, part of a chunk, exactly one chunk, one byte into a second and three bytes into a
// third.
INSTANTIATE_TEST_SUITE_P(Sizes, Files,
                         ::testing::Values(qsizetype(1), qsizetype(4096), Storage::kChunkSize, Storage::kChunkSize + 1,
                                           2 * Storage::kChunkSize + 3),
                         [](const ::testing::TestParamInfo<qsizetype> &testCase) {
                             // Test names may hold only letters, digits and underscores, for
                             // example Bytes4096.
                             return "Bytes" + std::to_string(testCase.param);
                         });

// Runs outside the size list, so GetParam() has no value here and must not be called.
TEST_F(Files, EmptyFileIsRefused)
{
    EXPECT_EQ(failureOf(storage.createFile(bucket, QStringLiteral("leer.pdf"), QByteArray())),
              std::make_pair(400, QStringLiteral("storage_file_empty")));
}

} // namespace
} // namespace corvalind::testing
