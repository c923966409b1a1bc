// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "CueSheet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using ozv::test::TempFolder;

TEST(CueSheet, HotKeysSkipUnplayableFilesAndFKeysGoToTwelveGroups)
{
    TempFolder dir;
    dir.touch(QStringLiteral("01 Gong.mp3"));
    dir.touch(QStringLiteral("02 Broken.wav"));
    dir.touch(QStringLiteral("03 Song.flac"));
    dir.touch(QStringLiteral("Jen FLAC/01 Song.ogg"));
    for (int g = 1; g <= 13; ++g) {
        dir.touch(QStringLiteral("%1 Group/01 Sound.wav").arg(g, 2, 10, QLatin1Char('0')));
        dir.touch(QStringLiteral("%1 Group/01 first.jpg").arg(g, 2, 10, QLatin1Char('0')));
        dir.touch(QStringLiteral("%1 Group/02 second.png").arg(g, 2, 10, QLatin1Char('0')));
    }
    for (int i = 0; i < 30; ++i)
        dir.touch(QStringLiteral("14 More/%1 s.mp3").arg(i, 2, 10, QLatin1Char('0')));
    const QString sheet = ozv::cueSheet(dir.path(), [](const QString& p, QString* reason) {
        *reason = QStringLiteral("poškozený soubor");
        return !p.contains(u"Broken");
    });
    const QStringList lines = sheet.split(u'\n');
    EXPECT_EQ(lines[0], QStringLiteral("[Sounds]"));
    EXPECT_EQ(lines[1], QStringLiteral("# (vybraná složka)"));
    EXPECT_EQ(lines[2], QStringLiteral("Q\tGong\t01 Gong.mp3"));
    // The broken file uses no key and says why; a FLAC file is named at its group's end.
    EXPECT_EQ(lines[3], QStringLiteral("; 02 Broken.wav \u2013 nelze přehrát: poškozený soubor"));
    EXPECT_EQ(lines[4], QStringLiteral("; 03 Song.flac \u2013 nelze přehrát: přehrávají se jen "
                                       "soubory WAV a MP3"));
    EXPECT_EQ(lines[5], QStringLiteral("# Group"));
    EXPECT_EQ(lines[6], QStringLiteral("W\tSound\t01 Sound.wav"));
    // A folder of unplayed kinds only is listed too, its files as comments.
    const int flacOnly = int(lines.indexOf(QStringLiteral("# Jen FLAC")));
    ASSERT_GT(flacOnly, 0);
    EXPECT_TRUE(lines[flacOnly + 1].startsWith(QStringLiteral("; 01 Song.ogg")));
    int keyed = 0, unkeyed = 0;
    const int pictures = int(lines.indexOf(QStringLiteral("[Pictures]")));
    for (int i = 0; i < pictures; ++i) {
        if (lines[i].startsWith(u'#') || lines[i].startsWith(u'[') || lines[i].startsWith(u';'))
            continue;
        (lines[i].startsWith(u'-') ? unkeyed : keyed)++;
    }
    EXPECT_EQ(keyed, 36);
    EXPECT_EQ(unkeyed, 1 + 13 + 30 - 36);
    EXPECT_TRUE(sheet.contains(QStringLiteral("0\ts\t21 s.mp3\n"))); // the 36th is "0"
    EXPECT_TRUE(sheet.contains(QStringLiteral("-\ts\t22 s.mp3\n")));
    EXPECT_EQ(lines[pictures + 2], QStringLiteral("F1\tfirst\t01 first.jpg"));
    EXPECT_EQ(lines[pictures + 3], QStringLiteral("-\tsecond\t02 second.png"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("F12\tfirst")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("F13")));

    // A sound's notes (its loop and fade-in, its loudness) stand in a fourth column.
    const QString noted = ozv::cueSheet(
        dir.path(), [](const QString&, QString*) { return true; }, {},
        [](const QString& file) {
            return file.endsWith(u"01 Gong.mp3") ? QStringLiteral("smyčka, -18,0 LUFS") : QString();
        });
    EXPECT_TRUE(noted.contains(QStringLiteral("Q\tGong\t01 Gong.mp3\tsmyčka, -18,0 LUFS\n")));
    EXPECT_TRUE(noted.contains(QStringLiteral("W\tBroken\t02 Broken.wav\n")));
}
