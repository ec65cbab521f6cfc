#pragma once

class QWidget;

namespace corvalind::pdf {

class PagedDocument;

// Where the label pages go: the system print dialog in the application, a PDF file in tests. The same pages
// are painted either way.
class PrintSink
{
public:
    virtual ~PrintSink() = default;
    // False when the user cancelled, which is no failure. Throws when printing fails.
    virtual bool print(const PagedDocument &document) = 0;
};

// The system print dialog with a printer set to full-page mode and the document's own page sizes.
class DialogPrintSink final : public PrintSink
{
public:
    explicit DialogPrintSink(QWidget *parent = nullptr)
        : m_parent(parent)
    { }
    bool print(const PagedDocument &document) override;

private:
    QWidget *m_parent;
};

} // namespace corvalind::pdf
