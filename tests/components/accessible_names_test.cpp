// The names a screen reader announces for the shared pieces: the field after its label, an icon button after
// its tooltip.
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/data_table_model.h"
#include "widgets/icons.h"

#include <QAccessible>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Asks Qt for the accessible interface, from which assistive tools get the name too. The pointer
// is used straight away, so pass an existing widget.
QString spokenName(QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }
QString spokenDescription(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

// Each field is built and asked without being shown, so the name has to be right from construction
// on.
TEST(AccessibleNames, AFieldsInputIsNamedAfterItsLabelAndSaysWhenItMustBeFilled)
{
    struct Case
    {
        const char *what;
        CustomTextFieldOptions options;
        QString name;
    };
    // The required mark becomes words: "Nachname" with required set is announced as "Nachname,
    // Pflichtfeld". The last two rows keep the name although the label serves as a hint or has no
    // row of its own.
    const Case cases[] = {
        {"plain", {.label = u"Farbe"_s}, u"Farbe"_s},
        {"required", {.label = u"Nachname"_s, .required = true}, u"Nachname, Pflichtfeld"_s},
        {"multi-line", {.label = u"Notizen"_s, .keyboardType = CustomKeyboardType::multiline}, u"Notizen"_s},
        {"label as hint", {.label = u"Email"_s, .required = true, .labelAsHint = true}, u"Email, Pflichtfeld"_s},
        {"no label row", {.label = u"Abholkarte"_s, .showLabel = false}, u"Abholkarte"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CustomTextField field(c.options);
        EXPECT_EQ(spokenName(field.input()), c.name);
    }
}

// The order matters: the description is read before any validation, then after a failed one, then
// after one that passes. The last step proves that the message replaces the description only for a
// while.
TEST(AccessibleNames, AFieldDescribesItselfAndReadsItsMessageWhileOneStands)
{
    CustomTextField field({.label = u"Referenz"_s, .required = true, .description = u"Im Kundenfrontend suchbar"_s});
    EXPECT_EQ(spokenDescription(field.input()), u"Im Kundenfrontend suchbar"_s);
    // The field is required and still empty, so validate() returns a message. The check is an
    // ASSERT because the message is dereferenced right after it.
    const std::optional<QString> message = field.validate();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(spokenDescription(field.input()), *message);
    // The text fills the field, and the second validate() returns no message; the description is
    // read only after both.
    field.setText(u"R-1"_s);
    EXPECT_FALSE(field.validate().has_value());
    EXPECT_EQ(spokenDescription(field.input()), u"Im Kundenfrontend suchbar"_s) << "the message goes with the fault";
}

TEST(AccessibleNames, IconButtonsAreNamedAfterTheirTooltipsWords)
{
    // The tooltip is the only source of words here, and its newline has to come out as one space.
    ContainerIconButton iconOnly({.tooltip = u"Position\nhinzufügen"_s, .icon = makeIcon(IconKind::Add)});
    EXPECT_EQ(spokenName(&iconOnly), u"Position hinzufügen"_s) << "the bubble's line break is no pause in the name";
    // Label and tooltip compete here. The label wins together with its save suffix, so "Rechnung"
    // is read as "Rechnung speichern" and nothing of the tooltip is in the name.
    ContainerIconButton labelled(
        {.label = u"Rechnung"_s, .tooltip = u"Die Rechnung\nwird gespeichert"_s, .saveSuffix = true});
    EXPECT_EQ(spokenName(&labelled), u"Rechnung speichern"_s) << "a label is the name";

    // The action comes back as a bare pointer and no parent is passed in, so the test holds it in
    // a unique_ptr to delete it.
    std::unique_ptr<QToolButton> remove(appBarDeleteAction(u"Auftrag löschen"_s, IconKind::DeleteForever));
    EXPECT_EQ(spokenName(remove.get()), u"Auftrag löschen"_s);
    CustomAppBar bar(u"Auftrag"_s);
    bar.setShowBackButton(true);
    EXPECT_EQ(spokenName(bar.backButton()), u"Zurück"_s);
}

// Every cell of the list table offers an action on the accessibility bus (Qt's cells toggle their selection), so
// a screen reader lands on each: the cell is read by what it shows, by its bubble when it shows only an icon,
// by what it does when neither tells, and the selection boxes by what they do.
TEST(AccessibleNames, EveryCellOfTheListTableIsReadByWhatItShowsOrDoes)
{
    struct Case
    {
        const char *what;
        DataCell cell;
        QString name;
    };
    // The rows settle which source wins. In the third, both a tooltip and a spoken text are set
    // and the spoken text is expected; in the second, the tooltip stands in alone, with its
    // newline read as a space.
    const Case cases[] = {
        {"text", {.text = u"120001"_s}, u"120001"_s},
        {"icon with a bubble", {.icon = makeIcon(IconKind::Person), .tooltip = u"Dana\nDemo"_s}, u"Dana Demo"_s},
        {"icon that says what it does",
         {.icon = makeIcon(IconKind::Edit),
          .tooltip = u"Third Party\nKostenvoranschlag"_s,
          .spoken = u"Auftrag bearbeiten"_s},
         u"Auftrag bearbeiten"_s},
        {"empty place", {.spoken = u"Kein Mitarbeiter"_s}, u"Kein Mitarbeiter"_s},
    };
    // All cases share one table row, a column each, so a case's place in the array gives its
    // column.
    QList<DataColumn> columns;
    DataTableModel::Row row;
    for (const Case &c : cases) {
        columns.append({.label = QString::fromLatin1(c.what)});
        row.cells.append(c.cell);
    }
    DataTableModel model;
    model.setPage(true, columns, {row});
    // The view is declared after the model and so is destroyed before it.
    QTableView view;
    view.setModel(&model);
    view.show();
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(&view)->tableInterface();
    // Qt returns null here for an interface that is no table, and the lines below dereference it.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), u"Auswählen"_s) << "the selection box";
    // The selection box takes column 0, so case 0 is read at column 1 and the last of the four at
    // column 4.
    for (int column = 0; column < int(std::size(cases)); ++column) {
        SCOPED_TRACE(cases[column].what);
        EXPECT_EQ(table->cellAt(0, column + 1)->text(QAccessible::Name), cases[column].name);
    }
}

} // namespace
