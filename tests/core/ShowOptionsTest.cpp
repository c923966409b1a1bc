// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// A sound's loop and fade-in in the settings, the master level's stored values and text, the
// gain of matched loudness, and the loudness cache.

#include "CueOptions.h"
#include "IniStore.h"
#include "Levels.h"
#include "LoudnessCache.h"
#include "TestSupport.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

using namespace ozv;
using ozv::test::S;

TEST(CueOptions, StoredBesideTheVolumesAndOutOfTheResetsReach)
{
    IniStore ini;
    const QString a = S("/show/Hudba/déšť [noc].wav"), b = S("/show/Hudba/b.mp3");
    ini.WriteInteger(folderSectionOf(a), fileKeyOf(a), 40); // its volume
    writeCueOptions(ini, a, {.loop = true, .fadeInMs = 2000});
    writeCueOptions(ini, b, {.loop = false, .fadeInMs = 500});
    EXPECT_EQ(readCueOptions(ini, a), (CueOptions{true, 2000}));
    EXPECT_EQ(readCueOptions(ini, b), (CueOptions{false, 500}));
    // "Obnovit hlasitost" erases the folder's section of volumes and "Fade" choices.
    ini.EraseSection(folderSectionOf(a));
    EXPECT_EQ(readCueOptions(ini, a), (CueOptions{true, 2000}));
    // Back at the defaults, nothing is left behind.
    writeCueOptions(ini, a, {});
    writeCueOptions(ini, b, {});
    EXPECT_FALSE(ini.SectionExists(cueSectionOf(a)));
    // What a hand may have written: a fade-in beyond the longest is cut to it, a negative one
    // is none, and a loop that is not a truth value is off.
    ini.WriteString(cueSectionOf(a), fileKeyOf(a) + S(".FadeIn"), S("999999"));
    ini.WriteString(cueSectionOf(b), fileKeyOf(b) + S(".FadeIn"), S("-5"));
    ini.WriteString(cueSectionOf(b), fileKeyOf(b) + S(".Loop"), S("snad"));
    EXPECT_EQ(readCueOptions(ini, a).fadeInMs, kLongestFadeInMs);
    EXPECT_EQ(readCueOptions(ini, b), CueOptions{});
    EXPECT_EQ(describeCueOptions({true, 500}), S("smyčka, náběh 0,5 s"));
    EXPECT_EQ(describeCueOptions({false, 4000}), S("náběh 4 s"));
    EXPECT_EQ(describeCueOptions({}), QString());
}

TEST(Levels, TheMasterLevelAsStoredAndAsShown)
{
    const std::pair<const char*, double> stored[] = {
        {"0", 0.0},    {"-6.5", -6.5}, {"-6,5", -6.5},   {"+3", 3.0},  {"12", 6.0},
        {"-inf", -60}, {"-200", -60},  {"hlasitě", 0.0}, {"nan", 0.0}, {"", 0.0}};
    for (const auto& [text, db] : stored)
        EXPECT_DOUBLE_EQ(masterLevelFromText(S(text)), db) << text;
    EXPECT_EQ(gainOfDb(kMasterFloorDb), 0.0);
    EXPECT_NEAR(gainOfDb(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(gainOfDb(6.0), 1.995262, 1e-6);
    EXPECT_EQ(decibelText(0.0), S("0,0 dB"));
    EXPECT_EQ(decibelText(3.5), S("+3,5 dB"));
    EXPECT_EQ(decibelText(-12.0), S("-12,0 dB"));
    EXPECT_EQ(decibelText(-60.0), S("-∞ dB"));
}

TEST(Levels, MatchedLoudnessLiftsAndLowersButKeepsTheTruePeakBelowItsCeiling)
{
    struct Case
    {
        double lufs, peak, target, gain;
    };
    const Case cases[] = {
        {-13.0, -0.5, -23.0, -10.0},        // loud: brought down
        {-33.0, -20.0, -23.0, 10.0},        // quiet with room: brought up
        {-33.0, -5.0, -23.0, 4.0},          // quiet with loud peaks: only as far as -1 dBTP
        {-63.0, -40.0, -23.0, 39.0},        // mastered 40 dB down: lifted
        {-20.0, -3.0, -16.0, 2.0},          // another target
        {-INFINITY, -INFINITY, -23.0, 0.0}, // silent: left as it is
        {NAN, 0.0, -23.0, 0.0},             // not measured
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(matchedGainDb(c.lufs, c.peak, c.target), c.gain)
            << c.lufs << " " << c.peak;
}

TEST(LoudnessCache, KeepsFiguresPerFileSizeAndTimeAcrossRuns)
{
    ozv::test::TempFolder dir;
    const QString file = dir.path() + S("/cache/loudness.tsv");
    const QString tabbed = S("/show/a\tb.wav"), silent = S("/show/ticho.wav");
    {
        LoudnessCache cache(file);
        EXPECT_FALSE(cache.find(tabbed, 10, 20));
        cache.insert(tabbed, {10, 20, -18.25, -0.5});
        cache.insert(silent, {5, 6, -INFINITY, -INFINITY});
        cache.insert(S("/show/a\nb.wav"), {1, 1, -1, -1}); // cannot stand on a line: not kept
        ASSERT_TRUE(cache.save());
    }
    LoudnessCache again(file);
    const auto hit = again.find(tabbed, 10, 20);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->integratedLufs, -18.25);
    EXPECT_DOUBLE_EQ(hit->truePeakDb, -0.5);
    EXPECT_TRUE(std::isinf(again.find(silent, 5, 6)->integratedLufs));
    EXPECT_FALSE(again.find(tabbed, 11, 20)); // the file changed: measured again
    EXPECT_FALSE(again.find(tabbed, 10, 21));
    EXPECT_FALSE(again.find(S("/show/a\nb.wav"), 1, 1));

    // A damaged cache: what cannot be read is skipped, the rest is used.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(
        "garbage\n1\t2\tx\t-1\t/show/bad.wav\n3\t4\t-20\t-2\t\n7\t8\t-20.5\t-2\t/show/ok.wav\n");
    f.close();
    LoudnessCache damaged(file);
    EXPECT_TRUE(damaged.find(S("/show/ok.wav"), 7, 8));
    EXPECT_FALSE(damaged.find(S("/show/bad.wav"), 1, 2));
    EXPECT_TRUE(damaged.find(tabbed, 10, 20));
    EXPECT_EQ(loudnessText(-18.25, -0.5), S("-18,3 LUFS, -0,5 dBTP"));
    EXPECT_EQ(loudnessText(-INFINITY, -INFINITY), S("ticho"));
}
