// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The operator's show controls rendered offline: pause and resume, a loop's seam, a fade-in,
// the master level and the limiter that keeps the mix below full scale.

#include "AudioEngine.h"
#include "LoudnessMeter.h"
#include "MediaFixtures.h"
#include "MediaPlayer.h"
#include "TestSupport.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace ozv::audio;
using ozv::test::TempFolder;
using State = TMediaPlayer::TMediaState;

namespace {

struct Offline
{
    AudioEngine engine{AudioEngine::Mode::Offline};
    std::vector<float> render(int frames)
    {
        std::vector<float> out(std::size_t(frames) * 2);
        for (int done = 0; done < frames;) {
            engine.waitUntilIdle();
            const int n = std::min(AudioEngine::kPeriodFrames, frames - done);
            engine.render(out.data() + 2 * done, n);
            done += n;
        }
        return out;
    }
};

// A sound whose every frame says where it stands: the left channel is a steady 0.5, the right
// one 0.5 * frame / length, so right / left gives the frame back whatever gain it was played at.
QString placeCoded(const TempFolder& dir, const char* name, long frames)
{
    const QString path = dir.prepare(QString::fromUtf8(name));
    ozv::fixtures::writeAudio(path, ozv::fixtures::AudioFormat::WavFloat, kMixRate, 2, frames,
                              [frames](long frame, int channel) {
                                  return channel == 0 ? 0.5f : 0.5f * float(frame) / float(frames);
                              });
    return path;
}

// The frames of the sound that were heard, in order (silent output frames are left out).
std::vector<long> framesHeard(const std::vector<float>& out, long length)
{
    std::vector<long> heard;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
        if (out[i] > 0) heard.push_back(std::lround(out[i + 1] / out[i] * float(length)));
    return heard;
}

} // namespace

TEST(ShowControls, PauseAndResumeGoOnFromTheSameFrameWithoutAClick)
{
    TempFolder dir;
    constexpr long kLength = 5 * kMixRate;
    Offline o;
    TMediaPlayer player(o.engine);
    player.setFileName(placeCoded(dir, "coded.wav", kLength));
    o.engine.waitUntilIdle();
    player.Play();
    std::vector<float> all = o.render(kMixRate / 2);
    player.Pause();
    EXPECT_TRUE(player.paused());
    std::vector<float> pausing = o.render(kMixRate / 5);
    const qint64 heldAt = player.CurrentTime();
    // Held: silent, its clock standing, still playing as far as the board is concerned.
    const std::vector<float> held = o.render(kMixRate);
    EXPECT_EQ(*std::max_element(held.begin(), held.end()), 0.0f);
    EXPECT_EQ(player.CurrentTime(), heldAt);
    EXPECT_EQ(player.State(), State::Playing);
    player.Resume();
    EXPECT_FALSE(player.paused());
    const std::vector<float> resumed = o.render(kMixRate / 2);
    all.insert(all.end(), pausing.begin(), pausing.end());
    all.insert(all.end(), resumed.begin(), resumed.end());

    // Down and up again over 20 ms (after the start's own ramp): no step larger than the
    // pause's ramp allows.
    EXPECT_LE(ozv::test::maxStep(std::vector<float>(all.begin() + 2 * kRampFrames, all.end())),
              0.5f / kPauseRampFrames * 1.01f);
    // Frame after frame, through the pause: the only one not heard is the one the pause's ramp
    // ended on (played at zero gain).
    const std::vector<long> heard = framesHeard(all, kLength);
    ASSERT_GT(heard.size(), std::size_t(kMixRate));
    int skipped = 0;
    for (std::size_t i = 1; i < heard.size(); ++i) {
        skipped += heard[i] == heard[i - 1] + 2;
        ASSERT_TRUE(heard[i] == heard[i - 1] + 1 || heard[i] == heard[i - 1] + 2) << "at " << i;
    }
    EXPECT_EQ(skipped, 1);
    EXPECT_GT(player.CurrentTime(), heldAt);
}

TEST(ShowControls, ALoopGoesRoundWithoutAGapAndEndsWithItsPassWhenTurnedOff)
{
    TempFolder dir;
    // One sound held whole in its head, one that streams past its head.
    for (const long length : {4800L, 30000L}) {
        SCOPED_TRACE(length);
        Offline o;
        TMediaPlayer player(o.engine);
        player.setFileName(placeCoded(dir, length < 8192 ? "short.wav" : "long.wav", length));
        player.setLoop(true);
        o.engine.waitUntilIdle();
        player.Play();
        const std::vector<float> looping = o.render(int(length * 4 + length / 2));
        const std::vector<long> heard = framesHeard(looping, length);
        ASSERT_EQ(heard.size(), looping.size() / 2); // no frame silent
        long passes = 0;
        for (std::size_t i = 1; i < heard.size(); ++i) {
            const bool seam = heard[i - 1] == length - 1 && heard[i] == 0;
            passes += seam;
            ASSERT_TRUE(seam || heard[i] == heard[i - 1] + 1) << "at " << i;
        }
        EXPECT_EQ(passes, 4);
        // Steady at its level across every seam.
        EXPECT_EQ(ozv::test::maxStep(
                      std::vector<float>(looping.begin() + 2 * kRampFrames, looping.end())),
                  0.0f);
        // The clock shows the place in the pass under way.
        EXPECT_NEAR(double(player.CurrentTime()), double(length / 2) * 1e7 / kMixRate, 1e5);

        player.setLoop(false);
        const std::vector<float> ending = o.render(int(length * 2));
        const std::vector<long> last = framesHeard(ending, length);
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back(), length - 1);
        EXPECT_LT(last.size(), std::size_t(2 * length)); // not a pass more
        EXPECT_EQ(player.State(), State::Stopped);
    }
}

TEST(ShowControls, AFadeInAndAVolumeStepAreEachOneEvenSlope)
{
    // A fade-in of 1 s from silence; a "Fade" step of the board, its level reached over the
    // 200 ms to the next tick.
    struct Case
    {
        int fadeInMs;
        float from, to;
        int frames;
    };
    for (const Case& c : {Case{1000, 0.0f, 0.5f, kMixRate}, Case{0, 0.5f, 0.25f, kMixRate / 5}}) {
        SCOPED_TRACE(c.fadeInMs);
        TempFolder dir;
        const QString path = dir.prepare(QStringLiteral("dc.wav"));
        ozv::fixtures::writeConstant(path, kMixRate, 3, 0.5f);
        Offline o;
        TMediaPlayer player(o.engine);
        player.setFileName(path);
        player.setFadeIn(c.fadeInMs);
        o.engine.waitUntilIdle();
        player.Play();
        if (c.fadeInMs == 0) {
            o.render(kMixRate / 10);
            player.setVolume(c.to / 0.5f, 200);
        }
        const std::vector<float> out = o.render(c.frames * 3 / 2);
        for (int i = 0; i < c.frames * 3 / 2; i += 97) {
            const float expected =
                c.from + (c.to - c.from) * std::min(1.0f, float(i + 1) / float(c.frames));
            ASSERT_NEAR(out[std::size_t(2 * i)], expected, 1e-4) << "frame " << i;
        }
    }
}

TEST(ShowControls, TheMasterLevelAndTheLimiter)
{
    // A sine of `level` through the master at `gain`: what comes out, and what the meter says.
    struct Case
    {
        double level, gain;
    };
    const Case cases[] = {{0.5, 1.0}, {0.5, 0.5}, {1.0, std::pow(10.0, 12 / 20.0)}, {0.25, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " at " << c.gain);
        Mixer mixer;
        auto player = std::make_shared<PlayerShared>();
        constexpr std::int64_t kFrames = kMixRate;
        auto source = std::make_shared<SoundSource>();
        source->head.reset(new float[std::size_t(kFrames * 2)]);
        std::vector<float> input(std::size_t(kFrames * 2));
        for (std::int64_t f = 0; f < kFrames; ++f)
            for (int ch = 0; ch < 2; ++ch)
                input[std::size_t(2 * f + ch)] = source->head[std::size_t(2 * f + ch)] =
                    float(c.level * std::sin(2 * std::numbers::pi * 997 * double(f) / kMixRate));
        source->headFrames = kFrames;
        source->headIsWhole = true;
        MixerCommand start;
        start.player = player.get();
        start.playback = new Playback{player, source, nullptr};
        start.headFrames = kFrames;
        start.generation = 1;
        ASSERT_TRUE(mixer.control().push(start));
        mixer.control().setMasterGain(float(c.gain));
        std::vector<float> out(std::size_t(kFrames * 2));
        mixer.process(out.data(), int(kFrames));
        const Mixer::Meter meter = mixer.control().takeMeter();
        // After the voice's and the master's ramps.
        const std::size_t from = 2 * kPauseRampFrames;
        float peak = 0;
        for (std::size_t i = from; i < out.size(); ++i) {
            peak = std::max(peak, std::fabs(out[i]));
            const double wanted = input[i] * c.gain;
            if (std::fabs(wanted) <= kLimiterThreshold) { // untouched below -1 dBFS
                ASSERT_FLOAT_EQ(out[i], float(wanted)) << i;
            }
        }
        EXPECT_LE(peak, kLimiterCeiling);
        EXPECT_NEAR(peak, std::min(c.level * c.gain, 1.0), 0.11);
        EXPECT_GE(meter.peak, peak);
        EXPECT_EQ(meter.over, c.level * c.gain > 1.0);
        EXPECT_EQ(mixer.control().takeMeter().peak, 0.0f); // taken
    }
}

TEST(Loudness, ReferenceSignalsReadAsTheStandardSays)
{
    TempFolder dir;
    // EBU Tech 3341, case 1 and 2: a 1 kHz sine in both channels at -23 and at -33 dBFS reads
    // -23 and -33 LUFS; its true peak is its level.
    for (const double level : {-23.0, -33.0}) {
        const QString path = dir.prepare(QStringLiteral("sine%1.wav").arg(-level));
        const double amplitude = std::pow(10.0, level / 20.0);
        ASSERT_TRUE(ozv::fixtures::writeAudio(
            path, ozv::fixtures::AudioFormat::WavFloat, kMixRate, 2, 20 * kMixRate,
            [amplitude](long f, int) {
                return float(amplitude * std::sin(2 * std::numbers::pi * 1000 * f / kMixRate));
            }));
        const auto figures = measureLoudness(path);
        ASSERT_TRUE(figures) << level;
        EXPECT_NEAR(figures->integratedLufs, level, 0.1);
        EXPECT_NEAR(figures->truePeakDb, level, 0.1);
    }
    // The same from the loader's copy in memory, at another rate.
    const QString tone = dir.tone(QStringLiteral("tone.wav"), 5, 44100);
    const auto fromDisk = measureLoudness(tone);
    QFile f(tone);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    auto bytes = std::make_shared<FileBytes>(raw.begin(), raw.end());
    QFile::remove(tone);
    const auto fromMemory = measureLoudness(tone, bytes);
    ASSERT_TRUE(fromDisk && fromMemory);
    EXPECT_DOUBLE_EQ(fromMemory->integratedLufs, fromDisk->integratedLufs);

    const QString silence = dir.prepare(QStringLiteral("ticho.wav"));
    ozv::fixtures::writeConstant(silence, kMixRate, 2, 0.0f);
    const auto silent = measureLoudness(silence);
    ASSERT_TRUE(silent);
    EXPECT_TRUE(std::isinf(silent->integratedLufs));
    EXPECT_TRUE(std::isinf(silent->truePeakDb));

    const QString text = dir.prepare(QStringLiteral("text.wav"));
    ozv::fixtures::writeText(text, "not audio");
    EXPECT_FALSE(measureLoudness(text));
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(measureLoudness(silence, {}, &cancelled));
}
