// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "Realtime.h"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ozv::audio {

namespace {

constexpr int kPriority = 10;
// RealtimeKit grants real-time only to processes whose RLIMIT_RTTIME is at most its own limit
// (200 ms of CPU without a blocking call): a thread stuck in a loop is then stopped by the
// kernel instead of freezing the machine.
constexpr rlim_t kRtTimeUsec = 200000;

const char* const kRtkit = "org.freedesktop.RealtimeKit1";
const char* const kRtkitPath = "/org/freedesktop/RealtimeKit1";

int rtkitMaxPriority(DBusConnection* bus)
{
    DBusMessage* m =
        dbus_message_new_method_call(kRtkit, kRtkitPath, "org.freedesktop.DBus.Properties", "Get");
    if (!m) return -1;
    const char* iface = kRtkit;
    const char* prop = "MaxRealtimePriority";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                             DBUS_TYPE_INVALID);
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* r = dbus_connection_send_with_reply_and_block(bus, m, 1000, &err);
    dbus_message_unref(m);
    int result = -1;
    if (r) {
        DBusMessageIter it, v;
        if (dbus_message_iter_init(r, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &v);
            if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) {
                dbus_int32_t value = 0;
                dbus_message_iter_get_basic(&v, &value);
                result = value;
            }
        }
        dbus_message_unref(r);
    }
    dbus_error_free(&err);
    return result;
}

bool viaRtkit(long tid, std::string* how)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRtTimeUsec)) {
        limit.rlim_cur = limit.rlim_max = kRtTimeUsec;
        setrlimit(RLIMIT_RTTIME, &limit);
    }
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
    if (!bus) {
        *how = std::string("no system bus for RealtimeKit: ") + (err.message ? err.message : "?");
        dbus_error_free(&err);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    const int max = rtkitMaxPriority(bus);
    const dbus_uint32_t priority =
        dbus_uint32_t(std::clamp(max < 0 ? kPriority : max, 1, kPriority));
    DBusMessage* m = dbus_message_new_method_call(kRtkit, kRtkitPath, kRtkit, "MakeThreadRealtime");
    bool ok = false;
    if (m) {
        const dbus_uint64_t thread = dbus_uint64_t(tid);
        dbus_message_append_args(m, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority,
                                 DBUS_TYPE_INVALID);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(bus, m, 1000, &err);
        dbus_message_unref(m);
        if (r) {
            ok = dbus_message_get_type(r) != DBUS_MESSAGE_TYPE_ERROR;
            dbus_message_unref(r);
        }
    }
    *how = ok ? "SCHED_RR through RealtimeKit, priority " + std::to_string(priority)
              : std::string("RealtimeKit refused: ") + (err.message ? err.message : "?");
    dbus_error_free(&err);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return ok;
}

} // namespace

bool makeThreadRealtime(long tid, std::string* how)
{
    sched_param param{};
    param.sched_priority = kPriority;
    if (sched_setscheduler(pid_t(tid), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
        *how = "SCHED_FIFO, priority " + std::to_string(kPriority);
        return true;
    }
    if (errno != EPERM) {
        *how = std::string("sched_setscheduler: ") + std::strerror(errno);
        return false;
    }
    return viaRtkit(tid, how);
}

} // namespace ozv::audio
