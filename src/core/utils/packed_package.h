#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace corvalind {

// A record package's text packed for its way to the server: one zstd frame that names the size of the text it holds
// and carries its checksum. No JSON text begins with the frame's magic number, so the server tells a packed upload
// from a plain one by its first bytes, and the plain uploads of older programs read as they always did. A backup
// file keeps its parts plain: the packing is for the upload alone.

// Packs at a speed above the network's: the application packs one part while the one before uploads.
QByteArray packPackageText(QByteArrayView text);

// Whether `bytes` begin as a packed text does.
bool isPackedPackage(QByteArrayView bytes);

// The size of the text a packed upload holds, from its frame's head; none unless `packed` is one whole frame that
// names its size, with nothing after it. Reads the headers of its blocks, not their contents, so it is cheap enough
// to check an upload before a run that would fail on it halfway starts.
std::optional<qint64> packedTextSize(QByteArrayView packed);

// The text, none when the frame is damaged, cut short, fails its checksum or holds more than `maxBytes`.
std::optional<QByteArray> unpackPackageText(QByteArrayView packed, qint64 maxBytes);

} // namespace corvalind
