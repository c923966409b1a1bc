// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#pragma once
// liblo's view of an OSC message's arguments turned into the rules' (RemoteCommands.h): numbers
// of every width, true and false as 1 and 0, strings and symbols as text, the rest as Other.
#include "RemoteCommands.h"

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
        const lo_arg* v = argv[i];
        switch (types[i]) {
        case LO_INT32:
            a = {OscArgument::Kind::Number, double(v->i), {}};
            break;
        case LO_INT64:
            a = {OscArgument::Kind::Number, double(v->h), {}};
            break;
        case LO_FLOAT:
            a = {OscArgument::Kind::Number, double(v->f), {}};
            break;
        case LO_DOUBLE:
            a = {OscArgument::Kind::Number, v->d, {}};
            break;
        case LO_TRUE:
            a = {OscArgument::Kind::Number, 1, {}};
            break;
        case LO_FALSE:
            a = {OscArgument::Kind::Number, 0, {}};
            break;
        case LO_STRING:
        case LO_SYMBOL:
            a = {OscArgument::Kind::Text, 0, std::string(&v->s)};
            break;
        default:
            break; // blobs, MIDI, time tags, nil, infinitum: Other
        }
        out.push_back(std::move(a));
    }
    return out;
}

} // namespace ozv::remote
