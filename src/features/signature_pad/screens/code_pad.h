#pragma once

#include <QWidget>

#include <functional>

namespace corvalind {

// The customer chooses the kind of their lock code: PIN, text or pattern; and, where the shop allows it, declines
// to give one.
class CodePad : public QWidget
{
    Q_OBJECT
public:
    enum class Choice { pin, text, pattern, none };

    CodePad(bool enableNoCode, std::function<void(Choice)> chosen, QWidget *parent = nullptr);

private:
    QWidget *card(const QString &title, const QString &description, const QString &symbol, Choice choice);

    std::function<void(Choice)> m_chosen;
};

} // namespace corvalind
