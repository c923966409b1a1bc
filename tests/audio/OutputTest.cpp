// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The output side: the latency rules, the mixer's silence, and the PulseAudio back-end against a
// real (private) PulseAudio server: it feeds the server while sounds play, lets go of its stream
// after a silence, is back at once on a start, and notices a server that goes away; and the JACK
// back-end against a private JACK server that goes away under it and comes back.

#include "JackOutput.h"
#include "LatencyPolicy.h"
#include "Mixer.h"
#include "PulseOutput.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace ozv::audio;

TEST(Latency, StoredValuesAndTheirTimings)
{
    const struct
    {
        const char* stored;
        std::optional<LatencyLevel> level;
    } cases[] = {{"low", LatencyLevel::Low},   {"medium", LatencyLevel::Medium},
                 {"safe", LatencyLevel::Safe}, {"", std::nullopt},
                 {"Low", std::nullopt},        {"fast", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(latencyFromStored(c.stored), c.level) << c.stored;
        if (c.level) {
            EXPECT_EQ(storedLatency(*c.level), c.stored);
        }
    }
    // Each level waits longer than the one below it, and every level keeps more than one
    // period queued (a late wake-up finds sound still there).
    int previous = 0;
    for (LatencyLevel l : {LatencyLevel::Low, LatencyLevel::Medium, LatencyLevel::Safe}) {
        EXPECT_GT(timingOf(l).queuedFrames(), previous);
        EXPECT_GE(timingOf(l).queuedPeriods, 2);
        previous = timingOf(l).queuedFrames();
    }
}

TEST(Latency, TheAutomaticChoiceStepsUpOnFreshUnderrunsOnly)
{
    using namespace std::chrono_literals;
    const LatencyPolicy::Clock::time_point t0{};
    // A queue server: the middle level first keeps two more periods queued at each step.
    LatencyPolicy automatic;
    EXPECT_TRUE(automatic.automatic());
    EXPECT_EQ(automatic.timing(), timingOf(LatencyLevel::Medium));
    // A stream opened while the back-end had counted 5 underruns: those are not this stream's.
    automatic.streamOpened(5, TimingUse::Queue);
    EXPECT_FALSE(automatic.observeUnderruns(5, t0));
    EXPECT_TRUE(automatic.observeUnderruns(7, t0)); // new ones: one step, however many
    EXPECT_EQ(automatic.level(), LatencyLevel::Medium);
    EXPECT_EQ(automatic.timing().periodFrames, timingOf(LatencyLevel::Medium).periodFrames);
    EXPECT_EQ(automatic.timing().queuedPeriods, timingOf(LatencyLevel::Medium).queuedPeriods + 2);
    // More of the same burst, while the deeper queue fills: no second step.
    EXPECT_FALSE(automatic.observeUnderruns(8, t0 + 300ms));
    EXPECT_FALSE(automatic.observeUnderruns(8, t0 + 5s)); // nothing new
    EXPECT_TRUE(automatic.observeUnderruns(9, t0 + 5s));
    EXPECT_EQ(automatic.timing().queuedPeriods, LatencyPolicy::kMaxMediumPeriods);
    EXPECT_TRUE(automatic.observeUnderruns(10, t0 + 10s)); // the deepest middle queue broke up
    EXPECT_EQ(automatic.level(), LatencyLevel::Safe);
    EXPECT_EQ(automatic.timing(), timingOf(LatencyLevel::Safe));
    EXPECT_FALSE(automatic.observeUnderruns(20, t0 + 20s)); // at the top: nowhere to go
    automatic.streamOpened(0, TimingUse::Queue); // a new stream never takes the level back down
    EXPECT_EQ(automatic.level(), LatencyLevel::Safe);

    // A server that mixes in cycles: a deeper queue is the same cycle, so it is a level at once.
    LatencyPolicy cycles;
    cycles.streamOpened(0, TimingUse::Cycle);
    EXPECT_TRUE(cycles.observeUnderruns(1, t0));
    EXPECT_EQ(cycles.timing(), timingOf(LatencyLevel::Safe));

    // JACK's own period rules: an xrun of the graph is counted, and nothing of ours steps.
    LatencyPolicy serverPeriod;
    serverPeriod.streamOpened(0, TimingUse::ServerPeriod);
    EXPECT_FALSE(serverPeriod.observeUnderruns(3, t0));
    EXPECT_EQ(serverPeriod.timing(), timingOf(LatencyLevel::Medium));

    LatencyPolicy fixed(LatencyLevel::Low);
    fixed.streamOpened(0, TimingUse::Queue);
    EXPECT_FALSE(fixed.automatic());
    EXPECT_FALSE(fixed.observeUnderruns(100, t0)); // the operator's choice holds
    EXPECT_EQ(fixed.timing(), timingOf(LatencyLevel::Low));
}

TEST(Latency, TheMixerIsIdleOnlyWhenNothingSoundsOrWaits)
{
    Mixer mixer;
    std::vector<float> out(512);
    mixer.process(out.data(), 256);
    EXPECT_TRUE(mixer.idle());
    auto player = std::make_shared<PlayerShared>();
    auto source = std::make_shared<SoundSource>();
    source->head.reset(new float[2 * 1000]);
    std::fill_n(source->head.get(), 2000, 0.25f);
    source->headIsWhole = true;
    source->headFrames = 1000;
    MixerCommand c;
    c.player = player.get();
    c.playback = new Playback{player, source, nullptr};
    c.headFrames = 1000;
    c.generation = 1;
    ASSERT_TRUE(mixer.control().push(c));
    EXPECT_FALSE(mixer.idle()); // a start waits: the output must not stop now
    mixer.process(out.data(), 256);
    EXPECT_FALSE(mixer.idle()); // sounding
    for (int i = 0; i < 5; ++i)
        mixer.process(out.data(), 256);
    EXPECT_TRUE(mixer.idle()); // played to its end
    while (mixer.control().takeReturned())
        ;
}

namespace {

/// A private PulseAudio server with a null sink, for the length of one test.
class PrivateServer
{
public:
    PrivateServer()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (exe.isEmpty()) return;
        m_dir = std::make_unique<ozv::test::TempFolder>();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path(QStringLiteral("run")));
        m_env.insert(QStringLiteral("HOME"), m_dir->path(QString()));
        QDir().mkpath(m_dir->path(QStringLiteral("run")));
        QFile::setPermissions(m_dir->path(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = m_dir->path(QStringLiteral("native"));
        m_server.setProcessEnvironment(m_env);
        m_server.setProgram(exe);
        m_server.setArguments(
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--load=module-native-protocol-unix socket=") + m_socket,
             QStringLiteral("--load=module-null-sink sink_name=stage")});
        m_server.start();
        for (int i = 0; i < 100 && !QFile::exists(m_socket); ++i)
            QThread::msleep(50);
        if (!QFile::exists(m_socket)) return;
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
        m_ready = true;
    }
    ~PrivateServer()
    {
        stop();
        qunsetenv("PULSE_SERVER");
    }
    bool ready() const { return m_ready; }
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    /// Stops the server in its tracks (as a hung one) or lets it go on.
    void suspend(bool stopped) { ::kill(pid_t(m_server.processId()), stopped ? SIGSTOP : SIGCONT); }
    /// Streams playing into the server now.
    int streams()
    {
        // Our playback streams (the monitor's recording is a source output, not listed here).
        return int(
            pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                .count('\n'));
    }
    /// The latency the streams have set the null sink to, in microseconds (-1: not found).
    long sinkLatencyUs()
    {
        const QByteArray out = pactl({QStringLiteral("list"), QStringLiteral("sinks")});
        const qsizetype at = out.indexOf("configured ");
        return at < 0 ? -1 : out.mid(at + 11).split(' ').value(0).toLong();
    }

private:
    QByteArray pactl(const QStringList& args)
    {
        QProcess pactl;
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
        pactl.setProcessEnvironment(env);
        pactl.start(QStringLiteral("pactl"), args);
        pactl.waitForFinished(5000);
        return pactl.readAllStandardOutput();
    }

    std::unique_ptr<ozv::test::TempFolder> m_dir;
    QProcessEnvironment m_env;
    QString m_socket;
    QProcess m_server;
    bool m_ready = false;
};

/// A render client whose sound the test switches on and off.
struct Switchable final : RenderClient
{
    std::atomic<bool> sounding{true};
    std::atomic<std::int64_t> frames{0};
    void render(float* out, int n) override
    {
        std::fill_n(out, 2 * n, sounding ? 0.25f : 0.0f);
        frames += n;
    }
    bool silent() const override { return !sounding; }
    /// A start while sounding: the tail offered to mix it into, in frames (0: none yet).
    std::atomic<int> tailOffered{0};
    bool mixStartsInto(float*, int tailFrames) override
    {
        tailOffered = tailFrames;
        return true;
    }
};

template <class Pred> bool waitFor(Pred pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(PulseOutput, FeedsWhileSoundingLetsGoInSilenceAndIsBackOnAStart)
{
    PrivateServer server;
    if (!server.ready())
        GTEST_SKIP() << "no pulseaudio to start (OZV_WITH_SOUND_SERVER=1 "
                        "scripts/install-deps.sh installs it)";
    ASSERT_TRUE(PulseOutput::probeServerName().has_value());
    Switchable client;
    PulseOutput out(client);
    ASSERT_TRUE(out.open(std::string(), timingOf(LatencyLevel::Medium)));
    EXPECT_FALSE(out.devices().empty()); // the null sink
    // Sounding: the server is fed continuously, at the mixer's rate. (A null sink that had
    // nothing to play sleeps out its block of up to 2 s before it asks for more: a server's
    // quirk, not ours, so the continuity is timed from its second request on.)
    ASSERT_TRUE(waitFor([&] { return client.frames > 0; }, 2000));
    const std::int64_t first = client.frames;
    ASSERT_TRUE(waitFor([&] { return client.frames > first; }, 3000));
    const std::int64_t before = client.frames;
    QThread::msleep(500);
    EXPECT_GT(client.frames - before, kMixRate / 4);
    EXPECT_TRUE(out.running());
    EXPECT_EQ(server.streams(), 1);
    // A start while it sounds is offered the part of the queue the sink has not taken yet. The
    // stream keeps the level's queue and as much again, the sink one period of it: so the tail
    // is longer than the level's queue less that period (all there would be with the level's
    // queue alone), and shorter than twice the queue. The queue ebbs and flows between the
    // server's requests (and ebbs further while our thread is slowed down, as under a
    // sanitizer): the middle of a few starts, at different points of that cycle, is compared.
    const OutputTiming medium = timingOf(LatencyLevel::Medium);
    std::vector<int> tails;
    for (int i = 0; i < 9; ++i) {
        client.tailOffered = 0;
        out.wake();
        ASSERT_TRUE(waitFor([&] { return client.tailOffered > 0; }, 1000));
        tails.push_back(client.tailOffered);
        QThread::msleep(7);
    }
    std::sort(tails.begin(), tails.end());
    EXPECT_GT(tails[4], medium.queuedFrames() - medium.periodFrames);
    EXPECT_LT(tails.back(), 2 * medium.queuedFrames());
    const long soundingLatency = server.sinkLatencyUs();
    EXPECT_NEAR(soundingLatency, 1'000'000L * medium.periodFrames / kMixRate, 1000);
    // Silent for a while: the stream stops, and nothing is asked of us any more; the sink is
    // let go to a longer latency, so that the server wakes less often for us. A start: the
    // stream is back at once, fed, at the chosen latency again, and it does not run dry once it
    // plays on (underruns count from a stream's first half second on). A way back that leaves
    // the stream short does so on every start; a machine too loaded to feed the server in time
    // (a sanitizer's slowed thread beside other work) only now and then: so the way back is
    // taken again when the stream ran dry, and one of three must be clean.
    unsigned dryStarts = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        client.sounding = false;
        ASSERT_TRUE(waitFor([&] { return !out.running(); }, 3000));
        const std::int64_t stopped = client.frames;
        QThread::msleep(300);
        EXPECT_EQ(client.frames, stopped);
        EXPECT_FALSE(out.lost());
        EXPECT_GE(server.sinkLatencyUs(), 2 * soundingLatency);
        const std::uint64_t underrunsBefore = out.underruns();
        client.sounding = true;
        out.wake();
        EXPECT_TRUE(out.running());
        EXPECT_TRUE(waitFor([&] { return client.frames > stopped; }, 200));
        // ... and keeps being fed (no sleeping sink to wait for).
        const std::int64_t woken = client.frames;
        QThread::msleep(700);
        EXPECT_GT(client.frames - woken, kMixRate / 2);
        EXPECT_EQ(server.streams(), 1);
        EXPECT_EQ(server.sinkLatencyUs(), soundingLatency);
        if (out.underruns() == underrunsBefore) break;
        ++dryStarts;
    }
    EXPECT_LT(dryStarts, 3u) << "the stream ran dry after every start from silence";
    // The server goes away: noticed, so the engine can end what played and look for another.
    server.stop();
    EXPECT_TRUE(waitFor([&] { return out.lost(); }, 3000));
    out.close();
}

TEST(PulseOutput, AChosenDeviceThatIsNotThereDoesNotOpen)
{
    PrivateServer server;
    if (!server.ready()) GTEST_SKIP() << "no pulseaudio to start";
    Switchable client;
    PulseOutput out(client);
    EXPECT_FALSE(out.open("Karta, která není", timingOf(LatencyLevel::Medium)));
    const std::vector<std::string> devices = out.devices();
    ASSERT_FALSE(devices.empty());
    EXPECT_TRUE(out.open(devices.front(), timingOf(LatencyLevel::Medium)));
    out.close();
}

// A server that stops answering (suspended, hung) must not hold the device watch or the
// start-up: opening gives up after a few seconds, and works again once it answers.
TEST(PulseOutput, AServerThatDoesNotAnswerIsGivenUpOn)
{
    PrivateServer server;
    if (!server.ready()) GTEST_SKIP() << "no pulseaudio to start";
    Switchable client;
    server.suspend(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PulseOutput::probeServerName().has_value());
    PulseOutput out(client);
    EXPECT_FALSE(out.open(std::string(), timingOf(LatencyLevel::Medium)));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 10.0); // two waits of 3 s each, and no more
    server.suspend(false);
    EXPECT_TRUE(out.open(std::string(), timingOf(LatencyLevel::Medium)));
    out.close();
}

// A JACK server that goes away under the output (the operator restarts it): noticed, let go
// without freezing the program, and the output opens again on the next server.
TEST(JackOutput, AServerThatGoesAwayIsLetGoAndTheNextOneTakenUp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
        GTEST_SKIP() << "no jackd (jackd2)";
    // One name for every run: a new server takes back the entry a dead one of the same name
    // left in JACK's list of servers (which has room for eight).
    qputenv("JACK_DEFAULT_SERVER", "ozvout-test");
    Switchable client;
    JackOutput out(client);
    for (int round = 0; round < 2; ++round) {
        QProcess jackd;
        jackd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        jackd.start(QStringLiteral("jackd"),
                    {QStringLiteral("--no-realtime"), QStringLiteral("-d"), QStringLiteral("dummy"),
                     QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"),
                     QStringLiteral("128")});
        ASSERT_TRUE(jackd.waitForStarted(5000));
        // The output opens once the server answers.
        EXPECT_TRUE(
            waitFor([&] { return out.open(std::string(), timingOf(LatencyLevel::Low)); }, 10000))
            << "round " << round;
        EXPECT_NEAR(out.latencyMs(), 1000.0 * 128 / 48000, 0.01);
        const std::int64_t before = client.frames;
        EXPECT_TRUE(waitFor([&] { return client.frames > before + kMixRate / 10; }, 3000));
        EXPECT_FALSE(out.lost());
        // Ended as an operator ends it: the server tells its clients and goes.
        jackd.terminate();
        EXPECT_TRUE(waitFor([&] { return out.lost(); }, 10000)) << "round " << round;
        out.close(); // what the engine does on a lost output, at once
        ASSERT_TRUE(jackd.waitForFinished(30000));
        EXPECT_FALSE(out.open(std::string(), timingOf(LatencyLevel::Low)));
    }
    qunsetenv("JACK_DEFAULT_SERVER");
}
