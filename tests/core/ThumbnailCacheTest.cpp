// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "ThumbnailCache.h"
#include "TestSupport.h"
#include "Thumbnail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ozv;
using ozv::test::TempFolder;

namespace {

// The cache of each test in a folder of its own.
class ThumbnailCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", m_old); }

    TempFolder cache, show;

private:
    QByteArray m_old;
};

} // namespace

TEST_F(ThumbnailCache, NamesFollowTheStandard)
{
    // The standard's own example.
    EXPECT_EQ(thumbnailUri(QStringLiteral("/home/jens/photos/me.png")),
              QByteArray("file:///home/jens/photos/me.png"));
    EXPECT_EQ(thumbnailCachePath(QStringLiteral("/home/jens/photos/me.png"), QSize(96, 52)),
              cache.path(QStringLiteral("thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png")));
    // Spaces and non-ASCII letters are escaped as UTF-8 bytes; the large class for larger boxes.
    EXPECT_EQ(thumbnailUri(QString::fromUtf8("/show/1 Obrazy/Žlutá.png")),
              QByteArray("file:///show/1%20Obrazy/%C5%BDlut%C3%A1.png"));
    EXPECT_TRUE(thumbnailCachePath(QStringLiteral("/a.png"), QSize(192, 104))
                    .contains(QStringLiteral("/thumbnails/large/")));
}

TEST_F(ThumbnailCache, AThumbnailIsStoredThenReadBackUntilThePictureChanges)
{
    const QString photo = show.picture(QStringLiteral("photo.jpg"), QSize(1600, 1200));
    const QImage first = cachedThumbnail(photo, kThumbnailBox);
    ASSERT_EQ(first.size(), QSize(69, 52));
    const QString stored = thumbnailCachePath(photo, kThumbnailBox);
    QImage written(stored, "PNG");
    EXPECT_EQ(written.size(), QSize(128, 96)); // the "normal" class
    const QString mtime = QString::number(QFileInfo(photo).lastModified().toSecsSinceEpoch());
    // The keys as the standard spells them (whole, as tEXt chunks).
    const QByteArray bytes = ozv::test::readAll(stored);
    EXPECT_TRUE(bytes.contains(QByteArray("tEXtThumb::URI", 15) + thumbnailUri(photo)));
    EXPECT_TRUE(bytes.contains(QByteArray("tEXtThumb::MTime", 17) + mtime.toLatin1()));
    EXPECT_EQ(QFileInfo(stored).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // The cached one is what is used: a thumbnail put there (as another program may) shows.
    QImage marked(128, 96, QImage::Format_ARGB32);
    marked.fill(Qt::magenta);
    marked.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(thumbnailUri(photo)));
    marked.setText(QStringLiteral("Thumb::MTime"), mtime);
    ASSERT_TRUE(marked.save(stored, "PNG"));
    EXPECT_EQ(cachedThumbnail(photo, kThumbnailBox).pixelColor(30, 20), QColor(Qt::magenta));

    // A picture saved again (a new modification time) is decoded afresh.
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QFileInfo(photo).lastModified().addSecs(60),
                     QFileDevice::FileModificationTime);
    file.close();
    EXPECT_NE(cachedThumbnail(photo, kThumbnailBox).pixelColor(30, 20), QColor(Qt::magenta));
}

TEST_F(ThumbnailCache, ACacheThatCannotBeWrittenOnlyCostsTheDecode)
{
    const QString photo = show.picture(QStringLiteral("p.png"), QSize(400, 300));
    fixtures::writeText(cache.path(QStringLiteral("thumbnails")), "a file where the folder goes");
    EXPECT_EQ(cachedThumbnail(photo, kThumbnailBox).size(), QSize(69, 52));
    // Nor is a picture that does not decode anything but null.
    const QString text = show.prepare(QStringLiteral("text.jpg"));
    fixtures::writeText(text, "no picture");
    EXPECT_TRUE(cachedThumbnail(text, kThumbnailBox).isNull());
}
