#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace corvalind {

// What a customer screen shows while it has nothing of its own to show: the shop's name, large, and below it
// what the screen is for, centred, in the text colour of the screen it stands on.
class WaitingSign : public QWidget
{
    Q_OBJECT
public:
    explicit WaitingSign(QString purpose, QWidget *parent = nullptr);

    void setShopName(const QString &name);
    QString shopName() const;
    QString purpose() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitFonts();

    QLabel *m_name;
    QLabel *m_purpose;
};

} // namespace corvalind
