#include "document_fixture.h"

#include "pdf_api/layout/paged_document.h"
#include "pdf_api/letter_paper.h"
#include "pdf_api/pdf_module.h"
#include "pdf_api/print_sink.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvalind::pdf {
namespace {

using namespace Qt::StringLiterals;

// Whether `library` is mapped into this process.
bool loaded(const char *library)
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// First in this program: the PDF and print libraries come in with the first letter paper, not before.
TEST(PdfModule, IsOpenedAtTheFirstLetterPaper)
{
    EXPECT_FALSE(loaded("libQt6Pdf")) << "Qt PDF was loaded before any letter paper";
    EXPECT_FALSE(loaded("libQt6PrintSupport")) << "Qt Print Support was loaded before anything was printed";
    const QImage paper = renderFirstPage(testing::letterPaperPdf(), 2.0);
    EXPECT_TRUE(loaded("libQt6Pdf"));
    ASSERT_EQ(paper.size(), QSize(1190, 1684)) << "the first page at twice its size in points";
    EXPECT_EQ(paper.pixelColor(1000, 60), QColor(0x1f, 0x4e, 0x79)) << "the heading band";
    EXPECT_EQ(paper.pixelColor(600, 1000), QColor(Qt::white)) << "the paper is white, not transparent or red";
    EXPECT_EQ(&requirePdfSystem(), &requirePdfSystem()) << "opened once";
}

TEST(PdfModule, AFileThatIsNoPdfIsNamedAsSuch)
{
    try {
        renderFirstPage(QByteArrayLiteral("kein PDF"), 1.0);
        FAIL() << "rendered what is no PDF";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Das Briefpapier ist keine lesbare PDF-Datei.");
    }
}

// The labels' print goes through the module's system dialog over the page that asked; closing the dialog prints
// nothing and is no failure.
TEST(PdfModule, ThePrintDialogOpensOverItsPageAndCancellingPrintsNothing)
{
    QWidget page;
    page.show();
    bool asked = false;
    QWidget *over = nullptr;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            over = dialog->parentWidget();
            dialog->reject();
        }
    });
    PagedDocument document;
    EXPECT_FALSE(DialogPrintSink(&page).print(document));
    ASSERT_TRUE(asked) << "no dialog asked for a printer";
    EXPECT_EQ(over, &page);
    EXPECT_TRUE(loaded("libQt6PrintSupport"));
}

} // namespace
} // namespace corvalind::pdf
