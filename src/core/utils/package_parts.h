#pragma once

#include "core/utils/json.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <string_view>

namespace corvalind {

// Cuts a record package ({family: [documents]}) into package texts of at most `partBytes` bytes (a single larger
// document makes a part of its own) and hands each to `store` as soon as it is full, so a package of any size is
// never held whole as text. A family begun stays in the parts even without documents: a restore with overwrite
// then empties it. `store` may throw; the cutting then ends.
class PackagePartWriter
{
public:
    using Store = std::function<void(QByteArray)>;

    PackagePartWriter(Store store, qint64 partBytes);

    void beginFamily(const std::string &family);
    void add(const Json &document);
    // A document already written as JSON text.
    void addText(std::string_view document);
    // Stores the last part, if anything is left.
    void finish();

private:
    void openFamily();
    void storePart();

    Store m_store;
    qint64 m_partBytes;
    std::string m_family;
    std::string m_text; // the current part without its closing "]}"
    qint64 m_inPart = 0;
    qint64 m_inFamily = 0;
};

} // namespace corvalind
