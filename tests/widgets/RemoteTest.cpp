// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// Control from outside through real UDP sockets: OSC commands acting on the board, this board's
// actions sent on to a backup machine (and commands from outside not sent on), the states a
// subscriber gets, a port that cannot be opened, and packets that are not OSC at all.

#include "MasterStrip.h"
#include "PictureBoard.h"
#include "PicturePanel.h"
#include "RemoteControl.h"
#include "RemoteDialog.h"
#include "SoundBoard.h"
#include "WidgetFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <arpa/inet.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <lo/lo.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ozv;
using namespace ozv::test;

namespace {

/// A UDP port nobody uses now.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

/// What an OSC peer (a backup machine, Companion) receives: each message as its address and
/// its arguments written out ("/ozvenka/sound/1/state playing 1.5").
class Listener
{
public:
    Listener() : m_port(freePort())
    {
        m_server = lo_server_new(std::to_string(m_port).c_str(), nullptr);
        lo_server_add_method(m_server, nullptr, nullptr, &Listener::onMessage, this);
    }
    ~Listener() { lo_server_free(m_server); }
    int port() const { return m_port; }
    /// Reads what arrives for `ms` (the event loop runs meanwhile).
    QStringList take(int ms = 300)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            while (lo_server_recv_noblock(m_server, 5) > 0) {
            }
        }
        QStringList out;
        out.swap(m_got);
        return out;
    }

private:
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message,
                         void* self)
    {
        QString line = QString::fromUtf8(path);
        for (int i = 0; i < argc; ++i) {
            if (types[i] == LO_STRING)
                line += u' ' + QString::fromUtf8(&argv[i]->s);
            else if (types[i] == LO_FLOAT)
                line += u' ' + QString::number(argv[i]->f, 'f', 0);
        }
        static_cast<Listener*>(self)->m_got << line;
        return 0;
    }
    int m_port;
    lo_server m_server;
    QStringList m_got;
};

} // namespace

class Remote : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        port = freePort();
        for (int i = 1; i <= 3; ++i)
            show.tone(QStringLiteral("1 Zvuky/%1 tone.wav").arg(i), 3.0);
        show.picture(S("2 Obrazy/1 a.png"));
        show.picture(S("2 Obrazy/2 b.png"));
    }
    void configure(const QString& remote)
    {
        fixtures::writeText(settingsPath(),
                            (S("[Remote]\r\nOscPort=") + QString::number(port) + S("\r\n") + remote)
                                .toUtf8()
                                .constData());
    }
    /// Sends an OSC message to the board, as oscsend does, and lets it act.
    void send(const char* address, lo_message message = nullptr)
    {
        lo_address to = lo_address_new("127.0.0.1", std::to_string(port).c_str());
        if (!message) message = lo_message_new();
        lo_send_message(to, address, message);
        lo_message_free(message);
        lo_address_free(to);
        settle();
    }
    void settle()
    {
        QElapsedTimer t;
        t.start();
        const auto seen = [this] {
            const auto& r = form->remote().receiver();
            return r.handled() + r.invalid() + r.refused() + r.released();
        };
        const quint64 before = seen();
        while (t.elapsed() < 2000 && seen() == before)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
    }
    TSoundButton* sound(int n) { return form->sounds().soundNumber(n); }
    int port = 0;
};

TEST_F(Remote, OscCommandsActAsTheOperatorsPresses)
{
    configure({});
    open();
    loadThumbnails();
    ASSERT_EQ(form->remote().status(), QStringLiteral("OSC %1").arg(port));

    send("/ozvenka/sound/2/start");
    EXPECT_TRUE(sound(2)->isChecked());
    EXPECT_EQ(form->sounds().playing().size(), 1);
    render(4410);
    send("/ozvenka/sound/2/start"); // again: from the beginning, still one sound
    EXPECT_TRUE(sound(2)->isChecked());
    EXPECT_EQ(form->sounds().playing().size(), 1);

    send("/ozvenka/sound/2/stop");
    EXPECT_FALSE(sound(2)->isChecked());
    send("/ozvenka/sound/2/stop"); // stopping what is stopped changes nothing
    EXPECT_FALSE(sound(2)->isChecked());

    send("/ozvenka/sound/3/toggle");
    EXPECT_TRUE(sound(3)->isChecked());
    lo_message release = lo_message_new();
    lo_message_add_float(release, 0); // a touch button let go
    send("/ozvenka/sound/3/toggle", release);
    EXPECT_TRUE(sound(3)->isChecked());
    send("/ozvenka/pauseall");
    EXPECT_TRUE(sound(3)->paused());
    send("/ozvenka/sound/3/pause");
    EXPECT_FALSE(sound(3)->paused());
    lo_message level = lo_message_new();
    lo_message_add_float(level, -6);
    send("/ozvenka/master", level);
    EXPECT_EQ(form->master().fader()->value(), -12);
    send("/ozvenka/stopall");
    EXPECT_FALSE(sound(3)->isChecked());

    TPictureBoard& pictures = form->pictures();
    send("/ozvenka/picture/2/show");
    EXPECT_EQ(pictures.FActiveImage,
              form->PanelImages->ImagesFlowLayout->indexOf(pictures.pictureNumber(2)));
    send("/ozvenka/picture/previous");
    EXPECT_EQ(pictures.FActiveImage,
              form->PanelImages->ImagesFlowLayout->indexOf(pictures.pictureNumber(1)));
    send("/ozvenka/picture/black");
    EXPECT_EQ(pictures.FActiveImage, -1);

    // Numbers the board does not have and messages that are not ours change nothing.
    send("/ozvenka/sound/4/start");
    send("/ozvenka/picture/3/show");
    EXPECT_EQ(form->remote().outOfRange(), 2u);
    const quint64 invalidBefore = form->remote().receiver().invalid();
    send("/ozvenka/sound/1/play");
    lo_message wrong = lo_message_new();
    lo_message_add_string(wrong, "go");
    send("/ozvenka/sound/1/start", wrong);
    EXPECT_EQ(form->remote().receiver().invalid(), invalidBefore + 2);
    EXPECT_FALSE(sound(1)->isChecked());
    EXPECT_TRUE(form->sounds().playing().isEmpty() ||
                !form->sounds().buttons().first()->isChecked());
}

TEST_F(Remote, TheBoardsActionsAreFollowedAndCommandsFromOutsideAreNot)
{
    Listener backup;
    configure(QStringLiteral("FollowTargets=127.0.0.1:%1\r\n").arg(backup.port()));
    open();
    loadThumbnails();
    EXPECT_EQ(form->remote().status(), QStringLiteral("OSC %1 · Záloha: 1 cíl").arg(port));

    QTest::mouseClick(sound(1), Qt::LeftButton);
    QTest::keyClick(form.get(), Qt::Key_E); // the hot-key of sound 3
    QTest::keyClick(form.get(), Qt::Key_Pause);
    QTest::keyClick(form.get(), Qt::Key_Pause);
    QTest::mouseClick(sound(1), Qt::LeftButton);
    QTest::keyClick(form.get(), Qt::Key_Space);
    QTest::keyClick(form.get(), Qt::Key_F1);
    QTest::keyClick(form.get(), Qt::Key_Right);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(backup.take(), L({
                                 "/ozvenka/sound/1/start",
                                 "/ozvenka/sound/3/start",
                                 "/ozvenka/pauseall",
                                 "/ozvenka/pauseall",
                                 "/ozvenka/sound/1/stop",
                                 "/ozvenka/stopall",
                                 "/ozvenka/picture/1/show",
                                 "/ozvenka/picture/2/show",
                                 "/ozvenka/picture/black",
                             }));

    // What a main machine sends is done here and goes no further (two machines following
    // each other would echo for ever).
    send("/ozvenka/sound/2/start");
    send("/ozvenka/picture/1/show");
    EXPECT_TRUE(sound(2)->isChecked());
    EXPECT_EQ(backup.take(), QStringList());
}

TEST_F(Remote, ASubscriberSeesTheStatesChange)
{
    Listener companion;
    configure({});
    open();
    lo_message subscribe = lo_message_new();
    lo_message_add_int32(subscribe, companion.port());
    send("/ozvenka/subscribe", subscribe);
    EXPECT_EQ(companion.take(), L({"/ozvenka/sound/1/state idle 0", "/ozvenka/sound/2/state idle 0",
                                   "/ozvenka/sound/3/state idle 0"}));

    QTest::mouseClick(sound(2), Qt::LeftButton);
    form->sounds().PlaybackTimer();
    EXPECT_EQ(companion.take(), L({"/ozvenka/sound/2/state playing 3"}));
    QTest::mouseClick(sound(2), Qt::LeftButton); // released: it fades out ("Fade" is on)
    form->sounds().PlaybackTimer();
    EXPECT_EQ(companion.take(), L({"/ozvenka/sound/2/state fading 3"}));
    form->sounds().StopAllPressed(); // fades what plays (it fades already: nothing new)
    form->sounds().StopAllPressed(); // and cuts it
    EXPECT_EQ(companion.take(), L({"/ozvenka/sound/2/state idle 0"}));
}

TEST_F(Remote, APortInUseIsSaidAndTheBoardGoesOn)
{
    lo_server taken = lo_server_new(std::to_string(port).c_str(), nullptr);
    ASSERT_NE(taken, nullptr);
    configure(QStringLiteral("OscAllow=10.0.0.0/8, nonsense\r\nFollowTargets=nohost\r\n"));
    open();
    EXPECT_TRUE(form->remote().failing());
    EXPECT_TRUE(form->remote().status().startsWith(
        QStringLiteral("OSC port %1 nelze otevřít: port už používá jiný program").arg(port)))
        << form->remote().status().toStdString();
    EXPECT_TRUE(form->lastError().contains(QStringLiteral("nonsense")));
    EXPECT_TRUE(form->lastError().contains(QStringLiteral("nohost")));
    QTest::mouseClick(sound(1), Qt::LeftButton);
    EXPECT_TRUE(sound(1)->isChecked());
    lo_server_free(taken);

    // Set right in the dialog, it is applied at once and kept.
    TRemoteDialog* dialog = form->remoteStatus().openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->port()->value(), port);
    dialog->allow()->setText(QStringLiteral("127.0.0.1"));
    dialog->targets()->clear();
    dialog->accept();
    EXPECT_FALSE(form->remote().failing());
    EXPECT_EQ(form->remote().status(), QStringLiteral("OSC %1").arg(port));
    EXPECT_EQ(form->remoteStatus().text(), form->remote().status());
    send("/ozvenka/sound/2/start");
    EXPECT_TRUE(sound(2)->isChecked());
    closeWindow();
    EXPECT_TRUE(readAll(settingsPath()).contains(("OscAllow=127.0.0.1")));
}

TEST_F(Remote, SendersNotLetInAndPacketsThatAreNotOscChangeNothing)
{
    configure(QStringLiteral("OscAllow=192.0.2.0/24\r\n"));
    open();
    send("/ozvenka/sound/1/start"); // from 127.0.0.1
    EXPECT_EQ(form->remote().receiver().refused(), 1u);
    EXPECT_FALSE(sound(1)->isChecked());

    // Garbage, a truncated message and one as large as UDP carries.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray packets[] = {QByteArray("hello"), QByteArray("/ozvenka/stopall\0\0\0\0,i", 22),
                                  QByteArray(65000, 'x')};
    for (const QByteArray& p : packets)
        sendto(fd, p.constData(), size_t(p.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    QElapsedTimer t;
    t.start();
    while (form->remote().receiver().invalid() < 3 && t.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(form->remote().receiver().invalid(), 3u);
    EXPECT_EQ(form->remote().receiver().handled(), 0u);
    QTest::mouseClick(sound(1), Qt::LeftButton);
    EXPECT_TRUE(sound(1)->isChecked());
}

namespace {

/// A pad controller on a private JACK server (the dummy driver): a client with a MIDI output it
/// plays notes on and a MIDI input whose note-ons it keeps (the pads' lights).
class JackPads
{
public:
    explicit JackPads(const char* name)
    {
        jack_status_t status{};
        m_client = jack_client_open(name, JackNoStartServer, &status);
        if (!m_client) return;
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &JackPads::process, this);
        jack_activate(m_client);
    }
    ~JackPads()
    {
        if (m_client) jack_client_close(m_client);
    }
    bool ok() const { return m_client != nullptr; }
    /// The server is gone: its client cannot be closed any more (libjack would crash).
    void abandon() { m_client = nullptr; }
    void play(int note, int velocity)
    {
        std::lock_guard lock(m_lock);
        m_toSend.push_back({note, velocity});
    }
    /// The ports the pads' output is connected to, and the server's ports whose names match
    /// `pattern` (a regular expression).
    std::vector<std::string> listeners() const
    {
        return names(jack_port_get_all_connections(m_client, m_out));
    }
    std::vector<std::string> ports(const char* pattern) const
    {
        return names(jack_get_ports(m_client, pattern, nullptr, 0));
    }
    /// The last velocity each note was lit with.
    std::map<int, int> lights()
    {
        std::lock_guard lock(m_lock);
        return m_lights;
    }

private:
    static std::vector<std::string> names(const char** list)
    {
        std::vector<std::string> out;
        for (const char** p = list; p && *p; ++p)
            out.emplace_back(*p);
        if (list) jack_free(list);
        return out;
    }
    static int process(jack_nframes_t frames, void* self)
    {
        auto* p = static_cast<JackPads*>(self);
        void* out = jack_port_get_buffer(p->m_out, frames);
        jack_midi_clear_buffer(out);
        void* in = jack_port_get_buffer(p->m_in, frames);
        std::lock_guard lock(p->m_lock); // a test client: no real-time promises
        for (const auto& [note, velocity] : p->m_toSend) {
            const jack_midi_data_t m[3] = {0x90, jack_midi_data_t(note),
                                           jack_midi_data_t(velocity)};
            jack_midi_event_write(out, 0, m, 3);
        }
        p->m_toSend.clear();
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, in, i) == 0 && e.size >= 3 && (e.buffer[0] & 0xF0) == 0x90)
                p->m_lights[e.buffer[1]] = e.buffer[2];
        }
        return 0;
    }
    jack_client_t* m_client = nullptr;
    jack_port_t* m_out = nullptr;
    jack_port_t* m_in = nullptr;
    std::mutex m_lock;
    std::vector<std::pair<int, int>> m_toSend;
    std::map<int, int> m_lights;
};

} // namespace

TEST_F(Remote, MidiPadsOnAJackServerStartSoundsAndLightUp)
{
    if (QStandardPaths::findExecutable(S("jackd")).isEmpty()) GTEST_SKIP() << "no jackd (jackd2)";
    // A private server, its name in the environment before anything of ours looks for JACK.
    // One name for every run: a server that ended with clients still attached (as this one
    // does, on purpose, below) keeps its entry in JACK's list of servers, which has room for
    // eight, and only a new server of the same name takes such an entry back.
    const QByteArray server = "ozvmidi-test";
    qputenv("JACK_DEFAULT_SERVER", server);
    QProcess jackd;
    jackd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    jackd.start(S("jackd"), {S("--no-realtime"), S("-d"), S("dummy"), S("-r"), S("48000")});
    ASSERT_TRUE(jackd.waitForStarted(5000));
    std::unique_ptr<JackPads> pads;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !(pads && pads->ok())) {
        QTest::qWait(200);
        pads = std::make_unique<JackPads>("pads");
    }
    if (!pads->ok()) {
        jackd.kill();
        FAIL() << "the JACK server did not start";
    }
    configure(QStringLiteral("MidiBaseNote=60\r\n"));
    open();
    auto& midi = form->remote().midi();
    midi.rescanNow(); // the pads (there before the board) are followed
    midi.deliverNow();
    QApplication::processEvents();
    EXPECT_EQ(midi.devices(), QStringList{S("pads")});
    EXPECT_TRUE(form->remote().status().contains(S("MIDI: pads")))
        << form->remote().status().toStdString();
    // The board listens under a JACK name of its own: "Ozvenka" is left to the sound's client
    // (whose ports a patchbay connects by that name), whichever of them comes first.
    const std::vector<std::string> listeners = pads->listeners();
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_EQ(listeners.front().rfind("Ozvenka MIDI", 0), 0u) << listeners.front();
    EXPECT_TRUE(pads->ports("^Ozvenka:").empty());

    auto until = [&](const std::function<bool()>& done) {
        QElapsedTimer wait;
        wait.start();
        while (!done() && wait.elapsed() < 5000) {
            midi.deliverNow();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    };
    pads->play(61, 100); // sound 2
    EXPECT_TRUE(until([&] { return sound(2)->isChecked(); }));
    pads->play(61, 0);   // a note-off as a note-on of velocity 0: nothing
    pads->play(59, 100); // below sound 1: nothing
    EXPECT_TRUE(until([&] { return midi.notesReceived() >= 2; }));
    QTest::qWait(200);
    midi.deliverNow();
    EXPECT_TRUE(sound(2)->isChecked());
    EXPECT_FALSE(sound(1)->isChecked());

    // The pads that sent a note get the lights: idle, playing, and fading once let go.
    EXPECT_TRUE(until([&] {
        const auto l = pads->lights();
        return l.contains(60) && l.at(60) == 1 && l.contains(61) && l.at(61) == 21 &&
               l.contains(62) && l.at(62) == 1;
    })) << pads->lights().size();
    QTest::mouseClick(sound(2), Qt::LeftButton);
    EXPECT_TRUE(until([&] {
        const auto l = pads->lights();
        return l.contains(61) && l.at(61) == 9;
    }));

    // A device that appears while the board runs is followed too.
    auto later = std::make_unique<JackPads>("later");
    ASSERT_TRUE(later->ok());
    midi.rescanNow();
    later->play(62, 127);
    EXPECT_TRUE(until([&] { return sound(3)->isChecked(); }));
    EXPECT_EQ(midi.devices(), (QStringList{S("pads"), S("later")}));
    // One that goes while the server stays is let go (its client is kept for a later one).
    later.reset();
    EXPECT_TRUE(until([&] {
        midi.rescanNow();
        return midi.devices() == QStringList{S("pads")};
    })) << midi.devices().join(u',').toStdString();
    pads->play(60, 100); // the board still listens to the pads
    EXPECT_TRUE(until([&] { return sound(1)->isChecked(); }));

    // The server goes away under the board: its devices go with it, and the board goes on.
    // (The server gives its clients 5 s to answer before it ends: it is waited for, since a
    // server killed before it ends keeps its place in JACK's list of servers for good, and
    // that list has room for eight.)
    jackd.terminate();
    ASSERT_TRUE(jackd.waitForFinished(30000));
    EXPECT_TRUE(until([&] {
        midi.rescanNow();
        return midi.devices().isEmpty();
    })) << midi.devices().join(u',').toStdString();
    pads->abandon();
    form.reset();
    qunsetenv("JACK_DEFAULT_SERVER");
}
