/*
 * Takes connections on a loopback port, opens one to the real server for each, and copies bytes
 * both ways on one background thread. The constructor binds the port, points the rewritten
 * settings at it and starts the thread; a test then gives settings() to the desk and calls
 * freeze() and thaw() when it likes. The test's thread and the relay's thread talk through two
 * atomic flags, looked at on each turn of the poll loop. The socket list belongs to the relay's
 * thread until the destructor has joined it.
 */
#pragma once

// A TCP relay between a desk and the test server that can be frozen and thawed: while frozen it
// reads nothing from either side (new connections are taken but carry nothing), as a server
// process that stopped (or a network that swallows packets) looks to the desk. Header-only.

#include "data/ConnectionSettings.h"

#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class FreezingRelay {
public:
    // A relay to the server that `server` names (host[/port]:path).
    explicit FreezingRelay(const ConnectionSettings &server)
    {
        // Splits at the first colon: "db1/3051:/data/a.fdb" gives host "db1" and port 3051, and
        // mid(colon) below keeps ":/data/a.fdb" with its colon.
        const int colon = server.database.indexOf(QLatin1Char(':'));
        m_host = server.database.left(colon);
        m_port = 3050;
        if (m_host.contains(QLatin1Char('/'))) {
            m_port = m_host.section(QLatin1Char('/'), 1).toInt();
            m_host = m_host.section(QLatin1Char('/'), 0, 0);
        }
        m_relayed = server;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one and parallel
        // tests do not collide; getsockname then reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_relayed.database =
            QStringLiteral("127.0.0.1/%1%2").arg(ntohs(address.sin_port)).arg(server.database.mid(colon));
        // The port now stands inside the database string, so the separate field is cleared.
        m_relayed.port = 0;
        // Started last, because run() reads the listener, the host and the port.
        m_thread = std::thread([this] { run(); });
    }
    ~FreezingRelay()
    {
        // The thread must have ended before the sockets are closed, since it uses them and changes
        // their list.
        m_quit = true;
        m_thread.join();
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_listener);
    }
    // A copy would close the same descriptors a second time, and the thread holds the address of
    // this object.
    FreezingRelay(const FreezingRelay &) = delete;
    FreezingRelay &operator=(const FreezingRelay &) = delete;

    // The same database reached through the relay.
    const ConnectionSettings &settings() const { return m_relayed; }
    void freeze() { m_frozen = true; }
    void thaw() { m_frozen = false; }

private:
    int connectToServer() const
    {
        addrinfo hints{}, *found = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        if (::getaddrinfo(m_host.toUtf8().constData(), QByteArray::number(m_port).constData(), &hints, &found) != 0)
            return -1;
        int fd = -1;
        // Stops at the first address that connects; a failed one puts fd back to -1 so that the
        // next is tried, and -1 after the last means no server.
        for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        return fd;
    }
    void run()
    {
        while (!m_quit) {
            // Rebuilt on each turn: slot 0 is the listener and slot i + 1 is m_fds[i]. While
            // frozen only the listener is in it, so unread bytes wait in the system's buffers
            // until the thaw.
            std::vector<pollfd> polls{{m_listener, POLLIN, 0}};
            if (!m_frozen)
                for (int fd : m_fds)
                    polls.push_back({fd, POLLIN, 0});
            // The 50 ms limit bounds how long an idle loop takes to notice a changed flag.
            if (::poll(polls.data(), polls.size(), 50) <= 0)
                continue;
            if (polls[0].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int server = connectToServer();
                if (client >= 0 && server >= 0) {
                    m_fds.push_back(client);
                    m_fds.push_back(server);
                } else {
                    for (int fd : {client, server})
                        if (fd >= 0)
                            ::close(fd);
                }
                // The list of sockets may have grown, so the polls are rebuilt; data already
                // waiting is reported again next turn.
                continue;
            }
            for (size_t i = polls.size() - 1; i >= 1; --i) {
                if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const size_t index = i - 1;
                const int from = m_fds[index];
                // Index 4 gives 5 and 5 gives 4. This holds because pairs are added and erased
                // whole, so a client stays at an even index.
                const int to = m_fds[index ^ 1];   // client and server sit side by side
                char buffer[65536];
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n > 0) {
                    (void)!::write(to, buffer, size_t(n));
                } else {
                    // One side has gone: so does the other.
                    const size_t pair = index & ~size_t(1);
                    ::close(m_fds[pair]);
                    ::close(m_fds[pair + 1]);
                    m_fds.erase(m_fds.begin() + long(pair), m_fds.begin() + long(pair) + 2);
                    break;   // the poll list no longer matches
                }
            }
        }
    }

    QString m_host;
    int m_port = 3050;
    ConnectionSettings m_relayed;
    int m_listener = -1;
    std::vector<int> m_fds;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_frozen{false};
    std::thread m_thread;
};
