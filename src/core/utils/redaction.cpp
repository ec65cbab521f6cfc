#include "core/utils/redaction.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace corvalind {

namespace {
// A key counts as secret when one of these words appears anywhere in it ("a_session_<project>",
// "refresh_token", "smtpPassword", "X-Fallback-Cookies").
#define SECRET_WORD "(?:password|passwort|secret|token|cookie|session|authorization)"
#define KEY_CHARS "[A-Za-z0-9_.\\-]*"
// The words of SECRET_WORD.
constexpr std::array<QLatin1StringView, 7> kSecretWords{
    QLatin1StringView("password"),     QLatin1StringView("passwort"), QLatin1StringView("secret"),
    QLatin1StringView("token"),        QLatin1StringView("cookie"),   QLatin1StringView("session"),
    QLatin1StringView("authorization")};

bool mentionsSecretWord(const QString &text)
{
    return std::ranges::any_of(kSecretWords,
                               [&](QLatin1StringView word) { return text.contains(word, Qt::CaseInsensitive); });
}

const QString kMask = QStringLiteral("***");

// "key": "value" | "key": {…} | "key": 123
const QRegularExpression &jsonPair()
{
    static const QRegularExpression re(
        QStringLiteral("(\"" KEY_CHARS SECRET_WORD KEY_CHARS "\"\\s*:\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|\\{[^{}]*\\}|\\[[^\\[\\]]*\\]|[^\\s,}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The same inside a JSON text that is itself a string value: \"key\":\"value\"
const QRegularExpression &escapedJsonPair()
{
    static const QRegularExpression re(QStringLiteral("(\\\\\"" KEY_CHARS SECRET_WORD KEY_CHARS "\\\\\"\\s*:\\s*)"
                                                      "(\\\\\"(?:(?!\\\\\").)*\\\\\"|[^\\s,}\\]\\\\]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Authorization: Bearer abc / Basic abc, where the scheme word is not the secret itself.
const QRegularExpression &authorizationScheme()
{
    static const QRegularExpression re(
        QStringLiteral("(\\b" KEY_CHARS "authorization" KEY_CHARS "\\s*[:=]\\s*)(?:bearer|basic)\\s+[^\\s,;&]+"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// key=value, key: value (header lines, query strings, cookie strings); a value already masked is skipped.
const QRegularExpression &plainPair()
{
    static const QRegularExpression re(
        QStringLiteral("(\\b" KEY_CHARS SECRET_WORD KEY_CHARS "\\s*[:=]\\s*)(?!\\*\\*\\*)(\\{[^{}]*\\}|[^\\s,;&\"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Keeps the key part (group 1) and puts the mask in place of the value.
QString maskValues(const QString &text, const QRegularExpression &re, const QString &mask)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        out += m.captured(1);
        out += mask;
        last = m.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}
#undef SECRET_WORD
#undef KEY_CHARS
} // namespace

QString redactSecrets(const QString &text)
{
    // Every pattern needs one of the secret words. Most lines name none, and for them the patterns are not even
    // compiled: the first line of every start (the session check's) would wait a millisecond for that.
    if (!mentionsSecretWord(text))
        return text;
    QString out = maskValues(text, jsonPair(), QStringLiteral("\"***\""));
    out = maskValues(out, escapedJsonPair(), QStringLiteral("\\\"***\\\""));
    out = maskValues(out, authorizationScheme(), kMask);
    return maskValues(out, plainPair(), kMask);
}

} // namespace corvalind
