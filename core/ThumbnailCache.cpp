// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "ThumbnailCache.h"

#include "Thumbnail.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

namespace ozv {

namespace {

// The size classes of the standard: the largest side of a thumbnail in "normal" and "large".
struct SizeClass
{
    const char* folder;
    int side;
};
SizeClass sizeClassFor(QSize fitBox)
{
    const int need = std::max(fitBox.width(), fitBox.height());
    return need <= 128 ? SizeClass{"normal", 128} : SizeClass{"large", 256};
}

QString cacheRoot()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

// Fits a cached thumbnail into the box the board asks for.
QImage fitted(QImage image, QSize fitBox)
{
    const QSize size = thumbnailSize(image.size(), fitBox);
    if (size.isEmpty()) return QImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The text entries (tEXt, zTXt) of a PNG before its image data (Qt's reader splits keys at
// their first ':', and the standard's keys are "Thumb::URI" and "Thumb::MTime").
QHash<QByteArray, QByteArray> pngTexts(const QByteArray& png)
{
    QHash<QByteArray, QByteArray> out;
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) return out;
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        const quint32 length =
            quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(png.size() - at - 12)) break;
        if (type == "tEXt" || type == "zTXt") {
            const QByteArray data = png.mid(at + 8, qsizetype(length));
            const qsizetype nul = data.indexOf('\0');
            if (nul > 0 && type == "tEXt") out.insert(data.left(nul), data.mid(nul + 1));
            if (nul > 0 && type == "zTXt" && data.size() > nul + 2 && data.at(nul + 1) == 0) {
                // zlib; qUncompress wants the length first (a hint: it grows as needed).
                QByteArray packed("\0\0\x10\0", 4);
                packed += data.mid(nul + 2);
                out.insert(data.left(nul), qUncompress(packed));
            }
        }
        at += 12 + qsizetype(length);
    }
    return out;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray& out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// `png` with uncompressed tEXt entries put after its header chunk, where every reader of the
// standard finds them (Qt's writer would compress the longer ones).
QByteArray withTexts(const QByteArray& png, const QList<QPair<QByteArray, QByteArray>>& texts)
{
    constexpr qsizetype kAfterHeader = 8 + 12 + 13; // signature, then IHDR with its 13 bytes
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR") return QByteArray();
    QByteArray out = png.left(kAfterHeader);
    for (const auto& [key, value] : texts) {
        const QByteArray chunk = "tEXt" + key + '\0' + value;
        appendBigEndian(out, quint32(chunk.size() - 4));
        out += chunk;
        appendBigEndian(out, crc32(chunk));
    }
    return out + png.mid(kAfterHeader);
}

} // namespace

QByteArray thumbnailUri(const QString& absolutePath)
{
    // Reserved and non-ASCII bytes are %-escaped as RFC 2396 says; "/" stays.
    return "file://" + absolutePath.toUtf8().toPercentEncoding("/!$&'()*+,;=:@~", "");
}

QString thumbnailCachePath(const QString& absolutePath, QSize fitBox)
{
    const QByteArray md5 =
        QCryptographicHash::hash(thumbnailUri(absolutePath), QCryptographicHash::Md5).toHex();
    return cacheRoot() + u'/' + QLatin1String(sizeClassFor(fitBox).folder) + u'/' +
           QString::fromLatin1(md5) + QStringLiteral(".png");
}

QImage cachedThumbnail(const QString& path, QSize fitBox)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const QDateTime modified = info.lastModified();
    if (!info.isFile() || !modified.isValid()) return decodeThumbnail(path, fitBox);
    const QByteArray uri = thumbnailUri(absolute);
    const QString mtime = QString::number(modified.toSecsSinceEpoch());
    const QString size = QString::number(info.size());
    const QString cached = thumbnailCachePath(absolute, fitBox);

    if (QFile file(cached); file.open(QIODevice::ReadOnly) && file.size() < (4 << 20)) {
        const QByteArray png = file.readAll();
        const QHash<QByteArray, QByteArray> texts = pngTexts(png);
        // MTime may be written with a fraction by other programs; its seconds must match.
        const QByteArray storedTime = texts.value("Thumb::MTime").split('.').value(0);
        const QByteArray storedSize = texts.value("Thumb::Size");
        if (texts.value("Thumb::URI") == uri && storedTime == mtime.toLatin1() &&
            (storedSize.isEmpty() || storedSize == size.toLatin1())) {
            QImage image;
            if (image.loadFromData(png, "PNG")) return fitted(std::move(image), fitBox);
        }
    }

    const SizeClass sizeClass = sizeClassFor(fitBox);
    QImage thumbnail = decodeThumbnail(path, QSize(sizeClass.side, sizeClass.side));
    if (thumbnail.isNull()) return QImage();
    // Stored only when the file has not changed meanwhile; whoever cannot write it goes on.
    if (QFileInfo(path).lastModified() == modified &&
        QDir().mkpath(QFileInfo(cached).absolutePath())) {
        QFile::setPermissions(cacheRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, "png").write(thumbnail);
        }
        png = withTexts(png, {{"Thumb::URI", uri},
                              {"Thumb::MTime", mtime.toLatin1()},
                              {"Thumb::Size", size.toLatin1()},
                              {"Software", "Ozvenka"}});
        QSaveFile file(cached);
        if (!png.isEmpty() && file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (file.write(png) == png.size())
                file.commit();
            else
                file.cancelWriting();
        }
    }
    return fitted(std::move(thumbnail), fitBox);
}

} // namespace ozv
