// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "OscReceiver.h"

#include "OscArguments.h"

#include <cerrno>
#include <cstring>
#include <lo/lo.h>
#include <netinet/in.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace ozv::remote {

namespace {

// liblo reports errors through one handler for the whole process, without a context: the
// messages that cannot be decoded are counted here, and the reason a port cannot be opened is
// kept for the thread that opens it.
std::atomic<quint64> g_malformed{0};
thread_local std::string t_openError;
thread_local bool t_opening = false;

void onError(int number, const char* message, const char* where)
{
    if (t_opening) {
        t_openError =
            std::string(message ? message : "") + (where ? std::string(" (") + where + ")" : "");
        (void)number;
        return;
    }
    g_malformed.fetch_add(1, std::memory_order_relaxed);
}

/// Why UDP `port` cannot be bound, in the operator's words where we have them (liblo says
/// "cannot find free port" for a port in use).
QString whyNotBound(int port, const std::string& libloSays)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return QString::fromStdString(libloSays);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    const int result = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int error = errno;
    ::close(fd);
    if (result == 0) return QString::fromStdString(libloSays);
    if (error == EADDRINUSE) return QStringLiteral("port už používá jiný program");
    if (error == EACCES) return QStringLiteral("port je vyhrazen správci systému");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

struct OscReceiver::Server
{
    lo_server_thread thread = nullptr;
    ~Server()
    {
        if (thread) lo_server_thread_free(thread); // stops and joins it
    }
};

struct OscDispatch
{
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc,
                         lo_message msg, void* data)
    {
        auto* self = static_cast<OscReceiver*>(data);
        const lo_address from = lo_message_get_source(msg);
        const char* host = from ? lo_address_get_hostname(from) : nullptr;
        const char* port = from ? lo_address_get_port(from) : nullptr;
        if (!self->m_filter.allows(host ? host : "")) {
            self->m_refused.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        const auto arguments = oscArgumentsOf(types, argv, argc);
        const Parsed parsed = parseMessage(path ? path : "", arguments);
        if (parsed.verdict == Parsed::Verdict::Invalid) {
            self->m_invalid.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        if (parsed.verdict == Parsed::Verdict::Release) {
            self->m_released.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        OscReceiver::Received r{parsed.command, host, port ? std::atoi(port) : 0};
        self->take(std::move(r));
        return 0;
    }
    static int onStart(lo_server_thread, void*)
    {
        pthread_setname_np(pthread_self(), "ozv-osc");
        return 0;
    }
};

OscReceiver::OscReceiver(QObject* parent) : QObject(parent) {}

OscReceiver::~OscReceiver()
{
    close();
}

bool OscReceiver::listen(int port, const SenderFilter& filter, QString* error)
{
    close();
    m_filter = filter;
    t_opening = true;
    t_openError.clear();
    auto server = std::make_unique<Server>();
    server->thread = lo_server_thread_new_with_proto(std::to_string(port).c_str(), LO_UDP, onError);
    t_opening = false;
    if (!server->thread) {
        if (error) *error = whyNotBound(port, t_openError);
        return false;
    }
    // A packet as large as UDP carries is read whole (and judged); liblo's default is 32 KiB.
    lo_server_max_msg_size(lo_server_thread_get_server(server->thread), 65535);
    lo_server_thread_set_callbacks(server->thread, &OscDispatch::onStart, nullptr, nullptr);
    lo_server_thread_add_method(server->thread, nullptr, nullptr, &OscDispatch::onMessage, this);
    m_malformedAtStart = g_malformed.load();
    if (lo_server_thread_start(server->thread) != 0) {
        if (error) *error = QStringLiteral("vlákno portu nelze spustit");
        return false;
    }
    m_server = std::move(server);
    m_port = port;
    return true;
}

void OscReceiver::close()
{
    m_server.reset(); // the thread is joined: no message arrives after this
    if (m_port) m_invalid.fetch_add(g_malformed.load() - m_malformedAtStart); // kept when closed
    m_port = 0;
    std::lock_guard lock(m_lock);
    m_queue.clear();
}

quint64 OscReceiver::invalid() const
{
    return m_invalid.load() + (m_port ? g_malformed.load() - m_malformedAtStart : 0);
}

void OscReceiver::take(Received r)
{
    bool first = false;
    {
        std::lock_guard lock(m_lock);
        if (m_queue.size() >= kQueueBound) {
            m_overflowed.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_queue.push_back(std::move(r));
        first = m_queue.size() == 1;
    }
    // One wake-up of the GUI thread for the commands that wait together.
    if (first) m_mail.sender().post([this] { deliver(); });
}

void OscReceiver::deliver()
{
    std::vector<Received> batch;
    {
        std::lock_guard lock(m_lock);
        batch.swap(m_queue);
    }
    for (const Received& r : batch) {
        m_handled.fetch_add(1, std::memory_order_relaxed);
        emit received(r);
    }
}

} // namespace ozv::remote
