#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace corvalind {

// The card every dialog of the invoice editor is drawn on: 20 inside, the heading (size 25, bold) with a close
// icon at the top right, an optional explanation below it, then the dialog's own content.
class InvoiceDialogCard : public QWidget
{
    Q_OBJECT
public:
    InvoiceDialogCard(const QString &heading, const QString &explanation, std::optional<QColor> explanationColor = {},
                      QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    QString heading() const;
    QString explanation() const;

Q_SIGNALS:
    // The close icon: the dialog ends without a result.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_body;
};

} // namespace corvalind
