/*
 * Checks how request addresses are put together: query values and path segments are
 * percent-encoded so that a server reads back exactly what was given. The parameterized test
 * compares the encoded text and then decodes it again, while the others cover numbered query keys
 * and the joining of endpoint and path.
 */
#include "appwrite/url.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace corvalind::appwrite;

namespace {

struct EncodingCase
{
    QString value;
    // What must follow "q=" in the address, with non-ASCII characters as percent-encoded UTF-8.
    const char *encoded;
};

class QueryValueEncoding : public ::testing::TestWithParam<EncodingCase>
{ };

TEST_P(QueryValueEncoding, SurvivesTheUrlAndReadsBackUnchanged)
{
    const QUrl url = buildUrl(QStringLiteral("http://127.0.0.1:1234/v1"), QStringLiteral("/x"),
                              {{QStringLiteral("q"), GetParam().value}});
    EXPECT_EQ(url.toEncoded(), "http://127.0.0.1:1234/v1/x?q=" + QByteArray(GetParam().encoded));
    // What a server that reads "+" as a blank decodes:
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1().mid(2);
    // Pluses become blanks before percent-decoding, since afterwards a decoded %2B would be turned
    // into a blank too. "a+b" travels as a%2Bb and survives; sent bare it would read back as "a
    // b".
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(query.replace('+', ' '))), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, QueryValueEncoding,
                         ::testing::Values(EncodingCase{QStringLiteral("a+b"), "a%2Bb"},
                                           EncodingCase{QStringLiteral("a b"), "a%20b"},
                                           EncodingCase{QStringLiteral("Größe"), "Gr%C3%B6%C3%9Fe"},
                                           EncodingCase{QStringLiteral("a&b=c#d"), "a%26b%3Dc%23d"},
                                           EncodingCase{QStringLiteral("100%"), "100%25"},
                                           EncodingCase{QStringLiteral(R"({"method":"limit","values":[1]})"),
                                                        "%7B%22method%22%3A%22limit%22%2C%22values%22%3A%5B1%5D%7D"}));

TEST(Url, QueriesAreNumberedInOrder)
{
    const QueryItems items = queryItems({QStringLiteral("a"), QStringLiteral("b")});
    // Stops the test here, as the lines below index both items.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], std::make_pair(QStringLiteral("queries[0]"), QStringLiteral("a")));
    EXPECT_EQ(items[1], std::make_pair(QStringLiteral("queries[1]"), QStringLiteral("b")));
    // The brackets of the key are encoded as well: queries[0] becomes queries%5B0%5D.
    EXPECT_EQ(encodeQueryItems(items), "queries%5B0%5D=a&queries%5B1%5D=b");
}

TEST(Url, EndpointWithTrailingSlashAndPathSegments)
{
    const QUrl url = buildUrl(QStringLiteral("https://backend.example/v1/"),
                              QStringLiteral("/storage/buckets/") + pathSegment(QStringLiteral("a/b?c")));
    // The endpoint's trailing slash and the path's leading one merge into one. The slash and
    // question mark inside the segment stay encoded, so "a/b?c" remains a single segment and
    // starts no query.
    EXPECT_EQ(url.toEncoded(), "https://backend.example/v1/storage/buckets/a%2Fb%3Fc");
}

} // namespace
