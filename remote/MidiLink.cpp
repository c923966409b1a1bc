// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "MidiLink.h"

#include "SystemMessages.h"

#include <jack/jack.h>
#include <optional>
#include <pthread.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

namespace ozv::remote {

namespace {

constexpr const char* kClient = "Ozvenka";
/// Under JACK the sound's own client is "Ozvenka" (a patchbay connects "Ozvenka:out_L"): the
/// MIDI clients take another name, so that after a server restart one of them that comes
/// first cannot take that name and leave the sound's ports renamed.
constexpr const char* kJackClient = "Ozvenka MIDI";

const char* clientName(RtMidi::Api api)
{
    return api == RtMidi::UNIX_JACK ? kJackClient : kClient;
}

/// RtMidi says what goes wrong through this (a missing MIDI system, a port gone while it was
/// opened): the ports are simply looked at again a second later.
void quiet(RtMidiError::Type, const std::string&, void*) {}

/// The device a port belongs to: the client part of its name ("Launchpad Mini" of
/// "Launchpad Mini:Launchpad Mini MIDI 1 24:0", "pads" of the JACK port "pads:out").
std::string deviceOf(const std::string& port)
{
    return port.substr(0, port.find(':'));
}

/// Our own ports, and the ALSA port that only echoes what others send.
bool ignored(const std::string& device)
{
    return device.rfind(kClient, 0) == 0 || device == "Midi Through";
}

/// Whether the ALSA sequencer is there.
bool alsaPresent()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

/// A client of the JACK server that is running, or null; asked without a word on stderr
/// (libjack prints every failed attempt, and the ports are looked at every second).
jack_client_t* openJackQuietly(const char* name)
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_status_t status{};
    return jack_client_open(name, JackNoStartServer, &status);
}

/// The APIs a show machine may have: the ALSA sequencer, JACK.
std::vector<RtMidi::Api> apis()
{
    std::vector<RtMidi::Api> compiled, out;
    RtMidi::getCompiledApi(compiled);
    for (RtMidi::Api a : compiled)
        if (a == RtMidi::LINUX_ALSA || a == RtMidi::UNIX_JACK) out.push_back(a);
    return out;
}

template <class T> std::vector<std::string> portNames(T& midi)
{
    std::vector<std::string> out;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        out.push_back(midi.getPortName(i));
    return out;
}

/// Opens the port called `name` on `midi`; false when it is not there (any more).
template <class T> bool openByName(T& midi, const std::string& name)
{
    const auto names = portNames(midi);
    for (unsigned i = 0; i < names.size(); ++i)
        if (names[i] == name) {
            midi.openPort(i, "ozvenka");
            return midi.isPortOpen();
        }
    return false;
}

} // namespace

struct MidiLink::Port
{
    RtMidi::Api api;
    std::string name, device;
    MidiLink* link = nullptr;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
    std::chrono::steady_clock::time_point retired{}; // a JACK spare: when its device went
};

namespace {
/// How long a JACK client whose device went is left untouched before its port is closed for
/// another device: longer than a JACK server takes to go away (it gives its clients 5 s), so
/// that no call reaches into the memory of a server that is on its way out.
constexpr auto kJackSpareRest = std::chrono::seconds(10);
} // namespace

/// What lists one MIDI system's ports. Under JACK that is a client of our own that is never
/// activated: an RtMidi client is activated as it is made and then run by the server every
/// period, which on a show machine with nothing plugged in would cost two wake-ups a period
/// (more than the sound's own client) just to be able to list ports.
struct MidiLink::Probe
{
    Probe() = default;
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe()
    {
        if (jack && !jackGone) jack_client_close(jack); // a lost server's client: not closed
    }
    std::unique_ptr<RtMidiIn> in; // the ALSA sequencer
    std::unique_ptr<RtMidiOut> out;
    jack_client_t* jack = nullptr;
    std::atomic<bool> jackGone{false}; // the server went away under it
};

namespace {
/// The JACK MIDI ports with `flags`, by their full names: the names RtMidi gives them, so
/// that a port listed here is opened by the same name.
std::vector<std::string> jackPorts(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> out;
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
        for (const char** p = ports; *p; ++p)
            out.emplace_back(*p);
        jack_free(ports);
    }
    return out;
}
} // namespace

struct MidiCallbacks
{
    static void onMessage(double, std::vector<unsigned char>* message, void* data)
    {
        const auto* port = static_cast<const MidiLink::Port*>(data);
        // A note-on with a velocity above 0, on any channel; a note-on of velocity 0 is a
        // note-off by the standard.
        if (message && message->size() >= 3 && ((*message)[0] & 0xF0) == 0x90 && (*message)[2] > 0)
            port->link->received(port->device, (*message)[1]);
    }
};

MidiLink::MidiLink(QObject* parent) : QObject(parent) {}

MidiLink::~MidiLink()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // Their threads end here: no note is reported after this. The clients of a JACK server
    // that still answers are closed; those of a lost one are let go (see abandonJack). The
    // server is asked afresh: it may have gone since the last look without our lister having
    // heard yet.
    const bool answers = jackAnswers() && [] {
        jack_client_t* c = openJackQuietly("ozvenka-probe");
        if (c) jack_client_close(c);
        return c != nullptr;
    }();
    if (!answers) abandonJack();
    m_inputs.clear();
    m_outputs.clear();
    m_spares.clear();
    m_probes.clear();
}

// JACK clients are not closed while their server may be going away. libjack ends a closed
// client's threads by cancelling them wherever they are; a thread that is at that moment
// reporting its lost server (the report is formatted, which allocates memory) dies holding the
// allocator's lock, and the next allocation anywhere in the program then waits for ever. So
// the lister is opened once and kept, a port whose device went keeps its client for the next
// port that comes (left untouched until the server has shown it stays), every client of a lost
// server is let go unclosed, and only the end of the program closes them, while the server
// answers. (Closing only the port is no way out: that too reaches into the server's memory.)

bool MidiLink::jackAnswers() const
{
    const auto probe = m_probes.find(int(RtMidi::UNIX_JACK));
    return probe != m_probes.end() && probe->second.jack && !probe->second.jackGone;
}

std::size_t MidiLink::abandonJack()
{
    auto abandon = [&](std::vector<std::unique_ptr<Port>>& ports) {
        return std::erase_if(ports, [&](std::unique_ptr<Port>& p) {
            if (p->api != RtMidi::UNIX_JACK) return false;
            letGo(std::move(p));
            return true;
        });
    };
    const std::size_t inputs = abandon(m_inputs);
    abandon(m_outputs);
    abandon(m_spares);
    if (const auto probe = m_probes.find(int(RtMidi::UNIX_JACK)); probe != m_probes.end()) {
        probe->second.jack = nullptr;
        m_probes.erase(probe);
    }
    return inputs;
}

std::size_t MidiLink::closePorts(int api, const std::function<bool(const Port&)>& which)
{
    std::vector<std::unique_ptr<Port>> closed;
    auto take = [&](std::vector<std::unique_ptr<Port>>& ports) {
        std::erase_if(ports, [&](std::unique_ptr<Port>& p) {
            if (int(p->api) != api || !which(*p)) return false;
            closed.push_back(std::move(p));
            return true;
        });
    };
    take(m_inputs);
    const std::size_t inputs = closed.size();
    take(m_outputs);
    for (auto& p : closed)
        retire(std::move(p));
    return inputs;
}

std::unique_ptr<MidiLink::Port> MidiLink::takePort(int api, bool input)
{
    if (api == RtMidi::UNIX_JACK && jackAnswers()) {
        const auto now = std::chrono::steady_clock::now();
        const auto spare = std::find_if(m_spares.begin(), m_spares.end(), [&](const auto& p) {
            return (p->in != nullptr) == input && now - p->retired >= kJackSpareRest;
        });
        if (spare != m_spares.end()) {
            auto port = std::move(*spare);
            m_spares.erase(spare);
            if (port->in) port->in->closePort();
            if (port->out) port->out->closePort();
            return port;
        }
    }
    auto port = std::make_unique<Port>(Port{RtMidi::Api(api), {}, {}, this, nullptr, nullptr, {}});
    if (input) {
        port->in = std::make_unique<RtMidiIn>(RtMidi::Api(api), clientName(RtMidi::Api(api)));
        port->in->setErrorCallback(&quiet);
        // The port itself is the callback's: it lives as long as its client.
        port->in->setCallback(&MidiCallbacks::onMessage, port.get());
    } else {
        port->out = std::make_unique<RtMidiOut>(RtMidi::Api(api), clientName(RtMidi::Api(api)));
        port->out->setErrorCallback(&quiet);
    }
    return port;
}

std::unique_ptr<MidiLink::Port> MidiLink::openPort(int api, const std::string& name,
                                                   const std::string& device, bool input)
{
    try {
        auto port = takePort(api, input);
        port->name = name;
        port->device = device;
        if (input ? openByName(*port->in, name) : openByName(*port->out, name)) return port;
        retire(std::move(port));
    } catch (const RtMidiError&) {
    }
    return nullptr;
}

void MidiLink::letGo(std::unique_ptr<Port> port)
{
    // Not closed: the client, and the port its callback was given, stay, since a thread of the
    // client may still be on its way out.
    (void)port->in.release();
    (void)port->out.release();
    (void)port.release();
}

void MidiLink::retire(std::unique_ptr<Port> port)
{
    if (port->api != RtMidi::UNIX_JACK) return;        // an ALSA client closes safely
    if (!jackAnswers()) return letGo(std::move(port)); // as the rest of a lost server's
    // Its device may have gone with the whole server: nothing of it is touched for now.
    port->retired = std::chrono::steady_clock::now();
    m_spares.push_back(std::move(port));
}

void MidiLink::start()
{
    if (m_thread.joinable()) return;
    loadSystemMessages(); // before libjack's threads (the MIDI thread makes them)
    m_thread = std::thread([this] { run(); });
}

void MidiLink::setPad(int note, int velocity)
{
    if (note < 0 || note > 127 || velocity < 0) return;
    velocity = std::min(velocity, 127);
    {
        std::lock_guard lock(m_lock);
        auto [it, added] = m_pads.try_emplace(note, velocity);
        if (!added && it->second == velocity) return;
        it->second = velocity;
        m_padsChanged[note] = velocity;
    }
    m_wake.notify_all();
}

QStringList MidiLink::devices() const
{
    std::lock_guard lock(m_lock);
    return m_devices;
}

void MidiLink::rescanNow()
{
    std::unique_lock lock(m_lock);
    if (!m_thread.joinable()) return;
    m_rescan = true;
    const quint64 target = m_scans + 2; // one begun after this call
    m_wake.notify_all();
    m_scanned.wait(lock, [&] { return m_scans >= target || m_stop; });
}

void MidiLink::received(const std::string& device, int note)
{
    m_notes.fetch_add(1, std::memory_order_relaxed);
    bool newTalker = false;
    {
        std::lock_guard lock(m_lock);
        newTalker = m_talkers.insert(device).second;
        m_rescan = m_rescan || newTalker; // its outputs are opened for the pads' lights
    }
    if (newTalker) m_wake.notify_all();
    m_mail.sender().post(
        [this, note, name = QString::fromStdString(device)] { emit noteOn(note, name); });
}

void MidiLink::run()
{
    pthread_setname_np(pthread_self(), "ozv-midi");
    using Clock = std::chrono::steady_clock;
    auto nextScan = Clock::now();
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        if (m_rescan || Clock::now() >= nextScan) {
            const bool asked = m_rescan;
            m_rescan = false;
            lock.unlock();
            try {
                scan(asked);
            } catch (...) {
                m_probes.clear(); // a MIDI system that failed in the middle: from afresh
            }
            lock.lock();
            ++m_scans;
            m_scanned.notify_all();
            nextScan = Clock::now() + std::chrono::seconds(1);
        }
        if (!m_padsChanged.empty()) {
            lock.unlock();
            try {
                sendPending();
            } catch (...) {
            }
            lock.lock();
        }
        m_wake.wait_until(lock, nextScan,
                          [this] { return m_stop || m_rescan || !m_padsChanged.empty(); });
    }
    m_scanned.notify_all();
}

void MidiLink::scan(bool asked)
{
    const auto now = std::chrono::steady_clock::now();
    std::set<std::string> talkers;
    {
        std::lock_guard lock(m_lock);
        talkers = m_talkers;
    }
    bool changed = false;
    std::vector<std::unique_ptr<Port>> newOutputs;
    for (RtMidi::Api api : apis()) {
        std::vector<std::string> inputs, outputs;
        try {
            // One client of each kind lists the ports, kept from look to look (a JACK client
            // that comes and goes every second would make the server rebuild its graph).
            if (api == RtMidi::UNIX_JACK) {
                if (!m_probes.contains(int(api))) {
                    // Asking libjack whether a server is there costs a few wake-ups while none
                    // is: without one, it is asked every ten seconds (and whenever a look is
                    // asked for).
                    if (!asked && now < m_nextJackLook) continue;
                    jack_client_t* lister = openJackQuietly(kJackClient);
                    if (!lister) {
                        m_nextJackLook = now + std::chrono::seconds(10);
                        changed |= abandonJack() > 0;
                        continue;
                    }
                    auto& probe = m_probes[int(api)];
                    probe.jack = lister;
                    jack_on_shutdown(
                        lister,
                        [](void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); },
                        &probe.jackGone);
                }
                auto& probe = m_probes[int(api)];
                if (probe.jackGone) {
                    // Its ports went with it; the next look asks for a server afresh.
                    changed |= abandonJack() > 0;
                    continue;
                }
                // An input of ours reads a port that sends, and the other way round.
                inputs = jackPorts(probe.jack, JackPortIsOutput);
                outputs = jackPorts(probe.jack, JackPortIsInput);
            } else {
                if (!alsaPresent()) {
                    changed |= closePorts(api, [](const Port&) { return true; }) > 0;
                    m_probes.erase(int(api));
                    continue;
                }
                auto& probe = m_probes[int(api)];
                if (!probe.in) {
                    probe.in = std::make_unique<RtMidiIn>(api, kClient);
                    probe.in->setErrorCallback(&quiet);
                }
                if (!probe.out) {
                    probe.out = std::make_unique<RtMidiOut>(api, kClient);
                    probe.out->setErrorCallback(&quiet);
                }
                inputs = portNames(*probe.in);
                outputs = portNames(*probe.out);
            }
        } catch (const RtMidiError&) {
            if (api != RtMidi::UNIX_JACK) m_probes.erase(int(api));
            continue; // this MIDI system is not there
        }
        auto listed = [](const std::vector<std::string>& names, const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        // Ports gone with their device are closed.
        changed |= closePorts(api, [&](const Port& p) {
                       return !listed(p.in ? inputs : outputs, p.name);
                   }) > 0;
        for (const std::string& name : inputs) {
            const std::string device = deviceOf(name);
            if (ignored(device) ||
                std::any_of(m_inputs.begin(), m_inputs.end(),
                            [&](const auto& p) { return p->api == api && p->name == name; }))
                continue;
            if (auto port = openPort(api, name, device, true)) {
                m_inputs.push_back(std::move(port));
                changed = true;
            }
        }
        for (const std::string& name : outputs) {
            const std::string device = deviceOf(name);
            if (ignored(device) || !talkers.contains(device) ||
                std::any_of(m_outputs.begin(), m_outputs.end(),
                            [&](const auto& p) { return p->api == api && p->name == name; }))
                continue;
            if (auto port = openPort(api, name, device, false))
                newOutputs.push_back(std::move(port));
        }
    }
    // A new output shows every pad as it is now.
    if (!newOutputs.empty()) {
        std::map<int, int> pads;
        {
            std::lock_guard lock(m_lock);
            pads = m_pads;
        }
        for (auto& port : newOutputs) {
            for (const auto& [note, velocity] : pads) {
                const unsigned char message[3] = {0x90, (unsigned char)note,
                                                  (unsigned char)velocity};
                port->out->sendMessage(message, 3);
            }
            m_outputs.push_back(std::move(port));
        }
    }
    if (changed) {
        QStringList names;
        for (const auto& p : m_inputs)
            if (const QString n = QString::fromStdString(p->device); !names.contains(n)) names << n;
        {
            std::lock_guard lock(m_lock);
            m_devices = names;
        }
        m_mail.sender().post([this] { emit devicesChanged(); });
    }
}

void MidiLink::sendPending()
{
    std::map<int, int> changed;
    {
        std::lock_guard lock(m_lock);
        changed.swap(m_padsChanged);
    }
    for (const auto& port : m_outputs)
        for (const auto& [note, velocity] : changed) {
            const unsigned char message[3] = {0x90, (unsigned char)note, (unsigned char)velocity};
            port->out->sendMessage(message, 3);
        }
}

} // namespace ozv::remote
