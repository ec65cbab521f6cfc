#include "features/job_editor/dialogs/signature_help/signature_help_dialog.h"

#include "components/custom_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

SignatureHelpDialog::SignatureHelpDialog(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *title = new QLabel(u"Wie funktioniert\ndas Unterschriftenpad?"_s, this);
    title->setObjectName(u"heading"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title, 0, Qt::AlignLeft);
    column->addSpacing(10);
    const QStringList texts = {
        u"Corvalind bietet ein integriertes Unterschriftenpad."_s,
        u"Nehmen Sie sich ein beliebiges Gerät und installieren Sie Corvalind\num das Gerät als Unterschriftenpad zu "
        "nutzen."_s,
        u"Gehen Sie dann auf dem Gerät auf Einstellungen und Unterschriftenpad."_s,
        u"Legen Sie jetzt einen Auftrag an oder schließen Sie einen ab,\nwird auf dem Unterschriftenpad ein "
        "Unterschriftenfeld angezeigt."_s};
    for (const QString &text : texts) {
        auto *line = new QLabel(text, this);
        line->setObjectName(u"line"_s);
        // The lines break where the text says; unwrapped they ask for exactly the room they fill, so the dialog
        // is as tall as its text (the longest line fits a window of 700 pixels).
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(line);
        column->addSpacing(6);
    }
    // Room the dialog gives beyond the texts stays below them, so the lines keep even gaps.
    column->addStretch(1);
}

QString SignatureHelpDialog::heading() const { return findChild<QLabel *>(u"heading"_s)->text(); }

QStringList SignatureHelpDialog::lines() const
{
    QStringList texts;
    for (const QLabel *line : findChildren<QLabel *>(u"line"_s))
        texts << line->text();
    return texts;
}

QCoro::Task<> showSignatureHelpDialog(QWidget *context)
{
    auto *dialog = new DialogWindow(context, new CustomDialog(new SignatureHelpDialog), 560);
    dialog->setObjectName(u"signatureHelpDialog"_s);
    co_await runDialog(dialog);
}

} // namespace corvalind
