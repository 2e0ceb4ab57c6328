#pragma once
// A Firebird server of a test's own, on its own port, that the test may kill, stop and start
// again under a client: scripts/firebird-server.sh with --root, in a temp folder that goes
// away with the object. Never the server the other tests share. Starting it needs root (the
// server runs as the firebird user) and the server's binaries.
#include <string>

class OwnFirebirdServer {
public:
    explicit OwnFirebirdServer(int port);
    ~OwnFirebirdServer();
    OwnFirebirdServer(const OwnFirebirdServer&) = delete;
    OwnFirebirdServer& operator=(const OwnFirebirdServer&) = delete;

    // Why no such server can run here; empty when one can.
    static std::string unavailableReason();

    // The server part of a connection string: "127.0.0.1/<port>".
    std::string address() const;

    // Each returns whether the script did it.
    bool start();
    bool stop();     // as an administrator would (SIGTERM to its guard)
    bool kill();     // SIGKILL to the guard and the server, as a crash
    bool restart();  // stop, then start
    // gfix -shut full -force 0 on a database, and -online again: every attachment to it is
    // shut down.
    bool shutDownDatabase(const std::string& connectionString);
    bool bringOnline(const std::string& connectionString);

private:
    bool script(const std::string& command);

    int port_;
    std::string root_;
};
