#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace corvalind::web {

// Pages from the program's mustache templates (resources under :/web). Every value is HTML-escaped as it is
// put in ("{{name}}"); the templates use no unescaped form, so nothing a visitor or the backend sends can
// become markup. A page's template is shown inside the layout, which gives it the title and the notice bar: the
// layout's line "{{>content}}" marks where.
class PageRenderer
{
public:
    PageRenderer();
    // values: the page's data; "title" and "notice" ({"title","text","error"}) are read by the layout.
    QByteArray render(const QString &templateName, const Json &values) const;
    // A resource of the program (style sheet, script, icon) as it is stored.
    static QByteArray resource(const QString &name);

private:
    class Template;
    // Each template is read and parsed once. The layout is kept as the parts before and after its content.
    const Template &parsed(const QString &name) const;

    mutable std::map<QString, std::shared_ptr<Template>> m_templates;
};

} // namespace corvalind::web
