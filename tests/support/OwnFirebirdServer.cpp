/*
 * Drives scripts/firebird-server.sh for one port and one root folder. start, stop, kill and
 * restart each build a bash command line with --port and --root and report only whether it exited
 * with 0. The root is a random name under the system temp folder, chosen in the constructor. The
 * destructor kills the server and deletes that folder. The gfix calls act on a database through
 * its connection string, without the script.
 */
#include "support/OwnFirebirdServer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

const std::string kScript = std::string(MONITOR_TESTS_DIR) + "/../scripts/firebird-server.sh";

// Wraps text in single quotes and turns each embedded quote into '\''. For example, it's becomes
// 'it'\''s', so paths with spaces or quotes reach bash as one word.
std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// All output is discarded, and the result is true only when the shell returns 0.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

OwnFirebirdServer::OwnFirebirdServer(int port) : port_(port)
{
    std::mt19937_64 random{std::random_device{}()};
    // For example, port 3062 gives something like <temp>/monitor-fb3062-123456789. The random part
    // keeps two objects on the same port apart. The folder itself is not created here.
    root_ = (fs::temp_directory_path() /
             ("monitor-fb" + std::to_string(port) + "-" + std::to_string(random() % 1000000000ULL)))
                .string();
}

OwnFirebirdServer::~OwnFirebirdServer()
{
    // kill, not stop, so teardown is quick whatever state the server is in.
    script("kill");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string OwnFirebirdServer::unavailableReason()
{
    if (geteuid() != 0)
        return "a server of its own runs as the firebird user: the test must run as root";
    for (const char* binary : {"/usr/sbin/fbguard", "/usr/sbin/firebird", "/usr/bin/gfix"})
        if (!fs::exists(binary))
            return std::string(binary) + " missing (scripts/install-deps.sh)";
    return {};
}

std::string OwnFirebirdServer::address() const
{
    return "127.0.0.1/" + std::to_string(port_);
}

bool OwnFirebirdServer::script(const std::string& command)
{
    return run("bash " + shellQuoted(kScript) + " " + command + " --port " + std::to_string(port_) +
               " --root " + shellQuoted(root_));
}

bool OwnFirebirdServer::start()
{
    return script("start");
}

bool OwnFirebirdServer::stop()
{
    return script("stop");
}

bool OwnFirebirdServer::kill()
{
    return script("kill");
}

bool OwnFirebirdServer::restart()
{
    // start is not tried when stop fails.
    return stop() && start();
}

bool OwnFirebirdServer::shutDownDatabase(const std::string& connectionString)
{
    return run("gfix -shut full -force 0 -user SYSDBA -password qorvandel " + shellQuoted(connectionString));
}

bool OwnFirebirdServer::bringOnline(const std::string& connectionString)
{
    return run("gfix -online -user SYSDBA -password qorvandel " + shellQuoted(connectionString));
}
