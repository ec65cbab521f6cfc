#include "web/page_renderer.h"

#include <QFile>

#include <kainjow/mustache.hpp>

#include <stdexcept>

// The templates live in a static library, whose resources are registered by hand.
static void registerWebResources() { Q_INIT_RESOURCE(web); }

namespace corvalind::web {

namespace {

namespace mustache = kainjow::mustache;

mustache::data dataOf(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        mustache::data object{mustache::data::type::object};
        for (const auto &[key, item] : value.items())
            object.set(key, dataOf(item));
        return object;
    }
    case Json::value_t::array: {
        mustache::data list{mustache::data::type::list};
        for (const Json &item : value)
            list.push_back(dataOf(item));
        return list;
    }
    case Json::value_t::boolean:
        return mustache::data(value.get<bool>());
    case Json::value_t::null:
        return mustache::data(false);
    case Json::value_t::string:
        return mustache::data(value.get<std::string>());
    default:
        return mustache::data(value.dump());
    }
}

std::string templateText(const QString &name)
{
    return PageRenderer::resource(name + QStringLiteral(".html")).toStdString();
}

} // namespace

PageRenderer::PageRenderer() { registerWebResources(); }

QByteArray PageRenderer::resource(const QString &name)
{
    QFile file(QStringLiteral(":/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing web resource");
    return file.readAll();
}

QByteArray PageRenderer::render(const QString &templateName, const Json &values) const
{
    mustache::data data = dataOf(values);
    const std::string page = templateText(templateName);
    data.set("content", mustache::partial([page] { return page; }));
    mustache::mustache layout(templateText(QStringLiteral("layout")));
    const std::string html = layout.render(data);
    if (!layout.is_valid())
        throw std::runtime_error("template error: " + layout.error_message());
    return QByteArray::fromStdString(html);
}

} // namespace corvalind::web
