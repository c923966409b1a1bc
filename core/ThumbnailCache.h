// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Thumbnails kept in the desktop's shared thumbnail cache (the freedesktop.org Thumbnail
// Managing Standard): $XDG_CACHE_HOME/thumbnails/{normal,large}/MD5(URI).png, each PNG holding
// the picture's URI and modification time. A show's second opening reads these small PNGs
// instead of decoding every photo again, and file managers share them. A cache that cannot be
// read or written only costs the decode. Safe on any thread.

#include <QImage>
#include <QSize>
#include <QString>

namespace ozv {

/// The file:// URI of an absolute path, as the standard hashes it (RFC 2396 escaping).
QByteArray thumbnailUri(const QString& absolutePath);
/// Where the thumbnail of `absolutePath` at the size class for `fitBox` is kept.
QString thumbnailCachePath(const QString& absolutePath, QSize fitBox);

/// decodeThumbnail() through the cache: a cached thumbnail still valid for the file (same URI
/// and modification time) is scaled to `fitBox`; otherwise the picture is decoded at the size
/// class, stored, and scaled. A null image when the picture cannot be decoded.
QImage cachedThumbnail(const QString& path, QSize fitBox);

} // namespace ozv
