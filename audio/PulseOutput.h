// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// The stream to a PulseAudio server through its own client library: the server asks for data
// on the mainloop's thread (raised to real-time), one period at a time is mixed, and the queue
// of the chosen latency stays at the server. While the show is silent the stream is corked and
// its queue dropped, so we do no work for it; a start uncorks it and fills the queue from the
// new sound on. The
// sinks are the devices, followed through the server's events.

#include "OutputBackend.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

namespace ozv::audio {

class PulseOutput final : public OutputBackend
{
public:
    explicit PulseOutput(RenderClient& client);
    ~PulseOutput() override;

    /// The name of the PulseAudio server that answers now ("pulseaudio", or "PulseAudio (on
    /// PipeWire 0.3.65)"); none when no server answers. Any thread; takes a few ms.
    static std::optional<std::string> probeServerName();

    std::string serverName() const override { return "PulseAudio"; }
    bool open(const std::string& device, OutputTiming timing) override;
    void close() override;
    bool lost() const override { return m_lost.load(); }
    void wake() override;
    bool retime(OutputTiming timing) override;
    std::vector<std::string> devices() const override;
    double latencyMs() const override { return m_latencyMs.load(); }
    bool raisesOwnThread() const override { return false; }
    TimingUse timingUse() const override { return TimingUse::Queue; }

private:
    /// How long a wait for the server may take before it counts as not answering.
    static constexpr pa_usec_t kServerPatience = 3 * PA_USEC_PER_SEC;
    /// 43 ms at 48 kHz: a sink that a corked stream holds at this latency costs the server
    /// about half of what the middle level's 21 ms does (0.3 % of a core against 0.66 % here).
    static constexpr int kIdleQueueFrames = 2048;
    /// The most a sounding stream keeps queued beyond the level's queue (43 ms).
    static constexpr int kMaxGuardFrames = 2048;
    /// What was written last, kept so that a start can be mixed into the part of the queue the
    /// sink has not taken yet (frames; more than the longest queue).
    static constexpr int kHistoryFrames = 16384;
    /// A start mixed into the queue lands this far beyond what the sink has taken (2.7 ms):
    /// room for the time the rewrite takes to reach the server.
    static constexpr int kEarlyMarginFrames = 128;
    /// The longest tail a start is mixed into (the mixer's limit; more than the longest
    /// queue, 85 ms and its guard).
    static constexpr int kMaxEarlyFrames = 8192;
    static_assert(kMaxEarlyFrames < kHistoryFrames);

    bool connect();
    void disconnect();
    bool startStream();
    /// With the mainloop's lock held: waits until `settled` holds, at most kServerPatience
    /// (a server that stopped answering must not hold the device watch or the start-up).
    /// False when the time ran out.
    bool waitServer(const std::function<bool()>& settled);
    void dropStream();
    void listSinks();
    /// What a sounding stream asks the server for.
    static pa_buffer_attr bufferAttr(OutputTiming timing);
    /// What a corked stream asks for: a queue of at least kIdleQueueFrames.
    static pa_buffer_attr idleAttr(OutputTiming timing);
    static void contextState(pa_context* context, void* self);
    static void streamState(pa_stream* stream, void* self);
    static void streamWrite(pa_stream* stream, std::size_t bytes, void* self);
    /// Mainloop thread: mixes what was started since the last period into the queued tail
    /// that the sink has not taken yet, and writes it over that tail.
    void mixStartsEarly();
    /// Keeps `frames` written at stream frame `at` in the history.
    void keep(const float* data, std::int64_t at, int frames);
    /// The history's place for stream frame `frame` (one frame, kMixChannels samples).
    float* historyAt(std::int64_t frame);
    /// Asks the server for `attr` (mainloop lock held).
    static void setQueue(pa_stream* stream, const pa_buffer_attr& attr);
    static void subscribed(pa_context* context, pa_subscription_event_type_t type, std::uint32_t,
                           void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr; // these three: the mainloop's lock
    OutputTiming m_timing;
    std::string m_sinkName;
    bool m_open = false;   // opened and not closed
    bool m_corked = false; // stopped for silence
    bool m_listing = false, m_listAgain = false;
    int m_writesSinceLatency = 0;
    std::int64_t m_streamFrames = 0;    // written to the current stream
    std::unique_ptr<float[]> m_history; // the last kHistoryFrames written, by stream frame
    std::unique_ptr<float[]> m_rewrite; // the tail being rewritten
    bool m_earlyAsked = false;          // a mixStartsEarly() is on its way
    std::uint64_t m_startUnderruns = 0; // in a stream's first half second (not stepped for)
    std::string m_serverName;
    bool m_serverAnswered = false; // the server-info request of connect() has its answer
    std::vector<SinkDirectory::Sink> m_collecting;
    SinkDirectory m_sinks;
    std::atomic<bool> m_contextLost{false}, m_lost{false};
    std::atomic<double> m_latencyMs{0};
};

} // namespace ozv::audio
