/*
 * Splits searched texts and document texts into words and compares them word by word.
 * parseFulltext() folds and splits what was asked, encodeFulltext() writes it as one string, and
 * fulltextMatches() or decodeFulltext() read that string back. They share wordsOf(), so what ends
 * a word in the query also ends it in the text.
 */
#include "server/query/fulltext.h"

#include "server/storage/sqlite.h"

namespace corvalind::server {

namespace {

std::vector<QStringView> wordsOf(QStringView text)
{
    std::vector<QStringView> words;
    qsizetype start = -1;
    // Runs one step past the end, where inWord is false, so a word that reaches the end of the
    // text is closed too: "ab, c" gives ab and c.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool inWord = i < text.size() && isWordCharacter(text[i]);
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words.push_back(text.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

} // namespace

FulltextQuery parseFulltext(const QString &value)
{
    FulltextQuery query;
    const QString trimmed = value.trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    query.phrase = trimmed.size() >= 2 && trimmed.startsWith(u'"') && trimmed.endsWith(u'"');
    // The words are views into the folded text, so it must outlive the loop (a temporary inside the range
    // expression would be gone before the first word is read).
    const QString folded = foldCase(trimmed);
    for (const QStringView word : wordsOf(folded))
        query.words.push_back(word.toString());
    return query;
}

QString encodeFulltext(const FulltextQuery &query)
{
    // Only the opening quote is written: a phrase of red and shoe becomes "red shoe without a
    // quote at its end.
    QString encoded = query.phrase ? QStringLiteral("\"") : QString();
    for (std::size_t i = 0; i < query.words.size(); ++i)
        encoded += (i == 0 ? QString() : QStringLiteral(" ")) + query.words[i];
    return encoded;
}

bool fulltextMatches(QStringView foldedText, QStringView encoded)
{
    const bool phrase = encoded.startsWith(u'"');
    const std::vector<QStringView> wanted = wordsOf(phrase ? encoded.mid(1) : encoded);
    if (wanted.empty())
        return false;
    const std::vector<QStringView> words = wordsOf(foldedText);
    if (phrase) {
        // A phrase compares whole words, also its last one. Adding on the left avoids an unsigned
        // underflow when the text has fewer words than the phrase.
        for (std::size_t start = 0; start + wanted.size() <= words.size(); ++start) {
            if (std::equal(wanted.begin(), wanted.end(), words.begin() + qsizetype(start)))
                return true;
        }
        return false;
    }
    for (const QStringView word : words) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const bool last = i + 1 == wanted.size();
            // Searching for red sh finds shoe by its prefix but not redder, because red is not the
            // last word.
            if (last ? word.startsWith(wanted[i]) : word == wanted[i])
                return true;
        }
    }
    return false;
}

FulltextQuery decodeFulltext(QStringView encoded)
{
    FulltextQuery query;
    query.phrase = encoded.startsWith(u'"');
    for (const QStringView word : wordsOf(query.phrase ? encoded.mid(1) : encoded))
        query.words.push_back(word.toString());
    return query;
}

} // namespace corvalind::server
