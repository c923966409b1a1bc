// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "PulseOutput.h"

#include "AudioFile.h"

#include <algorithm>
#include <chrono>

namespace ozv::audio {

namespace {
constexpr std::size_t kFrameBytes = sizeof(float) * kMixChannels;

void unref(pa_operation* op)
{
    if (op) pa_operation_unref(op);
}
} // namespace

PulseOutput::PulseOutput(RenderClient& client)
    : OutputBackend(client), m_history(new float[std::size_t(kHistoryFrames) * kMixChannels]()),
      m_rewrite(new float[std::size_t(kMaxEarlyFrames) * kMixChannels]())
{}

PulseOutput::~PulseOutput()
{
    close();
    disconnect();
}

std::optional<std::string> PulseOutput::probeServerName()
{
    PulseOutput probe(dummyClient());
    if (!probe.connect()) return std::nullopt;
    pa_threaded_mainloop_lock(probe.m_loop);
    std::string name = probe.m_serverName;
    pa_threaded_mainloop_unlock(probe.m_loop);
    return name;
}

bool PulseOutput::connect()
{
    if (m_context) {
        if (!m_contextLost) return true;
        disconnect();
    }
    m_contextLost = false;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) return false;
    pa_threaded_mainloop_set_name(m_loop, "ozv-pulse");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Ozvenka");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "cz.ozvenka.Ozvenka");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "ozvenka");
    m_context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Ozvenka", props);
    pa_proplist_free(props);
    if (!m_context) {
        disconnect();
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
    pa_threaded_mainloop_lock(m_loop);
    bool ready = false;
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        pa_threaded_mainloop_start(m_loop) >= 0) {
        waitServer([this] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) ||
                   pa_context_get_state(m_context) == PA_CONTEXT_READY;
        });
        ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }
    if (ready) {
        // The server's name tells PulseAudio from PipeWire's PulseAudio layer; the sinks are
        // the devices the operator can choose, followed as they come and go.
        m_serverName.clear();
        m_serverAnswered = false;
        unref(pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* self) {
                auto* me = static_cast<PulseOutput*>(self);
                if (info && info->server_name) me->m_serverName = info->server_name;
                me->m_serverAnswered = true;
                pa_threaded_mainloop_signal(me->m_loop, 0);
            },
            this));
        ready = waitServer([this] { return m_serverAnswered; });
        if (ready) {
            pa_context_set_subscribe_callback(m_context, &PulseOutput::subscribed, this);
            unref(pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
            listSinks();
            ready = waitServer([this] { return !m_listing; });
        }
    }
    pa_threaded_mainloop_unlock(m_loop);
    if (!ready) disconnect();
    return ready;
}

bool PulseOutput::waitServer(const std::function<bool()>& settled)
{
    struct Alarm
    {
        pa_threaded_mainloop* loop;
        bool rang = false;
    } alarm{m_loop};
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + kServerPatience,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* a = static_cast<Alarm*>(data);
            a->rang = true;
            pa_threaded_mainloop_signal(a->loop, 0);
        },
        &alarm);
    bool done = settled();
    while (!done && !alarm.rang) {
        pa_threaded_mainloop_wait(m_loop);
        done = settled();
    }
    if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
    return done;
}

void PulseOutput::disconnect()
{
    if (m_loop) pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

void PulseOutput::contextState(pa_context* context, void* self)
{
    auto* me = static_cast<PulseOutput*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        me->m_contextLost = true;
        me->m_lost = true;
        me->notify();
    }
    pa_threaded_mainloop_signal(me->m_loop, 0);
}

void PulseOutput::subscribed(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                             void* self)
{
    auto* me = static_cast<PulseOutput*>(self);
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) me->listSinks();
}

void PulseOutput::listSinks()
{
    // Mainloop thread or with its lock held.
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_listing = true;
    m_collecting.clear();
    unref(pa_context_get_sink_info_list(
        m_context,
        [](pa_context*, const pa_sink_info* info, int eol, void* self) {
            auto* me = static_cast<PulseOutput*>(self);
            if (eol == 0 && info) {
                me->m_collecting.push_back({info->index, info->name ? info->name : "",
                                            info->description ? info->description : ""});
                return;
            }
            me->m_sinks.replace(me->m_collecting);
            me->m_listing = false;
            pa_threaded_mainloop_signal(me->m_loop, 0);
            if (std::exchange(me->m_listAgain, false)) me->listSinks();
            me->notify();
        },
        this));
}

std::vector<std::string> PulseOutput::devices() const
{
    return m_sinks.descriptions();
}

bool PulseOutput::open(const std::string& device, OutputTiming timing)
{
    close();
    if (!connect()) return false;
    std::string sinkName;
    if (!device.empty()) {
        const std::optional<std::string> name = m_sinks.nameOf(device);
        if (!name) return false;
        sinkName = *name;
    }
    m_lost = false;
    m_timing = timing;
    m_sinkName = sinkName;
    m_open = true;
    pa_threaded_mainloop_lock(m_loop);
    bool ready = startStream() && waitServer([this] {
                     return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) ||
                            pa_stream_get_state(m_stream) == PA_STREAM_READY;
                 }) &&
                 pa_stream_get_state(m_stream) == PA_STREAM_READY;
    pa_threaded_mainloop_unlock(m_loop);
    if (!ready) {
        close();
        return false;
    }
    return true;
}

bool PulseOutput::startStream()
{
    // With the mainloop's lock held. Connects without waiting: the server asks for the queue
    // once the stream is ready.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(kMixRate),
                              std::uint8_t(kMixChannels)};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    m_stream = pa_stream_new_with_proplist(m_context, "Ozvenka", &spec, nullptr, props);
    pa_proplist_free(props);
    if (!m_stream) return false;
    pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
    pa_stream_set_write_callback(m_stream, &PulseOutput::streamWrite, this);
    pa_stream_set_underflow_callback(
        m_stream,
        [](pa_stream*, void* self) {
            auto* me = static_cast<PulseOutput*>(self);
            // In a new stream's first half second the sink may still be waking up (a null sink
            // that had nothing to play sleeps out a block of up to 2 s, then plays the backlog
            // at once): a deeper queue would not help, so that is not ours to step up for.
            if (me->m_streamFrames < kMixRate / 2) {
                ++me->m_startUnderruns;
                return;
            }
            me->countUnderrun();
            me->notify();
        },
        this);
    const pa_buffer_attr attr = bufferAttr(m_timing);
    // The queue is the stream's whole latency (the server gives the sink its share of it);
    // a chosen device is kept, never swapped for another when it goes away.
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                   PA_STREAM_AUTO_TIMING_UPDATE);
    if (!m_sinkName.empty()) flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
    setRunning(true);
    restartSilenceCount();
    m_streamFrames = 0;
    m_corked = false;
    if (pa_stream_connect_playback(m_stream, m_sinkName.empty() ? nullptr : m_sinkName.c_str(),
                                   &attr, flags, nullptr, nullptr) < 0) {
        dropStream();
        return false;
    }
    return true;
}

void PulseOutput::dropStream()
{
    // With the mainloop's lock held, never inside one of the stream's own callbacks.
    if (!m_stream) return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

pa_buffer_attr PulseOutput::bufferAttr(OutputTiming timing)
{
    // The server gives the sink (tlength - 2 minreq) / 2 of what is asked for and asks us for
    // more when minreq is free, so our thread may be late by tlength / 2 before the stream runs
    // dry. A start no longer waits behind what is queued (it is mixed into the part the sink
    // has not taken), so the stream keeps the level's queue and as much again (less for the
    // longest queue) while the sink gets one period: the level's queue is the stall it
    // survives, its period what a start takes. A stop or a fade acts after what is queued.
    const int period = timing.periodFrames;
    const int queue = timing.queuedFrames();
    const int total = queue + std::min(queue, kMaxGuardFrames);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(total * kFrameBytes);
    attr.minreq = std::uint32_t(std::max(period, total / 2 - period) * kFrameBytes);
    // Playback starts (and starts again after an underrun) as soon as one period is there: the
    // server's first request can be smaller than the queue, and a stream waiting for a full
    // queue before it starts would hold the first sound back by hundreds of milliseconds.
    attr.prebuf = std::uint32_t(period * kFrameBytes);
    attr.fragsize = std::uint32_t(-1);
    return attr;
}

pa_buffer_attr PulseOutput::idleAttr(OutputTiming timing)
{
    // Corked: a queue of at least kIdleQueueFrames asked for in periods, so the sink's share
    // is long and it wakes seldom; the first data after the uncork makes it rewind.
    pa_buffer_attr attr = bufferAttr(timing);
    attr.tlength = std::uint32_t(std::max(timing.queuedFrames(), kIdleQueueFrames) * kFrameBytes);
    attr.minreq = std::uint32_t(timing.periodFrames * kFrameBytes);
    return attr;
}

void PulseOutput::setQueue(pa_stream* stream, const pa_buffer_attr& attr)
{
    unref(pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr));
}

bool PulseOutput::retime(OutputTiming timing)
{
    if (!m_loop || !m_open) return false;
    pa_threaded_mainloop_lock(m_loop);
    m_timing = timing;
    // A corked stream keeps its idle queue: the wake sets the new one.
    if (m_stream) setQueue(m_stream, m_corked ? idleAttr(timing) : bufferAttr(timing));
    pa_threaded_mainloop_unlock(m_loop);
    return true;
}

void PulseOutput::close()
{
    if (!m_loop) return;
    pa_threaded_mainloop_lock(m_loop);
    dropStream();
    m_open = false;
    setRunning(false);
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseOutput::streamState(pa_stream* stream, void* self)
{
    auto* me = static_cast<PulseOutput*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        me->m_lost = true;
        me->notify();
    }
    pa_threaded_mainloop_signal(me->m_loop, 0);
}

void PulseOutput::streamWrite(pa_stream* stream, std::size_t bytes, void* self)
{
    // The mainloop's thread, with its lock held: the real-time thread of this back-end.
    auto* me = static_cast<PulseOutput*>(self);
    if (me->m_corked) return; // asked for after the flush: filled on the uncork
    bool stop = false;
    // One period at a time, as many as the server asks for.
    const std::size_t period = std::size_t(me->m_timing.periodFrames) * kFrameBytes;
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t room = std::min(bytes, period);
        if (pa_stream_begin_write(stream, &data, &room) < 0 || !data) break;
        const int frames = int(std::min({room, bytes, period}) / kFrameBytes);
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            break;
        }
        stop = me->renderPeriod(static_cast<float*>(data), frames);
        me->keep(static_cast<const float*>(data), me->m_streamFrames, frames);
        me->m_streamFrames += frames;
        pa_stream_write(stream, data, std::size_t(frames) * kFrameBytes, nullptr, 0,
                        PA_SEEK_RELATIVE);
        bytes -= std::size_t(frames) * kFrameBytes;
    }
    if (++me->m_writesSinceLatency >= 64) {
        // What a start takes: the sink's share of the queue and the rewrite's margin (what is
        // queued beyond the sink's share a start does not wait for).
        me->m_writesSinceLatency = 0;
        if (const pa_timing_info* timing = pa_stream_get_timing_info(stream)) {
            const pa_usec_t sink = std::max(timing->configured_sink_usec, timing->sink_usec);
            me->m_latencyMs = double(sink) / 1000.0 + 1000.0 * kEarlyMarginFrames / kMixRate;
        }
    }
    if (stop && me->stopForSilence()) {
        // Silence for a while: the stream is corked and what it had queued (silence) dropped,
        // so the next sound is the first thing it plays. The stream itself stays: letting it go
        // saved the server's wake-ups too, but a PulseAudio null sink with no stream at all
        // sleeps out blocks of up to 2 s and then heard a new stream's first sound that late.
        // A corked stream still sets the sink's latency, so it asks for a longer queue while
        // it waits: the sink wakes a few times less often, and its rewind on the first data
        // still covers all it has rendered ahead.
        me->m_corked = true;
        unref(pa_stream_cork(stream, 1, nullptr, nullptr));
        unref(pa_stream_flush(stream, nullptr, nullptr));
        setQueue(stream, idleAttr(me->m_timing));
    }
}

void PulseOutput::keep(const float* data, std::int64_t at, int frames)
{
    for (int i = 0; i < frames; ++i)
        std::copy_n(data + kMixChannels * i, kMixChannels, historyAt(at + i));
}

float* PulseOutput::historyAt(std::int64_t frame)
{
    return m_history.get() + std::size_t(frame % kHistoryFrames) * kMixChannels;
}

void PulseOutput::mixStartsEarly()
{
    // The mainloop's thread, with its lock held. The stream's latency is what is written and
    // not yet heard; of that, the sink holds its own latency's worth, and the rest waits in
    // the stream's queue, where it may still be written over (the server takes the new data
    // in its place; what the sink took meanwhile it asks the sink to rewind).
    m_earlyAsked = false;
    if (!m_stream || m_corked || !m_open) return;
    pa_usec_t latency = 0;
    int negative = 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (!timing || pa_stream_get_latency(m_stream, &latency, &negative) != 0 || negative) return;
    const std::int64_t queued = std::int64_t(latency) * kMixRate / 1000000;
    const std::int64_t inSink = std::int64_t(timing->sink_usec) * kMixRate / 1000000;
    const std::int64_t frames = std::min(
        {queued - inSink - kEarlyMarginFrames, m_streamFrames, std::int64_t(kMaxEarlyFrames)});
    if (frames < m_timing.periodFrames / 2) return; // not worth it: the next period is as soon
    const std::int64_t from = m_streamFrames - frames;
    for (std::int64_t i = 0; i < frames; ++i)
        std::copy_n(historyAt(from + i), kMixChannels, m_rewrite.get() + kMixChannels * i);
    if (!m_client.mixStartsInto(m_rewrite.get(), int(frames))) return;
    keep(m_rewrite.get(), from, int(frames));
    const auto bytes = std::int64_t(frames) * std::int64_t(kFrameBytes);
    pa_stream_write(m_stream, m_rewrite.get(), std::size_t(bytes), nullptr, -bytes,
                    PA_SEEK_RELATIVE);
}

void PulseOutput::wake()
{
    if (!m_loop) return;
    if (!wantsWake()) {
        // The stream runs: a start need not wait behind the whole queue.
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream && !m_corked && !m_earlyAsked) {
            m_earlyAsked = true;
            pa_mainloop_api_once(
                pa_threaded_mainloop_get_api(m_loop),
                [](pa_mainloop_api*, void* self) {
                    static_cast<PulseOutput*>(self)->mixStartsEarly();
                },
                this);
        }
        pa_threaded_mainloop_unlock(m_loop);
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream && m_corked) {
        m_corked = false;
        restartSilenceCount();
        m_streamFrames = 0;
        unref(pa_stream_cork(m_stream, 0, nullptr, nullptr));
        // The server asked for its queue while the stream was corked (right after the flush)
        // and will not ask again: the mainloop's thread fills it now, from the new sound on.
        // That is the idle queue, all of it (what was asked for and not written would be owed
        // to the server, which then asks for nothing until it has played that much and runs
        // dry); the chosen queue is set after it, and the server lets the queue drain to it.
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(m_loop),
            [](pa_mainloop_api*, void* self) {
                auto* me = static_cast<PulseOutput*>(self);
                if (!me->m_stream || me->m_corked) return;
                const std::size_t bytes = pa_stream_writable_size(me->m_stream);
                if (bytes != std::size_t(-1) && bytes > 0) streamWrite(me->m_stream, bytes, me);
                setQueue(me->m_stream, bufferAttr(me->m_timing));
            },
            this);
    } else if (m_open && !m_stream && !startStream()) {
        m_lost = true;
        notify();
    }
    pa_threaded_mainloop_unlock(m_loop);
}

} // namespace ozv::audio
