// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// Control from outside: what OSC messages ask for, the senders let in, the follow targets and
// the MIDI note map.

#include "RemoteCommands.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ozv::remote;

namespace {
OscArgument number(double v)
{
    return {OscArgument::Kind::Number, v, {}};
}
OscArgument text(const char* s)
{
    return {OscArgument::Kind::Text, 0, s};
}
using V = Parsed::Verdict;
} // namespace

TEST(RemoteCommands, MessagesAndWhatTheyAskFor)
{
    const struct
    {
        const char* address;
        std::vector<OscArgument> args;
        V verdict;
        Command command;
    } cases[] = {
        {"/ozvenka/sound/1/toggle", {}, V::Command, {Action::SoundToggle, 1}},
        {"/ozvenka/sound/36/start", {number(1)}, V::Command, {Action::SoundStart, 36}},
        {"/ozvenka/sound/9999/stop", {number(0.5)}, V::Command, {Action::SoundStop, 9999}},
        {"/ozvenka/sound/007/toggle", {}, V::Command, {Action::SoundToggle, 7}},
        {"/ozvenka/stopall", {}, V::Command, {Action::StopAll}},
        {"/ozvenka/picture/3/show", {}, V::Command, {Action::PictureShow, 3}},
        {"/ozvenka/picture/next", {}, V::Command, {Action::PictureNext}},
        {"/ozvenka/picture/previous", {number(1)}, V::Command, {Action::PicturePrevious}},
        {"/ozvenka/picture/black", {}, V::Command, {Action::PictureBlack}},
        {"/ozvenka/subscribe", {}, V::Command, {Action::Subscribe}},
        {"/ozvenka/subscribe", {number(9001)}, V::Command, {Action::Subscribe, 0, 9001}},
        {"/ozvenka/sound/4/pause", {}, V::Command, {Action::SoundPause, 4}},
        {"/ozvenka/pauseall", {number(1)}, V::Command, {Action::PauseAll}},
        {"/ozvenka/pauseall", {number(0)}, V::Release, {Action::PauseAll}},
        // The master's argument is its level in dB (0 is a level, not a release), in range.
        {"/ozvenka/master", {number(-6.5)}, V::Command, {Action::MasterLevel, 0, 0, -6.5}},
        {"/ozvenka/master", {number(0)}, V::Command, {Action::MasterLevel, 0, 0, 0.0}},
        {"/ozvenka/master", {number(20)}, V::Command, {Action::MasterLevel, 0, 0, 6.0}},
        {"/ozvenka/master", {number(-1e9)}, V::Command, {Action::MasterLevel, 0, 0, -60.0}},
        {"/ozvenka/master", {}, V::Invalid, {}},
        {"/ozvenka/master", {number(INFINITY)}, V::Invalid, {}},
        {"/ozvenka/master", {text("-6")}, V::Invalid, {}},
        // A button's release, whatever the address.
        {"/ozvenka/sound/2/toggle", {number(0)}, V::Release, {Action::SoundToggle, 2}},
        {"/ozvenka/stopall", {number(0), text("x")}, V::Release, {Action::StopAll}},
        {"/ozvenka/picture/black", {number(-0.0)}, V::Release, {Action::PictureBlack}},
        // Numbers out of range, unknown addresses and wrong types.
        {"/ozvenka/sound/0/toggle", {}, V::Invalid, {}},
        {"/ozvenka/sound/10000/toggle", {}, V::Invalid, {}},
        {"/ozvenka/sound/99999999999/toggle", {}, V::Invalid, {}},
        {"/ozvenka/sound/-1/toggle", {}, V::Invalid, {}},
        {"/ozvenka/sound/+1/toggle", {}, V::Invalid, {}},
        {"/ozvenka/sound//toggle", {}, V::Invalid, {}},
        {"/ozvenka/sound/1/toggle/", {}, V::Invalid, {}},
        {"/ozvenka/sound/1/play", {}, V::Invalid, {}},
        {"/ozvenka/sound/1", {}, V::Invalid, {}},
        {"/ozvenka/picture/1/next", {}, V::Invalid, {}},
        {"/ozvenka/picture/show", {}, V::Invalid, {}},
        {"/ozvenka/STOPALL", {}, V::Invalid, {}},
        {"/ozvenka", {}, V::Invalid, {}},
        {"/ozvenka/", {}, V::Invalid, {}},
        {"ozvenka/stopall", {}, V::Invalid, {}},
        {"/other/stopall", {}, V::Invalid, {}},
        {"", {}, V::Invalid, {}},
        {"/ozvenka/stopall", {text("go")}, V::Invalid, {}},
        {"/ozvenka/sound/1/start", {OscArgument{}}, V::Invalid, {}},
        {"/ozvenka/sound/1/start", {number(std::nan(""))}, V::Invalid, {}},
        {"/ozvenka/subscribe", {number(70000)}, V::Invalid, {}},
        {"/ozvenka/subscribe", {number(9000.5)}, V::Invalid, {}},
        {"/ozvenka/subscribe", {text("9000")}, V::Invalid, {}},
    };
    for (const auto& c : cases) {
        const Parsed p = parseMessage(c.address, c.args);
        EXPECT_EQ(int(p.verdict), int(c.verdict)) << c.address;
        if (p.verdict != V::Invalid && c.verdict != V::Invalid) {
            EXPECT_EQ(p.command, c.command) << c.address;
        }
    }
}

// What a board action is sent on with is what the follower reads back as the same action.
TEST(RemoteCommands, EveryCommandSurvivesItsAddress)
{
    const Command commands[] = {
        {Action::SoundToggle, 5},  {Action::SoundStart, 1},   {Action::SoundStop, 9999},
        {Action::StopAll},         {Action::PictureShow, 12}, {Action::PictureNext},
        {Action::PicturePrevious}, {Action::PictureBlack},    {Action::Subscribe},
        {Action::SoundPause, 3},   {Action::PauseAll},
    };
    for (const Command& c : commands) {
        const Parsed p = parseMessage(addressOf(c), {});
        ASSERT_EQ(int(p.verdict), int(V::Command)) << addressOf(c);
        EXPECT_EQ(p.command, c) << addressOf(c);
    }
    EXPECT_EQ(stateAddressOf(4), "/ozvenka/sound/4/state");
}

TEST(RemoteCommands, SendersLetIn)
{
    std::vector<std::string> invalid;
    const SenderFilter f = SenderFilter::parse("192.168.1.0/24, 10.0.0.7; fd00::/8 127.0.0.1/33 "
                                               "10.1.1.1/ bogus 10.32.0.0/12 1.2.3.4/7028561290",
                                               &invalid);
    EXPECT_EQ(invalid, (std::vector<std::string>{"127.0.0.1/33", "10.1.1.1/", "bogus",
                                                 "1.2.3.4/7028561290"}));
    const struct
    {
        const char* host;
        bool allowed;
    } cases[] = {
        {"192.168.1.200", true},
        {"192.168.2.1", false},
        {"10.0.0.7", true},
        {"10.0.0.8", false},
        {"::ffff:10.0.0.7", true},
        {"fd12:3456::1", true},
        {"fe80::1", false},
        {"10.47.255.255", true},
        {"10.48.0.0", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.allows(c.host), c.allowed) << c.host;

    EXPECT_TRUE(SenderFilter::parse("").allows("203.0.113.9"));
    EXPECT_TRUE(SenderFilter::parse(" ,; ").anyone());
    // Meant as a restriction, so one even when no entry can be read.
    const SenderFilter typo = SenderFilter::parse("192.168.1.300");
    EXPECT_FALSE(typo.anyone());
    EXPECT_FALSE(typo.allows("192.168.1.30"));
    EXPECT_TRUE(SenderFilter::parse("0.0.0.0/0").allows("198.51.100.1"));
}

TEST(RemoteCommands, FollowTargets)
{
    std::vector<std::string> invalid;
    const auto targets = parseTargets(
        "backup.local:9000, 192.168.1.20:9001;[::1]:9002 nohost:0 :9000 host:99999 host ::1:9000 "
        "host:90a0",
        &invalid);
    EXPECT_EQ(targets,
              (std::vector<Target>{{"backup.local", 9000}, {"192.168.1.20", 9001}, {"::1", 9002}}));
    EXPECT_EQ(invalid, (std::vector<std::string>{"nohost:0", ":9000", "host:99999", "host",
                                                 "::1:9000", "host:90a0"}));
    EXPECT_TRUE(parseTargets("").empty());
}

TEST(RemoteCommands, MidiNotes)
{
    EXPECT_EQ(soundOfNote(36, 36), 1);
    EXPECT_EQ(soundOfNote(51, 36), 16);
    EXPECT_EQ(soundOfNote(35, 36), 0);
    EXPECT_EQ(soundOfNote(128, 36), 0);
    EXPECT_EQ(soundOfNote(0, 0), 1);
    EXPECT_EQ(noteOfSound(1, 36), 36);
    EXPECT_EQ(noteOfSound(92, 36), 127);
    EXPECT_EQ(noteOfSound(93, 36), -1);
    EXPECT_EQ(noteOfSound(0, 36), -1);
    for (int note = 0; note < 128; ++note)
        if (const int s = soundOfNote(note, 36)) {
            EXPECT_EQ(noteOfSound(s, 36), note);
        }
}
