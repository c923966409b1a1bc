// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// How the mixed stream reaches the sound server. One class per server: PipeWire, PulseAudio and
// JACK through their own client libraries, and SDL's audio for everything else (ALSA, the disk
// writer of the tests, a driver the operator names). Each one asks its render client for one
// period at a time on the server's real-time thread, keeps the server fed with the queue depth
// of the chosen latency, stops its stream while the show is silent (so an idle board costs the
// machine next to nothing) and resumes it the moment a sound starts.

#include "LatencyPolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ozv::audio {

/// What a back-end drives: the mixer, seen from the server's real-time thread.
class RenderClient
{
public:
    virtual ~RenderClient() = default;
    /// Audio thread only: mixes `frames` stereo frames at kMixRate into `out`.
    virtual void render(float* out, int frames) = 0;
    /// Audio thread only: nothing sounds and nothing is waiting to start.
    virtual bool silent() const = 0;
    /// Audio thread only, between two render() calls: the sounds started since the last
    /// render() are mixed into `tail`, the last `frames` rendered, which the output can still
    /// replace (see Mixer::mixStartsInto). False: nothing to mix in (the tail is unchanged).
    virtual bool mixStartsInto(float*, int) { return false; }
};

/// The sinks a sound server offers, kept as the server's callbacks report them. The operator
/// chooses a sink by its description; the server is asked for it by name. Any thread.
class SinkDirectory
{
public:
    struct Sink
    {
        std::uint32_t id = 0; // the server's id, where it has one
        std::string name, description;
    };
    void replace(std::vector<Sink> sinks);
    void add(Sink sink);
    /// False when no sink has that id.
    bool remove(std::uint32_t id);
    void clear() { replace({}); }
    bool empty() const;
    std::vector<std::string> descriptions() const;
    /// The name of the sink with that description, or nothing.
    std::optional<std::string> nameOf(const std::string& description) const;

private:
    mutable std::mutex m_lock;
    std::vector<Sink> m_sinks;
};

class OutputBackend
{
public:
    /// Called (on the back-end's own thread) when the device list changed or the stream was
    /// lost, so the engine's watch looks at once instead of on its next round.
    using Notify = std::function<void()>;

    virtual ~OutputBackend() = default;

    /// The server or driver, as the status light names it ("PipeWire", "PulseAudio", "JACK",
    /// "ALSA", ...). Any thread.
    virtual std::string serverName() const = 0;

    /// Watch thread. Opens a stream to `device` (a name from devices(); empty: the server's
    /// default) at `timing` and starts it. False when it cannot be opened now.
    virtual bool open(const std::string& device, OutputTiming timing) = 0;
    /// Watch thread. Closes the stream; no render runs after it returns.
    virtual void close() = 0;
    /// Any thread: the open stream was lost (the device unplugged, the server gone).
    virtual bool lost() const = 0;
    /// GUI thread: a command was sent to the mixer; a stream stopped for silence resumes now.
    virtual void wake() = 0;
    /// Watch thread: a new timing for the open stream without closing it (nothing that plays
    /// is cut). False when this back-end can only take it at the next open.
    virtual bool retime(OutputTiming timing) = 0;

    /// Whether the server's library puts its own audio thread on real-time scheduling
    /// (PipeWire, JACK); else the engine raises renderThread() once it is known.
    virtual bool raisesOwnThread() const = 0;
    /// What this back-end makes of the latency choice's timing.
    virtual TimingUse timingUse() const { return TimingUse::Cycle; }
    /// The output devices the server reports now (any thread; may be empty).
    virtual std::vector<std::string> devices() const = 0;
    /// The latency the server reports for the open stream, in ms (0: not known). Any thread.
    virtual double latencyMs() const = 0;
    /// Times the server (or the back-end) played silence because our data came too late.
    /// Any thread.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    /// The stream is running now (not stopped for silence). Any thread.
    bool running() const { return m_running.load(std::memory_order_relaxed); }
    /// The kernel id of the thread that renders, once it has rendered (0 before). Any thread.
    long renderThread() const { return m_renderThread.load(std::memory_order_relaxed); }

    void setNotify(Notify notify) { m_notify = std::move(notify); }

protected:
    explicit OutputBackend(RenderClient& client) : m_client(client) {}
    /// Audio thread: renders `frames` and keeps the books on silence; true once the stream has
    /// been silent long enough to be stopped.
    bool renderPeriod(float* out, int frames);
    /// Audio thread: after a stream (re)start, the first period is not late however long
    /// the stream was stopped.
    void restartSilenceCount() { m_silentFrames = 0; }
    /// Audio thread, once renderPeriod() said so: true when the stream may stop now. The
    /// handshake with wantsWake(): either the stop sees a command sent meanwhile, or the
    /// sender sees the stream stopped and wakes it, never neither.
    bool stopForSilence()
    {
        m_running.store(false);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_client.silent()) return true;
        m_running.store(true);
        return false;
    }
    /// GUI thread, after a command was sent: the stream is stopped and must be woken.
    bool wantsWake()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_running.load()) return false;
        m_running.store(true);
        return true;
    }
    /// A RenderClient that renders silence (for probes).
    static RenderClient& dummyClient();
    void countUnderrun() { m_underruns.fetch_add(1, std::memory_order_relaxed); }
    void setRunning(bool running) { m_running.store(running, std::memory_order_relaxed); }
    void notify() const
    {
        if (m_notify) m_notify();
    }

    RenderClient& m_client;
    /// Silence after which the stream stops: long enough for every ramp and tail to end and
    /// for the start-up check to see a few hundred periods.
    std::int64_t m_stopAfterFrames = 48000;

private:
    Notify m_notify;
    std::int64_t m_silentFrames = 0;
    std::atomic<std::uint64_t> m_underruns{0};
    std::atomic<bool> m_running{false};
    std::atomic<long> m_renderThread{0};
};

/// The back-ends this build has, in the order the automatic choice tries them, or the one
/// named by `name` ("pipewire", "pulseaudio", "jack", "sdl" or "sdl:DRIVER"; empty: automatic).
/// The automatic choice: JACK when a JACK server runs, PipeWire when the sound server is
/// PipeWire (also behind its PulseAudio layer), PulseAudio when it is PulseAudio, SDL (ALSA)
/// last. An SDL_AUDIODRIVER in the environment names an SDL driver and is honoured as such.
std::unique_ptr<OutputBackend> chooseOutputBackend(RenderClient& client, const std::string& name);

} // namespace ozv::audio
