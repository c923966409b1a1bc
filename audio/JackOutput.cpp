// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "JackOutput.h"

#include "AudioFile.h"
#include "SystemMessages.h"

#include <jack/jack.h>

#include <memory>
#include <mutex>

namespace ozv::audio {

namespace {
void quietJack()
{
    loadSystemMessages(); // before libjack makes a thread: see there
    // libjack prints every failed connection attempt; a missing server is a quiet state.
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}
} // namespace

struct JackOutput::Impl
{
    jack_client_t* client = nullptr;
    jack_port_t* ports[kMixChannels]{};
    std::unique_ptr<float[]> mix;
    std::uint32_t mixFrames = 0;
};

JackOutput::JackOutput(RenderClient& client) : OutputBackend(client), d(std::make_unique<Impl>()) {}

JackOutput::~JackOutput()
{
    close();
}

bool JackOutput::serverRuns()
{
    quietJack();
    jack_status_t status{};
    jack_client_t* c = jack_client_open("ozvenka-probe", JackNoStartServer, &status);
    if (!c) return false;
    jack_client_close(c);
    return true;
}

bool JackOutput::open(const std::string&, OutputTiming)
{
    close();
    quietJack();
    jack_status_t status{};
    d->client = jack_client_open("Ozvenka", JackNoStartServer, &status);
    if (!d->client) return false;
    m_lost = false; // set only when the server tells the client it is going away
    // The mix buffer for the largest period the server may ask for, made here: the process
    // callback allocates nothing.
    d->mixFrames = std::max<std::uint32_t>(jack_get_buffer_size(d->client), 8192);
    d->mix.reset(new float[std::size_t(d->mixFrames) * kMixChannels]);
    m_latencyMs = 1000.0 * jack_get_buffer_size(d->client) / jack_get_sample_rate(d->client);
    jack_set_process_callback(
        d->client,
        [](jack_nframes_t frames, void* self) {
            return static_cast<JackOutput*>(self)->process(frames);
        },
        this);
    jack_set_xrun_callback(
        d->client,
        [](void* self) {
            auto* me = static_cast<JackOutput*>(self);
            me->countUnderrun();
            me->notify();
            return 0;
        },
        this);
    jack_set_buffer_size_callback(
        d->client,
        [](jack_nframes_t frames, void* self) {
            auto* me = static_cast<JackOutput*>(self);
            me->m_latencyMs = 1000.0 * frames / jack_get_sample_rate(me->d->client);
            return 0;
        },
        this);
    jack_on_shutdown(
        d->client,
        [](void* self) {
            auto* me = static_cast<JackOutput*>(self);
            me->m_lost = true;
            me->notify();
        },
        this);
    const char* names[kMixChannels] = {"out_L", "out_R"};
    for (int c = 0; c < kMixChannels; ++c) {
        d->ports[c] =
            jack_port_register(d->client, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!d->ports[c]) {
            close();
            return false;
        }
    }
    if (jack_activate(d->client) != 0) {
        close();
        return false;
    }
    setRunning(true);
    // Joined to the first two physical playback ports, as every JACK player does.
    if (const char** targets = jack_get_ports(d->client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsPhysical | JackPortIsInput)) {
        for (int c = 0; c < kMixChannels && targets[c]; ++c)
            jack_connect(d->client, jack_port_name(d->ports[c]), targets[c]);
        jack_free(targets);
    }
    return true;
}

int JackOutput::process(std::uint32_t frames)
{
    // JACK's real-time process thread.
    float* left = static_cast<float*>(jack_port_get_buffer(d->ports[0], frames));
    float* right = static_cast<float*>(jack_port_get_buffer(d->ports[1], frames));
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t n = std::min(frames - done, d->mixFrames);
        renderPeriod(d->mix.get(), int(n));
        for (std::uint32_t i = 0; i < n; ++i) {
            left[done + i] = d->mix[2 * i];
            right[done + i] = d->mix[2 * i + 1];
        }
        done += n;
    }
    return 0;
}

void JackOutput::close()
{
    if (!d->client) return;
    // A client whose server went away is let go unclosed (a little memory once per lost
    // server; its threads end with the server): closing it has libjack cancel the client's
    // threads wherever they are, and one cancelled inside the C library (the allocator) would
    // hold its lock for good and freeze the whole program, and it reaches into the gone
    // server's shared memory.
    if (!m_lost) {
        jack_deactivate(d->client);
        jack_client_close(d->client);
    }
    d->client = nullptr;
    d->ports[0] = d->ports[1] = nullptr;
    setRunning(false);
}

} // namespace ozv::audio
