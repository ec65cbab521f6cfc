#include "server/http/json_input.h"

#include <limits>

namespace corvalind::server {

namespace {

// The library's own tree builder with a depth counter in front of it.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json>
{
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    DepthLimitedBuilder(Json &result, int maxDepth)
        : Base(result, false)
        , m_maxDepth(maxDepth)
    { }

    bool number_unsigned(Json::number_unsigned_t value)
    {
        if (value > Json::number_unsigned_t(std::numeric_limits<Json::number_integer_t>::max()))
            return Base::number_float(Json::number_float_t(value), {});
        return Base::number_unsigned(value);
    }
    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object()
    {
        --m_depth;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array()
    {
        --m_depth;
        return Base::end_array();
    }

private:
    bool enter() { return ++m_depth <= m_maxDepth; }

    int m_maxDepth;
    int m_depth = 0;
};

} // namespace

std::optional<Json> parseUntrustedJson(QByteArrayView text, int maxDepth)
{
    Json result;
    DepthLimitedBuilder builder(result, maxDepth);
    const bool complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                          true, false);
    if (!complete || builder.is_errored())
        return std::nullopt;
    return result;
}

} // namespace corvalind::server
