// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "PipeWireOutput.h"

#include "AudioFile.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/props.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

namespace ozv::audio {

namespace {
constexpr std::size_t kFrameBytes = sizeof(float) * kMixChannels;

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

std::string latencyProperty(OutputTiming timing)
{
    return std::to_string(timing.periodFrames) + "/" + std::to_string(kMixRate);
}

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts); // a vDSO read, no system call
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
} // namespace

struct PipeWireOutput::Impl
{
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{}, registryListener{}, streamListener{};
    int syncSeq = -1;
    bool synced = false;
};

PipeWireOutput::PipeWireOutput(RenderClient& client)
    : OutputBackend(client), d(std::make_unique<Impl>())
{}

PipeWireOutput::~PipeWireOutput()
{
    close();
    disconnect();
}

bool PipeWireOutput::serverRuns()
{
    PipeWireOutput probe(dummyClient());
    return probe.connect() && !probe.m_sinks.empty();
}

bool PipeWireOutput::connect()
{
    if (d->core) {
        if (!m_coreLost) return true;
        disconnect();
    }
    initOnce();
    m_coreLost = false;
    d->loop = pw_thread_loop_new("ozv-pipewire", nullptr);
    if (!d->loop) return false;
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context || pw_thread_loop_start(d->loop) < 0) {
        disconnect();
        return false;
    }
    pw_thread_loop_lock(d->loop);
    d->core = pw_context_connect(d->context, nullptr, 0);
    bool ok = d->core != nullptr;
    if (ok) {
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = [](void* self, std::uint32_t id, int seq) {
                auto* me = static_cast<PipeWireOutput*>(self);
                if (id == PW_ID_CORE && seq == me->d->syncSeq) {
                    me->d->synced = true;
                    pw_thread_loop_signal(me->d->loop, false);
                }
            };
            e.error = [](void* self, std::uint32_t id, int, int res, const char*) {
                auto* me = static_cast<PipeWireOutput*>(self);
                if (id == PW_ID_CORE && res == -EPIPE) {
                    me->m_coreLost = true;
                    me->m_lost = true;
                    me->notify();
                }
                pw_thread_loop_signal(me->d->loop, false);
            };
            return e;
        }();
        pw_core_add_listener(d->core, &d->coreListener, &coreEvents, this);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* self, std::uint32_t id, std::uint32_t, const char* type,
                          std::uint32_t, const spa_dict* props) {
                if (!props || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
                const char* cls = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
                if (!cls || std::strcmp(cls, "Audio/Sink") != 0) return;
                const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
                const char* description = spa_dict_lookup(props, PW_KEY_NODE_DESCRIPTION);
                auto* me = static_cast<PipeWireOutput*>(self);
                me->m_sinks.add(
                    {id, name ? name : "", description ? description : (name ? name : "")});
                me->notify();
            };
            e.global_remove = [](void* self, std::uint32_t id) {
                auto* me = static_cast<PipeWireOutput*>(self);
                const bool removed = me->m_sinks.remove(id);
                if (removed) me->notify();
            };
            return e;
        }();
        d->registry = pw_core_get_registry(d->core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(d->registry, &d->registryListener, &registryEvents, this);
        // One round trip: every sink that exists now has been announced. A server that does
        // not answer within a few seconds (suspended, hung) counts as none, so that it holds
        // up neither the device watch nor the start-up.
        d->synced = false;
        d->syncSeq = pw_core_sync(d->core, PW_ID_CORE, 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!d->synced && !m_coreLost && std::chrono::steady_clock::now() < giveUp)
            pw_thread_loop_timed_wait(d->loop, 1);
        ok = d->synced && !m_coreLost;
    }
    pw_thread_loop_unlock(d->loop);
    if (!ok) disconnect();
    return ok;
}

void PipeWireOutput::disconnect()
{
    if (d->loop) pw_thread_loop_stop(d->loop);
    if (d->registry) {
        spa_hook_remove(&d->registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(d->registry));
        d->registry = nullptr;
    }
    if (d->core) {
        spa_hook_remove(&d->coreListener);
        pw_core_disconnect(d->core);
        d->core = nullptr;
    }
    if (d->context) {
        pw_context_destroy(d->context);
        d->context = nullptr;
    }
    if (d->loop) {
        pw_thread_loop_destroy(d->loop);
        d->loop = nullptr;
    }
    m_sinks.clear();
}

std::vector<std::string> PipeWireOutput::devices() const
{
    return m_sinks.descriptions();
}

bool PipeWireOutput::open(const std::string& device, OutputTiming timing)
{
    close();
    if (!connect()) return false;
    std::string target;
    if (!device.empty()) {
        const std::optional<std::string> name = m_sinks.nameOf(device);
        if (!name) return false;
        target = *name;
    }
    m_lost = false;
    m_timing = timing;
    m_periodFrames = timing.periodFrames;
    m_lastProcessNs = 0;
    pw_thread_loop_lock(d->loop);
    const std::string latency = latencyProperty(timing);
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE,
        "Production", PW_KEY_APP_NAME, "Ozvenka", PW_KEY_APP_ID, "cz.ozvenka.Ozvenka",
        PW_KEY_APP_ICON_NAME, "ozvenka", PW_KEY_NODE_NAME, "Ozvenka", PW_KEY_NODE_LATENCY,
        latency.c_str(), PW_KEY_NODE_RATE, ("1/" + std::to_string(kMixRate)).c_str(), nullptr);
    if (!target.empty()) {
        // A chosen device is kept: when it goes, the stream ends instead of moving elsewhere.
        pw_properties_set(props, PW_KEY_TARGET_OBJECT, target.c_str());
        pw_properties_set(props, PW_KEY_NODE_DONT_RECONNECT, "true");
    }
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
            auto* me = static_cast<PipeWireOutput*>(self);
            if (state == PW_STREAM_STATE_ERROR ||
                (state == PW_STREAM_STATE_UNCONNECTED && me->m_connected)) {
                me->m_lost = true;
                me->notify();
            }
            if (state == PW_STREAM_STATE_STREAMING || state == PW_STREAM_STATE_PAUSED)
                me->m_connected = true;
            pw_thread_loop_signal(me->d->loop, false);
        };
        e.process = [](void* self) { static_cast<PipeWireOutput*>(self)->process(); };
        return e;
    }();
    m_connected = false;
    d->stream = pw_stream_new(d->core, "Ozvenka", props);
    bool ok = d->stream != nullptr;
    if (ok) {
        pw_stream_add_listener(d->stream, &d->streamListener, &streamEvents, this);
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = kMixRate;
        info.channels = kMixChannels;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {
            spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        setRunning(true);
        ok = pw_stream_connect(d->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                               pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT |
                                               PW_STREAM_FLAG_MAP_BUFFERS |
                                               PW_STREAM_FLAG_RT_PROCESS),
                               params, 1) == 0;
        // Until linked to a sink: a target that does not exist ends in an error.
        while (ok && !m_connected && !m_lost)
            ok = pw_thread_loop_timed_wait(d->loop, 2) == 0 || m_connected;
        ok = ok && !m_lost;
    }
    pw_thread_loop_unlock(d->loop);
    if (!ok) close();
    return ok;
}

void PipeWireOutput::process()
{
    // PipeWire's data thread (real-time through the client's module-rt).
    pw_buffer* b = pw_stream_dequeue_buffer(d->stream);
    if (!b) return;
    spa_buffer* buf = b->buffer;
    spa_data& data = buf->datas[0];
    if (!data.data) {
        pw_stream_queue_buffer(d->stream, b);
        return;
    }
    std::uint32_t frames = data.maxsize / kFrameBytes;
    if (b->requested) frames = std::min<std::uint32_t>(frames, std::uint32_t(b->requested));
    // A cycle that comes well after the one before is a cycle the graph ran without us.
    const std::int64_t now = nowNs();
    if (m_lastProcessNs != 0) {
        const std::int64_t expected = std::int64_t(frames) * 1'000'000'000 / kMixRate;
        if (now - m_lastProcessNs > 2 * expected + 2'000'000) countUnderrun();
    }
    m_lastProcessNs = now;
    const bool stop = renderPeriod(static_cast<float*>(data.data), int(frames));
    data.chunk->offset = 0;
    data.chunk->stride = int(kFrameBytes);
    data.chunk->size = frames * kFrameBytes;
    pw_stream_queue_buffer(d->stream, b);
    if (stop && stopForSilence()) {
        // Silence for a while: the node is paused (the graph may then suspend the device).
        // Only the main loop may change the stream's state.
        pw_loop_invoke(
            pw_thread_loop_get_loop(d->loop),
            [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void* self) {
                auto* me = static_cast<PipeWireOutput*>(self);
                if (!me->running() && me->d->stream) {
                    pw_stream_set_active(me->d->stream, false);
                    me->m_lastProcessNs = 0;
                }
                return 0;
            },
            0, nullptr, 0, false, this);
    }
}

void PipeWireOutput::wake()
{
    if (!wantsWake() || !d->loop) return;
    pw_thread_loop_lock(d->loop);
    if (d->stream) {
        restartSilenceCount();
        m_lastProcessNs = 0;
        pw_stream_set_active(d->stream, true);
    }
    pw_thread_loop_unlock(d->loop);
}

bool PipeWireOutput::retime(OutputTiming timing)
{
    if (!d->loop || !d->stream) return false;
    pw_thread_loop_lock(d->loop);
    m_timing = timing;
    m_periodFrames = timing.periodFrames;
    const std::string latency = latencyProperty(timing);
    const spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str())};
    const spa_dict dict = SPA_DICT_INIT(items, 1);
    pw_stream_update_properties(d->stream, &dict);
    pw_thread_loop_unlock(d->loop);
    return true;
}

void PipeWireOutput::close()
{
    if (!d->loop || !d->stream) return;
    pw_thread_loop_lock(d->loop);
    spa_hook_remove(&d->streamListener);
    pw_stream_destroy(d->stream);
    d->stream = nullptr;
    m_periodFrames = 0;
    setRunning(false);
    pw_thread_loop_unlock(d->loop);
}

double PipeWireOutput::latencyMs() const
{
    return 1000.0 * m_periodFrames.load() / kMixRate;
}

} // namespace ozv::audio
