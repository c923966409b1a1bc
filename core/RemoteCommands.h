// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// Control from outside, as rules: what an OSC message asks of the board, the address a board
// action is sent on with (a backup machine follows the main one through the same messages),
// which senders are let in, where actions are followed to, and how MIDI notes map to sound
// buttons. Sounds and pictures are numbered from 1 in board order, as the cue sheet lists them.
//
// The addresses:
//   /ozvenka/sound/N/toggle   as a click on sound button N
//   /ozvenka/sound/N/start    starts sound N (from the beginning, also when it plays)
//   /ozvenka/sound/N/stop     stops sound N as its button's "Fade" box says
//   /ozvenka/stopall          as Space
//   /ozvenka/picture/N/show   picture N on the picture monitor
//   /ozvenka/picture/next, /ozvenka/picture/previous, /ozvenka/picture/black (as Escape)
//   /ozvenka/subscribe [port] the board's state, and every change of it, to the sender
// A first argument that is a number equal to 0 (a pad's or a touch button's release) asks for
// nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ozv::remote {

/// One argument of an OSC message, as far as the rules look at it.
struct OscArgument
{
    enum class Kind { Number, Text, Other };
    Kind kind = Kind::Other;
    double number = 0; // ints, floats, doubles, true (1) and false (0)
    std::string text;
};

enum class Action {
    SoundToggle,
    SoundStart,
    SoundStop,
    SoundPause, // pauses the sound, or resumes it when paused
    StopAll,
    PauseAll, // as the Pause key: pauses every playing sound, or resumes them
    MasterLevel,
    PictureShow,
    PictureNext,
    PicturePrevious,
    PictureBlack,
    Subscribe,
};

struct Command
{
    Action action = Action::StopAll;
    int index = 0;    // the sound or picture, from 1; 0 for the others
    int port = 0;     // Subscribe: where the states go; 0: the port the message came from
    double level = 0; // MasterLevel: dB (its first argument, which is no press or release)
    bool operator==(const Command&) const = default;
};

/// The highest sound or picture number an address may name.
constexpr int kMaxIndex = 9999;

struct Parsed
{
    enum class Verdict { Command, Release, Invalid };
    Verdict verdict = Verdict::Invalid;
    Command command;
};

/// What the message at `address` with `arguments` asks for. Unknown addresses, numbers out of
/// 1..kMaxIndex and arguments of the wrong type are Invalid.
Parsed parseMessage(std::string_view address, std::span<const OscArgument> arguments);

/// The address that asks for `command` (Subscribe's port goes as an argument).
std::string addressOf(const Command& command);

/// The address a sound's state goes out on: "/ozvenka/sound/N/state", with "idle", "playing"
/// or "fading" and the seconds left as arguments.
std::string stateAddressOf(int sound);
enum class SoundState { Idle, Playing, Fading };
const char* stateName(SoundState state);

/// The senders let in: numeric IPv4 or IPv6 addresses and networks ("192.168.1.0/24",
/// "fd00::/8"), separated by commas, semicolons or spaces. An empty list lets in anyone; a list
/// of which no entry is valid lets in no one (what was meant as a restriction stays one).
class SenderFilter
{
public:
    /// Entries that are not valid are left out and named in `invalid`.
    static SenderFilter parse(std::string_view list, std::vector<std::string>* invalid = nullptr);
    bool allows(std::string_view numericHost) const;
    bool anyone() const { return m_anyone; }

private:
    struct Network
    {
        bool v6 = false;
        std::uint8_t bytes[16] = {};
        int prefix = 0;
    };
    std::vector<Network> m_networks;
    bool m_anyone = true;
};

/// Where this board's actions are sent: "host:port" entries ("[::1]:9000" for IPv6), separated
/// by commas, semicolons or spaces. Entries that are not valid are left out and named in
/// `invalid`.
struct Target
{
    std::string host;
    int port = 0;
    bool operator==(const Target&) const = default;
};
std::vector<Target> parseTargets(std::string_view list,
                                 std::vector<std::string>* invalid = nullptr);

/// MIDI: note `base + N - 1` is sound button N. 0 when the note names no button.
int soundOfNote(int note, int base);
/// The note of sound N, or -1 when it has none (beyond note 127).
int noteOfSound(int sound, int base);

} // namespace ozv::remote
