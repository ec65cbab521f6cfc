#pragma once

#include <QByteArrayView>

namespace corvalind {

// Reads JSON text as RFC 8259 has it, UTF-8 included, without building any value: each step answers where what it
// read ends, or kNoJson. Nesting deeper than kMaxDepth counts as no JSON: no document of a shop comes near it, and a
// text nested without bound would otherwise exhaust the stack. Past the end, at() reads '\0'.
class JsonScanner
{
public:
    static constexpr qsizetype kNoJson = -1;
    static constexpr int kMaxDepth = 64;

    explicit JsonScanner(QByteArrayView text)
        : m_text(text)
    { }

    qsizetype size() const { return m_text.size(); }
    char at(qsizetype index) const { return index >= 0 && index < m_text.size() ? m_text[index] : '\0'; }
    // Past the white space at `index`; kNoJson stays.
    qsizetype space(qsizetype index) const;
    // The end of the value at `index` (no white space before it), `depth` levels inside others.
    qsizetype value(qsizetype index, int depth = 0) const;
    qsizetype string(qsizetype index) const;
    // Whether the text is one value with white space around it alone.
    bool isJson() const;

private:
    qsizetype object(qsizetype index, int depth) const;
    qsizetype list(qsizetype index, int depth) const;
    qsizetype number(qsizetype index) const;
    qsizetype digits(qsizetype index) const;
    qsizetype literal(qsizetype index, QByteArrayView word) const;
    qsizetype escape(qsizetype index) const;
    qsizetype character(qsizetype index) const;
    int hexUnit(qsizetype index) const;

    QByteArrayView m_text;
};

} // namespace corvalind
