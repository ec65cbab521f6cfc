/*
 * Renders pages from mustache templates held in Qt resources. The Json values are converted to
 * mustache data, and the page's template is set between the two halves of the layout, all with the
 * same values. Templates are parsed on first use and then kept; missing resources and template
 * errors are thrown as runtime_error.
 */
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
    // Objects and lists are converted recursively. Null becomes false, which closes a section, and
    // numbers become their JSON text.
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

std::string rendered(mustache::mustache &part, const mustache::data &data)
{
    // Errors can also arise while rendering and are left in the object instead of thrown, so
    // validity is checked after the call.
    std::string text = part.render(data);
    if (!part.is_valid())
        throw std::runtime_error("template error: " + part.error_message());
    return text;
}

} // namespace

class PageRenderer::Template
{
public:
    explicit Template(const std::string &text)
        : m_parts{mustache::mustache(text)}
    {
        if (!m_parts.front().is_valid())
            throw std::runtime_error("template error: " + m_parts.front().error_message());
    }
    Template(const std::string &before, const std::string &after)
        : m_parts{mustache::mustache(before), mustache::mustache(after)}
    { }

    std::string render(const mustache::data &data, std::size_t part = 0) const { return rendered(m_parts[part], data); }

private:
    // Mutable because rendering changes the mustache object, while render() is const.
    mutable std::vector<mustache::mustache> m_parts;
};

// Must have run before resource() is called, even though that is static. The registration function
// stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
PageRenderer::PageRenderer() { registerWebResources(); }

QByteArray PageRenderer::resource(const QString &name)
{
    QFile file(QStringLiteral(":/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing web resource");
    return file.readAll();
}

const PageRenderer::Template &PageRenderer::parsed(const QString &name) const
{
    // The slot is created empty; if loading or parsing throws, it stays empty and the next call
    // tries again.
    auto &slot = m_templates[name];
    if (slot)
        return *slot;
    const std::string text = templateText(name);
    const std::string marker = "{{>content}}\n";
    // The marker includes its line break: A, the marker and B give the halves A and B. Text
    // without it stays one part.
    const std::size_t at = text.find(marker);
    slot = at == std::string::npos ? std::make_shared<Template>(text)
                                   : std::make_shared<Template>(text.substr(0, at), text.substr(at + marker.size()));
    return *slot;
}

QByteArray PageRenderer::render(const QString &templateName, const Json &values) const
{
    const mustache::data data = dataOf(values);
    const Template &layout = parsed(QStringLiteral("layout"));
    // The layout reference survives the second parsed() call, as the template is owned by a shared
    // pointer and does not move when the cache grows.
    const std::string html = layout.render(data, 0) + parsed(templateName).render(data) + layout.render(data, 1);
    return QByteArray::fromStdString(html);
}

} // namespace corvalind::web
