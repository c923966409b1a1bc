// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// The OSC port's judging of what arrives: any packet, decoded as the port decodes it, gives a
// command, a release or nothing, never a crash; a command is one its own address gives back.
// The same bytes as text go through the sender and target lists.

#include "OscArguments.h"
#include "RemoteCommands.h"

#include <cstdlib>
#include <lo/lo.h>
#include <string>
#include <vector>

using namespace ozv::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> packet(data, data + size); // liblo reads it in place
    int result = 0;
    if (lo_message message = lo_message_deserialise(packet.data(), packet.size(), &result)) {
        const char* path = lo_get_path(packet.data(), ssize_t(packet.size()));
        const auto arguments =
            oscArgumentsOf(lo_message_get_types(message), lo_message_get_argv(message),
                           lo_message_get_argc(message));
        const Parsed parsed = parseMessage(path ? path : "", arguments);
        if (parsed.verdict != Parsed::Verdict::Invalid) {
            const Command& c = parsed.command;
            if (c.index < 0 || c.index > kMaxIndex || c.port < 0 || c.port > 65535) std::abort();
            const Parsed again = parseMessage(addressOf(c), {});
            Command plain = c;
            plain.port = 0;
            if (again.verdict != Parsed::Verdict::Command || !(again.command == plain))
                std::abort();
        }
        lo_message_free(message);
    }

    // The raw bytes as an address, with no arguments.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Parsed direct = parseMessage(text, {});
    if (direct.verdict == Parsed::Verdict::Release) std::abort(); // a release needs an argument
    if (direct.verdict == Parsed::Verdict::Command && addressOf(direct.command) != text &&
        direct.command.index == 0)
        std::abort(); // only a sound's or picture's number may be written differently ("007")

    std::vector<std::string> invalid;
    const SenderFilter filter = SenderFilter::parse(text, &invalid);
    (void)filter.allows(text);
    (void)filter.allows("192.168.1.1");
    for (const Target& t : parseTargets(text, &invalid))
        if (t.host.empty() || t.port < 1 || t.port > 65535) std::abort();
    return 0;
}
