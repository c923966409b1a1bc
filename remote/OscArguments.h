// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// liblo's view of an OSC message's arguments turned into the rules' (RemoteCommands.h): numbers
// of every width, true and false as 1 and 0, strings and symbols as text, the rest as Other.
#include "RemoteCommands.h"

#include <cstdint>
#include <cstring>
#include <lo/lo.h>
#include <vector>

namespace ozv::remote {

inline std::vector<OscArgument> oscArgumentsOf(const char* types, lo_arg** argv, int argc)
{
    std::vector<OscArgument> out;
    if (!types) return out;
    out.reserve(std::size_t(argc > 0 ? argc : 0));
    for (int i = 0; i < argc && types[i]; ++i) {
        OscArgument a;
        // liblo's arguments lie in the packet at 4-byte steps, so a 64-bit one may be
        // misaligned for lo_arg: each is copied out of the bytes instead of read through it.
        const char* raw = reinterpret_cast<const char*>(argv[i]);
        auto number = [&]<class T>(T) {
            T v;
            std::memcpy(&v, raw, sizeof v);
            return OscArgument{OscArgument::Kind::Number, double(v), {}};
        };
        switch (types[i]) {
        case LO_INT32:
            a = number(std::int32_t{});
            break;
        case LO_INT64:
            a = number(std::int64_t{});
            break;
        case LO_FLOAT:
            a = number(float{});
            break;
        case LO_DOUBLE:
            a = number(double{});
            break;
        case LO_TRUE:
            a = {OscArgument::Kind::Number, 1, {}};
            break;
        case LO_FALSE:
            a = {OscArgument::Kind::Number, 0, {}};
            break;
        case LO_STRING:
        case LO_SYMBOL:
            a = {OscArgument::Kind::Text, 0, std::string(raw)};
            break;
        default:
            break; // blobs, MIDI, time tags, nil, infinitum: Other
        }
        out.push_back(std::move(a));
    }
    return out;
}

} // namespace ozv::remote
