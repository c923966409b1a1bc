// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "RemoteCommands.h"

#include "Levels.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>

namespace ozv::remote {

namespace {

constexpr std::string_view kRoot = "/ozvenka/";

/// Splits "a/b/c" at '/'; empty parts are kept (so "a//b" and "a/" do not pass).
std::vector<std::string_view> parts(std::string_view path)
{
    std::vector<std::string_view> out;
    for (;;) {
        const auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        path.remove_prefix(slash + 1);
    }
}

/// A sound or picture number: 1..kMaxIndex in decimal digits, nothing else.
int indexOf(std::string_view digits)
{
    if (digits.empty() || digits.size() > 6) return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= kMaxIndex ? n : 0;
}

/// Splits a list at commas, semicolons and white space.
std::vector<std::string_view> entries(std::string_view list)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < list.size()) {
        const auto end = list.find_first_of(",; \t\r\n", i);
        const auto entry = list.substr(i, end == std::string_view::npos ? end : end - i);
        if (!entry.empty()) out.push_back(entry);
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

bool parsePort(std::string_view text, int& port)
{
    if (text.empty() || text.size() > 5) return false;
    port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

} // namespace

Parsed parseMessage(std::string_view address, std::span<const OscArgument> arguments)
{
    Parsed invalid;
    if (!address.starts_with(kRoot)) return invalid;
    const auto p = parts(address.substr(kRoot.size()));

    // A first argument that is a number: 0 is a release, anything else a press. Strings and
    // other kinds are not what any of the addresses takes.
    std::optional<double> first;
    if (!arguments.empty()) {
        if (arguments[0].kind != OscArgument::Kind::Number || std::isnan(arguments[0].number))
            return invalid;
        first = arguments[0].number;
    }

    Command c;
    if (p.size() == 3 && p[0] == "sound" && (c.index = indexOf(p[1])) > 0) {
        if (p[2] == "toggle")
            c.action = Action::SoundToggle;
        else if (p[2] == "start")
            c.action = Action::SoundStart;
        else if (p[2] == "stop")
            c.action = Action::SoundStop;
        else if (p[2] == "pause")
            c.action = Action::SoundPause;
        else
            return invalid;
    } else if (p.size() == 3 && p[0] == "picture" && p[2] == "show" &&
               (c.index = indexOf(p[1])) > 0) {
        c.action = Action::PictureShow;
    } else if (p.size() == 2 && p[0] == "picture" && p[1] == "next") {
        c.action = Action::PictureNext;
    } else if (p.size() == 2 && p[0] == "picture" && p[1] == "previous") {
        c.action = Action::PicturePrevious;
    } else if (p.size() == 2 && p[0] == "picture" && p[1] == "black") {
        c.action = Action::PictureBlack;
    } else if (p.size() == 1 && p[0] == "stopall") {
        c.action = Action::StopAll;
    } else if (p.size() == 1 && p[0] == "pauseall") {
        c.action = Action::PauseAll;
    } else if (p.size() == 1 && p[0] == "master") {
        // The level in dB: 0 is a level here, not a release; one is needed.
        if (!first || !std::isfinite(*first)) return invalid;
        c.action = Action::MasterLevel;
        c.level = std::clamp(*first, kMasterFloorDb, kMasterTopDb);
        return {Parsed::Verdict::Command, c};
    } else if (p.size() == 1 && p[0] == "subscribe") {
        c.action = Action::Subscribe;
        if (first && *first != 0) {
            if (*first != std::floor(*first) || *first < 1 || *first > 65535) return invalid;
            c.port = int(*first);
        }
    } else {
        return invalid;
    }
    if (first && *first == 0) return {Parsed::Verdict::Release, c};
    return {Parsed::Verdict::Command, c};
}

std::string addressOf(const Command& command)
{
    const std::string n = std::to_string(command.index);
    switch (command.action) {
    case Action::SoundToggle:
        return "/ozvenka/sound/" + n + "/toggle";
    case Action::SoundStart:
        return "/ozvenka/sound/" + n + "/start";
    case Action::SoundStop:
        return "/ozvenka/sound/" + n + "/stop";
    case Action::StopAll:
        return "/ozvenka/stopall";
    case Action::SoundPause:
        return "/ozvenka/sound/" + n + "/pause";
    case Action::PauseAll:
        return "/ozvenka/pauseall";
    case Action::MasterLevel:
        return "/ozvenka/master";
    case Action::PictureShow:
        return "/ozvenka/picture/" + n + "/show";
    case Action::PictureNext:
        return "/ozvenka/picture/next";
    case Action::PicturePrevious:
        return "/ozvenka/picture/previous";
    case Action::PictureBlack:
        return "/ozvenka/picture/black";
    case Action::Subscribe:
        return "/ozvenka/subscribe";
    }
    return {};
}

std::string stateAddressOf(int sound)
{
    return "/ozvenka/sound/" + std::to_string(sound) + "/state";
}

const char* stateName(SoundState state)
{
    switch (state) {
    case SoundState::Playing:
        return "playing";
    case SoundState::Fading:
        return "fading";
    case SoundState::Idle:
        break;
    }
    return "idle";
}

SenderFilter SenderFilter::parse(std::string_view list, std::vector<std::string>* invalid)
{
    SenderFilter filter;
    const auto all = entries(list);
    filter.m_anyone = all.empty();
    for (std::string_view entry : all) {
        Network n;
        std::string address(entry.substr(0, entry.find('/')));
        const bool hasPrefix = address.size() < entry.size();
        n.v6 = address.find(':') != std::string::npos;
        const int bits = n.v6 ? 128 : 32;
        n.prefix = bits;
        bool ok = inet_pton(n.v6 ? AF_INET6 : AF_INET, address.c_str(), n.bytes) == 1;
        if (ok && hasPrefix) {
            const std::string_view digits = entry.substr(address.size() + 1);
            ok = !digits.empty() && digits.size() <= 3;
            int prefix = 0;
            for (std::size_t i = 0; ok && i < digits.size(); ++i) {
                ok = digits[i] >= '0' && digits[i] <= '9';
                prefix = prefix * 10 + (digits[i] - '0');
            }
            ok = ok && prefix <= bits;
            n.prefix = prefix;
        }
        if (ok)
            filter.m_networks.push_back(n);
        else if (invalid)
            invalid->emplace_back(entry);
    }
    return filter;
}

bool SenderFilter::allows(std::string_view numericHost) const
{
    if (m_anyone) return true;
    std::string host(numericHost);
    // An IPv4 sender seen through an IPv6 socket: "::ffff:192.168.1.5".
    if (host.starts_with("::ffff:") && host.find('.') != std::string::npos) host.erase(0, 7);
    Network from;
    from.v6 = host.find(':') != std::string::npos;
    if (inet_pton(from.v6 ? AF_INET6 : AF_INET, host.c_str(), from.bytes) != 1) return false;
    for (const Network& n : m_networks) {
        if (n.v6 != from.v6) continue;
        const int whole = n.prefix / 8, rest = n.prefix % 8;
        if (std::memcmp(n.bytes, from.bytes, std::size_t(whole)) != 0) continue;
        if (rest) {
            const auto mask = std::uint8_t(0xFF << (8 - rest));
            if ((n.bytes[whole] & mask) != (from.bytes[whole] & mask)) continue;
        }
        return true;
    }
    return false;
}

std::vector<Target> parseTargets(std::string_view list, std::vector<std::string>* invalid)
{
    std::vector<Target> out;
    for (std::string_view entry : entries(list)) {
        Target t;
        std::string_view host, port;
        if (entry.starts_with('[')) { // [IPv6]:port
            const auto close = entry.find("]:");
            if (close != std::string_view::npos) {
                host = entry.substr(1, close - 1);
                port = entry.substr(close + 2);
            }
        } else if (const auto colon = entry.rfind(':');
                   colon != std::string_view::npos && entry.find(':') == colon) {
            host = entry.substr(0, colon);
            port = entry.substr(colon + 1);
        }
        if (!host.empty() && host.find_first_of("[]") == std::string_view::npos &&
            parsePort(port, t.port)) {
            t.host = std::string(host);
            out.push_back(t);
        } else if (invalid) {
            invalid->emplace_back(entry);
        }
    }
    return out;
}

int soundOfNote(int note, int base)
{
    const int sound = note - base + 1;
    return note >= 0 && note <= 127 && sound >= 1 ? sound : 0;
}

int noteOfSound(int sound, int base)
{
    const int note = base + sound - 1;
    return sound >= 1 && note >= 0 && note <= 127 ? note : -1;
}

} // namespace ozv::remote
