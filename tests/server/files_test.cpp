/*
 * Sends files to the storage routes of a test server and checks what comes back: stored metadata,
 * downloaded bytes, response headers and refusals. The parameterised test pushes whole files
 * through uploadChunked, while the plain tests send single requests, some with a Content-Range of
 * their own making. The tests of a suite share one World, so files left by one test are still
 * there for the next. Tests that go on with the $id from an upload's reply stop with ASSERT when
 * that upload fails.
 */
#include "world.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// Typed as qsizetype so that the sizes computed from it below fit the size field without
// narrowing.
constexpr qsizetype kMiB = 1024 * 1024;

// One upload size with the number of chunks the server should report for it. The name becomes part
// of the test's name, so it has to be unique and made of letters and digits.
struct RoundTrip
{
    const char *name;
    qsizetype size;
    qint64 chunks;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter
// instead of the raw bytes of the struct.
void PrintTo(const RoundTrip &value, std::ostream *out) { *out << value.name; }

// Builds content in which a misplaced chunk shows. The i * 31 part alone repeats every 256 bytes;
// i / 7 shifts it, so the whole repeats only every 1792 bytes. A chunk of 5 MiB is no multiple of
// that: byte 0 is 0, but byte 5242880, the first of a second chunk, is 182.
QByteArray patterned(qsizetype size)
{
    // Left uninitialised because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 7) & 0xff);
    return bytes;
}

class FileRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
public:
    // Runs once per suite, not per test. GoogleTest counts the instantiated Sizes/FileRoundTrip
    // and the plain FileRoundTrip as two suites, so each gets a World of its own and the first is
    // deleted before the second is made.
    static void SetUpTestSuite() { s_world = new World; }
    static void TearDownTestSuite()
    {
        delete s_world;
        s_world = nullptr;
    }
    static World *s_world;
};

World *FileRoundTrip::s_world = nullptr;

TEST_P(FileRoundTrip, UploadReadDownloadDelete)
{
    World &w = *s_world;
    const QByteArray bytes = patterned(GetParam().size);
    const QString bucket = QLatin1String(World::kPackagesBucket);
    // A worker uploads here and the owner of the same shop reads further down, so the test also
    // covers access within the team.
    const RawReply created = w.uploadChunked(w.workerA, bucket, QStringLiteral("Brief.pdf"), bytes);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const Json file = created.json();
    EXPECT_EQ(file["chunksTotal"], GetParam().chunks);
    EXPECT_EQ(file["chunksUploaded"], GetParam().chunks);
    EXPECT_EQ(file["sizeOriginal"], GetParam().size);
    EXPECT_EQ(file["bucketId"], World::kPackagesBucket);
    EXPECT_EQ(file["name"], "Brief.pdf");
    // The signature is the MD5 of the whole file, also when it arrived in several chunks.
    EXPECT_EQ(file["signature"], QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
    const QString path =
        QStringLiteral("/storage/buckets/%1/files/%2").arg(bucket, toQString(file["$id"].get<std::string>()));

    EXPECT_EQ(w.http.call("GET", path, w.ownerA).json(), file) << "the whole team reads it";
    const RawReply download = w.http.call("GET", path + QStringLiteral("/download"), w.ownerA);
    ASSERT_EQ(download.status, 200);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both arrays on a mismatch, up to 11
    // MiB each. The message gives the sizes instead.
    EXPECT_TRUE(download.body == bytes) << "downloaded " << download.body.size() << " of " << bytes.size() << " bytes";
    EXPECT_EQ(download.header("Content-Disposition"), "attachment; filename=\"Brief.pdf\"; filename*=UTF-8''Brief.pdf");

    // Deleting comes last because the reads above need the file. Afterwards both the metadata and
    // the content have to be gone.
    EXPECT_EQ(w.http.call("DELETE", path, w.workerA).status, 204);
    EXPECT_EQ(w.http.call("GET", path, w.workerA).type(), "storage_file_not_found");
    EXPECT_EQ(w.http.call("GET", path + QStringLiteral("/download"), w.workerA).status, 404);
}

// The sizes sit around the chunk limit of 5 MiB: exactly 5 MiB is still one chunk, one byte more
// makes two, and 11 MiB makes three (5 + 5 + 1).
INSTANTIATE_TEST_SUITE_P(Sizes, FileRoundTrip,
                         ::testing::Values(RoundTrip{"OneByte", 1, 1}, RoundTrip{"ExactlyOneChunk", 5 * kMiB, 1},
                                           RoundTrip{"OneChunkAndOneByte", 5 * kMiB + 1, 2},
                                           RoundTrip{"ThreeChunks", 11 * kMiB, 3}),
                         [](const ::testing::TestParamInfo<RoundTrip> &testCase) {
                             return std::string(testCase.param.name);
                         });

// Written with TEST_F on a parameterised fixture, so GetParam() must not be called here or in the
// tests below.
TEST_F(FileRoundTrip, EmptyFileIsRefused)
{
    const RawReply reply = s_world->upload(s_world->workerA, QLatin1String(World::kLogoBucket),
                                           QStringLiteral("leer.png"), {});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.type(), "storage_file_empty");
}

TEST_F(FileRoundTrip, MimeTypeComesFromTheBytesAndNamesAreEscaped)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
    // The name lies about the type (.jpg for PNG bytes) and carries backslash-escaped quotes. The
    // stored name has the plain quotes without the backslashes.
    const QString name = QStringLiteral("Müller \\\"Unterschrift\\\"_created.jpg");
    const RawReply created = s_world->upload(s_world->workerA, QLatin1String(World::kLogoBucket), name, png);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    EXPECT_EQ(created.json()["mimeType"], "image/png");
    EXPECT_EQ(created.json()["name"], "Müller \"Unterschrift\"_created.jpg");
    const QString path = QStringLiteral("/storage/buckets/%1/files/%2")
                             .arg(QLatin1String(World::kLogoBucket),
                                  toQString(created.json()["$id"].get<std::string>()));
    const RawReply view = s_world->http.call("GET", path + QStringLiteral("/view"), s_world->workerA);
    EXPECT_EQ(view.header("Content-Type"), "image/png");
    // The plain filename is an ASCII fallback: the ü and each quote become one underscore, so the
    // quote before _created leaves two in a row. The filename* form keeps the real name,
    // percent-encoded as UTF-8.
    EXPECT_EQ(view.header("Content-Disposition"),
              "inline; filename=\"M_ller _Unterschrift__created.jpg\"; "
              "filename*=UTF-8''M%C3%BCller%20%22Unterschrift%22_created.jpg");
    EXPECT_EQ(view.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(view.header("Content-Security-Policy"), "script-src none;");

    // Both ends of a byte range are inclusive, so 1-3 means three bytes, the same as mid(1, 3). A
    // range that starts past the end of the file is answered with 416.
    const RawReply part = s_world->http.call("GET", path + QStringLiteral("/download"), s_world->workerA, nullptr,
                                             {{"Range", "bytes=1-3"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, png.mid(1, 3));
    EXPECT_EQ(part.header("Content-Range"), "bytes 1-3/" + QByteArray::number(png.size()));
    EXPECT_EQ(s_world->http
                  .call("GET", path + QStringLiteral("/download"), s_world->workerA, nullptr, {{"Range", "bytes=999-"}})
                  .status,
              416);
}

TEST_F(FileRoundTrip, FinishedOrForeignUploadsCannotBeContinued)
{
    World &w = *s_world;
    // Ten bytes more than one chunk, so the upload stays open after the first request and a second
    // one completes it.
    const QByteArray bytes = patterned(5 * kMiB + 10);
    const QString bucket = QLatin1String(World::kLetterPaperBucket);
    // Sends bytes start to end, both inclusive, hence the + 1 in the length. The first chunk goes
    // out as "bytes 0-5242879/5242890". An empty id begins a new upload; otherwise the
    // X-Appwrite-ID header names the one to continue.
    const auto chunk = [&](const QString &session, qsizetype start, qsizetype end, const QString &id) {
        Headers headers{{"Content-Range",
                         "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' +
                             QByteArray::number(bytes.size())}};
        if (!id.isEmpty())
            headers.emplace_back("X-Appwrite-ID", id.toUtf8());
        return w.upload(session, bucket, QStringLiteral("a.pdf"), bytes.mid(start, end - start + 1),
                        QStringLiteral("unique()"), headers);
    };
    const RawReply first = chunk(w.workerA, 0, 5 * kMiB - 1, {});
    ASSERT_EQ(first.status, 201);
    EXPECT_EQ(first.json()["chunksUploaded"], 1);
    const QString id = toQString(first.json()["$id"].get<std::string>());
    EXPECT_EQ(
        w.http.call("GET", QStringLiteral("/storage/buckets/%1/files/%2/download").arg(bucket, id), w.workerA).status,
        404)
        << "an unfinished upload cannot be downloaded";
    // The three refused attempts come before the valid one and must leave the upload untouched;
    // otherwise the last chunk could not be accepted afterwards.
    EXPECT_EQ(chunk(w.ownerB, 5 * kMiB, bytes.size() - 1, id).status, 404)
        << "another shop's member cannot even see the bucket entry";
    EXPECT_EQ(chunk(w.ownerA, 5 * kMiB, bytes.size() - 1, id).status, 409) << "the upload belongs to its uploader";
    EXPECT_EQ(chunk(w.workerA, 5 * kMiB + 1, bytes.size() - 1, id).status, 416) << "chunks start on chunk boundaries";
    EXPECT_EQ(chunk(w.workerA, 5 * kMiB, bytes.size() - 1, id).status, 201);
    // The same request that has just succeeded is refused now, because the upload is complete.
    EXPECT_EQ(chunk(w.workerA, 5 * kMiB, bytes.size() - 1, id).type(), "storage_file_already_exists");
}

TEST_F(FileRoundTrip, BucketSizeLimitAndMalformedUploads)
{
    World &w = *s_world;
    // 6 MiB is over this bucket's limit, while the letter paper and package buckets take more than
    // 5 MiB in the tests above.
    const RawReply tooBig = w.uploadChunked(w.workerA, QLatin1String(World::kLogoBucket), QStringLiteral("gross.png"),
                                            patterned(6 * kMiB));
    EXPECT_EQ(tooBig.status, 400);
    EXPECT_EQ(tooBig.type(), "storage_invalid_file_size");
    // A JSON body where the route expects a multipart form.
    const RawReply notMultipart = w.http.call(
        "POST", QStringLiteral("/storage/buckets/%1/files").arg(QLatin1String(World::kLogoBucket)), w.workerA,
        Json{{"fileId", "unique()"}});
    EXPECT_EQ(notMultipart.status, 400);
    // The range starts after its own end, and 5 lies outside the three bytes as well.
    const RawReply badRange = w.upload(w.workerA, QLatin1String(World::kLogoBucket), QStringLiteral("x.png"), "abc",
                                       QStringLiteral("unique()"), {{"Content-Range", "bytes 5-2/3"}});
    EXPECT_EQ(badRange.status, 416);
    // A file id shaped like a relative path is refused as an invalid argument.
    const RawReply pathId = w.upload(w.workerA, QLatin1String(World::kLogoBucket), QStringLiteral("x.png"), "abc",
                                     QStringLiteral("../../etc"));
    EXPECT_EQ(pathId.status, 400);
    EXPECT_EQ(pathId.type(), "general_argument_invalid");
}

} // namespace
} // namespace corvalind::testing
