#include "document_fixture.h"

#include "pdf_api/letter_paper.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvalind::pdf {
namespace {

// Rendering the letter paper costs about as much as the rest of a document: each file is rendered once, found
// again by its content, and another file never gets the image of the first.
TEST(LetterPaperCache, EachFileIsRenderedOnceAndFoundByItsContent)
{
    const QByteArray pdf = testing::letterPaperPdf();
    const QImage first = letterPaperImage(pdf);
    ASSERT_FALSE(first.isNull());
    const QByteArray sameContent(pdf.constData(), pdf.size()); // another buffer with the same bytes
    EXPECT_EQ(letterPaperImage(sameContent).cacheKey(), first.cacheKey()) << "rendered again";

    // Bytes after the end of a PDF leave it readable, but it is another file.
    const QByteArray other = pdf + QByteArrayLiteral("\n% anderes Briefpapier\n");
    const QImage second = letterPaperImage(other);
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(letterPaperImage(other).cacheKey(), second.cacheKey());
    EXPECT_EQ(letterPaperImage(pdf).cacheKey(), first.cacheKey()) << "the first is kept while the second is used";

    // What cannot be rendered is not kept: it fails every time.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(letterPaperImage(QByteArrayLiteral("kein PDF")), std::runtime_error);
}

} // namespace
} // namespace corvalind::pdf
