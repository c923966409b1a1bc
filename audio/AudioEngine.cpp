// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "AudioEngine.h"
#include "FeedOrder.h"
#include "ThreadRole.h"

#include <utility>

#include "Realtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

namespace ozv::audio {

using namespace std::chrono_literals;

namespace {
// OZV_AUDIO_STATS set: the underruns, the late frames and the latency are told on stderr (for
// the benchmarks and the soak run).
bool printsStats()
{
    static const bool wanted = [] {
        const char* stats = std::getenv("OZV_AUDIO_STATS");
        return stats && *stats;
    }();
    return wanted;
}
} // namespace

AudioEngine::AudioEngine(Mode mode, const std::string& backend, std::optional<LatencyLevel> latency,
                         std::int64_t memoryBudget)
    : m_mode(mode), m_loader(memoryBudget), m_feeder(mode == Mode::Device), m_policy(latency)
{
    if (const char* env = std::getenv("OZV_AUDIO_LATENCY"); env && !latency)
        m_policy = LatencyPolicy(latencyFromStored(env));
    if (m_mode == Mode::Device) {
        m_backendName = backend;
        if (m_backendName.empty())
            if (const char* env = std::getenv("OZV_AUDIO_BACKEND")) m_backendName = env;
        // Opened here, so that the first key press of the show is heard.
        std::lock_guard lock(m_outputLock);
        m_lastAttempt = std::chrono::steady_clock::now();
        openDevice();
    }
    if (m_mode == Mode::Device)
        m_watch = std::thread([this] {
            pthread_setname_np(pthread_self(), "ozv-device");
            watchLoop();
        });
}

AudioEngine::~AudioEngine()
{
    {
        std::lock_guard lock(m_deviceLock);
        m_quit = true;
        m_watchPoked = true;
    }
    m_watchWake.notify_all();
    if (m_watch.joinable()) m_watch.join();
    abandonReads();
    if (m_mode == Mode::Device) {
        std::lock_guard lock(m_outputLock);
        closeDevice();
        m_output.reset();
    }
    if (printsStats())
        std::fprintf(
            stderr, "ozvenka: audio: %llu underruns, %llu late frames, %s latency %d x %d frames\n",
            static_cast<unsigned long long>(underruns()),
            static_cast<unsigned long long>(lateFrames()),
            std::string(storedLatency(m_policy.level())).c_str(), m_policy.timing().queuedPeriods,
            m_policy.timing().periodFrames);
    // No consumer runs now: what was never sent is freed here, the rest by the mixer.
    for (MixerCommand& c : m_unsent)
        delete c.playback;
}

bool AudioEngine::openDevice()
{
    // Watch thread (or the constructor), with m_outputLock held.
    const std::string name = outputDevice();
    bool opened = m_output && m_output->open(name, m_policy.timing());
    if (!opened && (!m_output || m_backendName.empty())) {
        // The server may have changed since the back-end was chosen (PipeWire started, JACK
        // stopped): choose again, and try that one.
        if (m_output) m_underrunsBefore += m_output->underruns();
        m_output.reset();
        m_output = chooseOutputBackend(m_render, m_backendName);
        m_output->setNotify([this] { pokeWatch(); });
        opened = m_output->open(name, m_policy.timing());
    }
    if (!opened) return false;
    m_policy.streamOpened(m_output->underruns(), m_output->timingUse());
    m_raisedThread = 0;
    m_realtime = m_output->raisesOwnThread();
    m_deviceOpen = true;
    std::lock_guard devices(m_deviceLock);
    m_status.server = m_output->serverName();
    m_status.level = m_policy.level();
    m_status.automatic = m_policy.automatic();
    return true;
}

void AudioEngine::closeDevice()
{
    // Watch thread (or the destructor), with m_outputLock held.
    if (m_output) m_output->close(); // waits for a running render to return
    m_deviceOpen = false;
    std::lock_guard devices(m_deviceLock);
    m_status.server.clear();
    m_status.latencyMs = 0;
    m_status.realtime = false;
}

void AudioEngine::setOutputDevice(const std::string& name)
{
    {
        std::lock_guard lock(m_deviceLock);
        if (name == m_wantedDevice) return;
        m_wantedDevice = name;
        m_deviceChanged = true;
    }
    m_watchWake.notify_all();
}

void AudioEngine::setLatency(std::optional<LatencyLevel> level)
{
    {
        std::lock_guard lock(m_deviceLock);
        m_wantedLatency = level;
        m_watchPoked = true;
    }
    m_watchWake.notify_all();
}

std::string AudioEngine::outputDevice() const
{
    std::lock_guard lock(m_deviceLock);
    return m_wantedDevice;
}

std::vector<std::string> AudioEngine::outputDevices() const
{
    std::lock_guard lock(m_deviceLock);
    return m_deviceNames;
}

AudioEngine::OutputStatus AudioEngine::outputStatus() const
{
    std::lock_guard lock(m_deviceLock);
    return m_status;
}

void AudioEngine::simulateDeviceLoss()
{
    m_simulatedLoss = true;
    pokeWatch();
}

void AudioEngine::pokeWatch()
{
    // Any thread (the back-ends' own threads among them): the watch looks now.
    {
        std::lock_guard lock(m_deviceLock);
        m_watchPoked = true;
    }
    m_watchWake.notify_all();
}

void AudioEngine::wakeOutput()
{
    // GUI thread. The watch thread holds the lock only while it opens, closes or retimes the
    // stream; then it wakes the stream itself when it lets go.
    m_wakePending = true;
    std::unique_lock lock(m_outputLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    m_wakePending = false;
    if (m_output && m_deviceOpen) m_output->wake();
}

void AudioEngine::watchLoop()
{
    // Woken by the back-end's events (devices, underruns, a lost stream), by the GUI's
    // choices, and once a second as a safety net (and to try again while no device opens).
    std::unique_lock lock(m_deviceLock);
    while (!m_quit) {
        m_watchPoked = false;
        lock.unlock();
        {
            std::lock_guard output(m_outputLock);
            watchTurn();
            if (m_wakePending.exchange(false) && m_output && m_deviceOpen) m_output->wake();
        }
        lock.lock();
        // A render thread not yet raised to real-time is looked at again soon.
        const bool raising = m_deviceOpen && !m_realtime && m_raisedThread == 0;
        m_watchWake.wait_for(lock, raising ? 50ms : 1s,
                             [this] { return m_quit || m_deviceChanged || m_watchPoked; });
    }
}

void AudioEngine::watchTurn()
{
    // Watch thread, with m_outputLock held.
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    std::optional<std::optional<LatencyLevel>> latency;
    {
        std::lock_guard devices(m_deviceLock);
        changed = std::exchange(m_deviceChanged, false);
        latency = std::exchange(m_wantedLatency, std::nullopt);
    }
    if (latency) {
        m_policy = LatencyPolicy(*latency);
        if (m_output) m_policy.streamOpened(m_output->underruns(), m_output->timingUse());
        if (m_deviceOpen && !m_output->retime(m_policy.timing())) changed = true;
    }
    if (changed && m_deviceOpen) {
        closeDevice(); // the new output opens on this turn
        m_mixer.endAll();
        m_lastAttempt = now - 1s;
    }
    if (m_deviceOpen) {
        if (m_simulatedLoss.exchange(false) || m_output->lost()) {
            // The device is gone: what was playing ends as if stopped.
            closeDevice();
            m_mixer.endAll();
            m_lastAttempt = now;
        } else {
            const std::uint64_t underruns = m_output->underruns();
            const std::uint64_t total = m_underrunsBefore + underruns;
            if (total != m_underruns && printsStats())
                std::fprintf(stderr, "ozvenka: audio: underrun %llu at %.3f s, %s latency\n",
                             static_cast<unsigned long long>(total),
                             std::chrono::duration<double>(now.time_since_epoch()).count(),
                             std::string(storedLatency(m_policy.level())).c_str());
            m_underruns = total;
            const bool stepped = m_policy.observeUnderruns(underruns, now);
            if (stepped && printsStats())
                std::fprintf(stderr, "ozvenka: audio: stepped up to %s latency, %d x %d frames\n",
                             std::string(storedLatency(m_policy.level())).c_str(),
                             m_policy.timing().queuedPeriods, m_policy.timing().periodFrames);
            if (stepped && !m_output->retime(m_policy.timing()) && !m_output->running()) {
                // This back-end takes a new period only with a new stream: made while the
                // show is silent, so nothing is cut.
                closeDevice();
                openDevice();
            }
            if (!m_realtime && m_output->renderThread() != 0 &&
                m_output->renderThread() != m_raisedThread) {
                m_raisedThread = m_output->renderThread();
                std::string how;
                m_realtime = makeThreadRealtime(m_raisedThread, &how);
                if (printsStats()) std::fprintf(stderr, "ozvenka: audio thread: %s\n", how.c_str());
            }
        }
    }
    if (!m_deviceOpen) {
        // No device runs the mixer: take the commands and end every voice.
        m_mixer.endAll();
        if (now - m_lastAttempt >= 1s) {
            m_lastAttempt = now;
            openDevice();
        }
    }
    std::vector<std::string> names;
    if (m_output) names = m_output->devices();
    std::lock_guard devices(m_deviceLock);
    m_deviceNames = std::move(names);
    m_status.level = m_policy.level();
    m_status.automatic = m_policy.automatic();
    m_status.latencyMs = m_deviceOpen && m_output ? m_output->latencyMs() : 0;
    m_status.realtime = m_deviceOpen && m_realtime;
}

std::shared_ptr<SoundSource> AudioEngine::openSource(const QString& path, QString* reason)
{
    OZV_GUI_THREAD_ONLY();
    const std::optional<ProbedFile> probed = probeSoundFile(path, reason);
    if (!probed) return nullptr;
    return openSource(path, *probed);
}

std::shared_ptr<SoundSource> AudioEngine::openSource(const QString& path, const ProbedFile& probed)
{
    OZV_GUI_THREAD_ONLY();
    auto source = std::make_shared<SoundSource>();
    source->path = path;
    source->info = probed.info;
    source->fileBytes = probed.bytes;
    m_loader.load(source);
    return source;
}

void AudioEngine::abandonReads()
{
    m_loader.shutdown();
    m_feeder.shutdown();
}

void AudioEngine::start(const std::shared_ptr<PlayerShared>& player,
                        const std::shared_ptr<SoundSource>& source, std::int64_t startFrame,
                        float gain, std::uint32_t generation,
                        std::shared_ptr<StreamBuffer>* streamHolder, int fadeInFrames)
{
    OZV_GUI_THREAD_ONLY();
    const std::int64_t headFrames = source->headReady();
    std::shared_ptr<StreamBuffer> stream;
    if (!(headFrames > 0 && source->headIsWhole)) {
        stream = std::make_shared<StreamBuffer>(source->path, std::max(startFrame, headFrames),
                                                kStreamFrames);
        m_feeder.feed(stream, source, player);
    }
    // The ring of the previous playback is no longer filled; a tail still fading out on it
    // keeps it (through its playback) until the mixer hands it back.
    if (*streamHolder) (*streamHolder)->cancel();
    *streamHolder = stream;
    MixerCommand c;
    c.type = MixerCommand::Start;
    c.player = player.get();
    c.playback = new Playback{player, source, std::move(stream)};
    c.startFrame = startFrame;
    c.headFrames = headFrames;
    c.gain = gain;
    c.generation = generation;
    c.rampFrames = fadeInFrames;
    ++m_playbacksOut;
    send(c);
}

void AudioEngine::stop(PlayerShared* player)
{
    OZV_GUI_THREAD_ONLY();
    MixerCommand c;
    c.type = MixerCommand::Stop;
    c.player = player;
    send(c);
}

void AudioEngine::fadeOut(PlayerShared* player, int frames)
{
    OZV_GUI_THREAD_ONLY();
    MixerCommand c;
    c.type = MixerCommand::Fade;
    c.player = player;
    c.rampFrames = frames;
    send(c);
}

void AudioEngine::pause(PlayerShared* player, bool paused)
{
    OZV_GUI_THREAD_ONLY();
    MixerCommand c;
    c.type = paused ? MixerCommand::Pause : MixerCommand::Resume;
    c.player = player;
    send(c);
}

void AudioEngine::setMasterGain(float gain)
{
    m_mixerControl.setMasterGain(gain); // taken at the next period; silence needs no wake-up
}

Mixer::Meter AudioEngine::takeMeter()
{
    OZV_GUI_THREAD_ONLY();
    return m_mixerControl.takeMeter();
}

void AudioEngine::setGain(PlayerShared* player, float gain, int rampFrames)
{
    OZV_GUI_THREAD_ONLY();
    MixerCommand c;
    c.type = MixerCommand::Gain;
    c.player = player;
    c.gain = gain;
    c.rampFrames = rampFrames;
    send(c);
}

void AudioEngine::send(const MixerCommand& command)
{
    service();
    if (!m_unsent.empty() || !m_mixerControl.push(command))
        m_unsent.push_back(command); // in order, after the ones still waiting
    if (m_mode != Mode::Device) return;
    if (m_deviceOpen)
        wakeOutput();
    else
        pokeWatch(); // no device: the watch ends what was started, as if it had played
}

void AudioEngine::service()
{
    OZV_GUI_THREAD_ONLY();
    while (m_mixerControl.takeReturned()) // freed here, on the GUI thread
        --m_playbacksOut;
    while (!m_unsent.empty() && m_mixerControl.push(m_unsent.front()))
        m_unsent.pop_front();
}

void AudioEngine::render(float* out, int frames)
{
    m_mixer.process(out, frames);
    service();
}

bool AudioEngine::waitUntilIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
            deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0)));
    };
    return m_loader.waitUntilIdle(left()) && m_feeder.waitUntilFilled(left());
}

} // namespace ozv::audio
