// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The JACK side of bench/glitch.py, as plain native clients that do the least a client can:
//
//   ozv_jack_tone record CLIENT:PORT   records the port, as it plays, as raw 32-bit float to
//                                      stdout until killed (the counterpart of `parec --raw`)
//   ozv_jack_tone play SECONDS         plays a 1 kHz sine at half of full scale on its port
//                                      "ozv-tone:out", joined to the first playback port, for
//                                      SECONDS (the counterpart of `paplay`: the control)
//
// Both copy one period in their process callback and nothing more; the recorder hands its
// periods to the main thread through a lock-free ring that holds 20 s, and wakes it for each.

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_quit{false};
jack_port_t* g_port = nullptr;
jack_ringbuffer_t* g_ring = nullptr;
std::atomic<unsigned> g_dropped{0};
sem_t g_written;
double g_phase = 0;
double g_step = 0;

int record(jack_nframes_t frames, void*)
{
    const auto* in = static_cast<const float*>(jack_port_get_buffer(g_port, frames));
    const std::size_t bytes = frames * sizeof(float);
    if (jack_ringbuffer_write_space(g_ring) < bytes) {
        g_dropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    jack_ringbuffer_write(g_ring, reinterpret_cast<const char*>(in), bytes);
    sem_post(&g_written); // the writer passes each period on as it comes: its arrival times it
    return 0;
}

int play(jack_nframes_t frames, void*)
{
    auto* out = static_cast<float*>(jack_port_get_buffer(g_port, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
        out[i] = float(0.5 * std::sin(g_phase));
        g_phase += g_step;
        if (g_phase > 2 * M_PI) g_phase -= 2 * M_PI;
    }
    return 0;
}

jack_client_t* openClient(const char* name)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (!client) std::fprintf(stderr, "ozv_jack_tone: no JACK server (status 0x%x)\n", status);
    return client;
}

int usage()
{
    std::fprintf(stderr, "usage: ozv_jack_tone record CLIENT:PORT | play SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return usage();
    const std::string mode = argv[1];
    std::signal(SIGTERM, [](int) { g_quit = true; });
    std::signal(SIGINT, [](int) { g_quit = true; });
    if (mode == "record") {
        jack_client_t* client = openClient("ozv-rec");
        if (!client) return 1;
        sem_init(&g_written, 0, 0);
        g_ring =
            jack_ringbuffer_create(std::size_t(20) * jack_get_sample_rate(client) * sizeof(float));
        jack_ringbuffer_mlock(g_ring);
        g_port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, record, nullptr);
        if (!g_port || jack_activate(client) != 0) return 1;
        // The source may register its port after this starts.
        const std::string me = std::string(jack_get_client_name(client)) + ":in";
        while (!g_quit && jack_connect(client, argv[2], me.c_str()) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<char> chunk(1 << 16);
        while (!g_quit) {
            const std::size_t n = jack_ringbuffer_read(g_ring, chunk.data(), chunk.size());
            if (n == 0) {
                sem_wait(&g_written); // a signal ends the wait too
                continue;
            }
            if (std::fwrite(chunk.data(), 1, n, stdout) != n) break;
            std::fflush(stdout);
        }
        if (g_dropped)
            std::fprintf(stderr, "ozv_jack_tone: %u periods dropped\n", g_dropped.load());
        jack_client_close(client);
        return 0;
    }
    if (mode == "play") {
        const double seconds = std::atof(argv[2]);
        if (seconds <= 0) return usage();
        jack_client_t* client = openClient("ozv-tone");
        if (!client) return 1;
        g_step = 2 * M_PI * 1000.0 / jack_get_sample_rate(client);
        g_port = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, play, nullptr);
        if (!g_port || jack_activate(client) != 0) return 1;
        if (const char** targets = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                  JackPortIsPhysical | JackPortIsInput)) {
            if (targets[0]) jack_connect(client, jack_port_name(g_port), targets[0]);
            jack_free(targets);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!g_quit && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        jack_client_close(client);
        return 0;
    }
    return usage();
}
