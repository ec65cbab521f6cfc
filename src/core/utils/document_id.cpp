#include "core/utils/document_id.h"

#include "core/utils/clock.h"

#include <QRandomGenerator>

namespace corvalind {

QString newDocumentId()
{
    const qint64 micros = Clock::nowUtc().toMSecsSinceEpoch() * 1000 + QRandomGenerator::system()->bounded(1000);
    QString id = QString::number(micros, 16).rightJustified(13, u'0').right(13);
    for (int i = 0; i < 7; ++i)
        id += QString::number(QRandomGenerator::system()->bounded(16), 16);
    return id;
}

} // namespace corvalind
