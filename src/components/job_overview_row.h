#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class QPushButton;

namespace corvalind {

// What an overview row shows of one past job. The customer editor and the maintenance editor map their job
// overviews onto it.
struct JobOverviewRowEntry
{
    QDateTime createdAt;
    QString number;
    QString modell;
    QString imei;
};

// One past job in a compact line: date, number, model and serial number in rounded boxes, and "Anzeigen",
// which asks the owner to open the job (the owner holds the way to the job editor).
class JobOverviewRow : public QWidget
{
    Q_OBJECT
public:
    explicit JobOverviewRow(JobOverviewRowEntry entry, QWidget *parent = nullptr);

    QString boxText(int index) const;
    QPushButton *showButton() const { return m_show; }

Q_SIGNALS:
    void openRequested();

private:
    QList<QWidget *> m_boxes;
    QPushButton *m_show;
};

} // namespace corvalind
