#include "support/LocalWebSite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Output and errors are merged, so on failure problem holds the command line followed by whatever
// openssl printed. A run that does not finish within 60 seconds, or does not start at all, also
// counts as a failure.
bool run(const QString& folder, const QStringList& args, std::string& problem)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        problem = "openssl " + args.join(' ').toStdString() + ": " + p.readAll().toStdString();
        return false;
    }
    return true;
}

// A file that cannot be opened is not reported here.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

// A key and a certificate signed by the CA of ca.pem/ca.key, for the names of san.
bool signedCertificate(const QString& folder, const QString& name, const QByteArray& san,
                       std::string& problem)
{
    writeText(folder + "/" + name + ".ext",
              "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n");
    // The && chain signs only when the key and request were made. The .ext file written above is
    // what gives the certificate its subjectAltName and serverAuth usage. -CAcreateserial makes
    // ca.srl on the first signing.
    return run(folder,
               {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
               problem) &&
           run(folder,
               {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"},
               problem);
}

}  // namespace

LocalWebSite& LocalWebSite::instance()
{
    static LocalWebSite site;
    return site;
}

LocalWebSite::LocalWebSite()
{
    // The folder is static and finishes construction before the site does, so it is destroyed
    // after the site. The files are therefore removed only once the destructor has stopped the
    // server.
    static QTemporaryDir dir;
    folder_ = dir.path().toStdString();
    const QString folder = dir.path();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without either tool the site stays down with this reason, and running() returns false.
    if (python.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        problem_ = "python3 or openssl missing";
        return;
    }
    if (!run(folder,
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Monitor Test CA", "-addext",
              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
             problem_) ||
        !signedCertificate(folder, "site", "IP:127.0.0.1", problem_) ||
        !signedCertificate(folder, "wronghost", "DNS:other.example", problem_) ||
        !run(folder,
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", "untrusted.key", "-out", "untrusted.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
              "-addext", "subjectAltName=IP:127.0.0.1"},
             problem_))
        return;

    // A child of our own with pipes for its input (kept open: closing it ends the server)
    // and its output (the line with the ports).
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        problem_ = "pipe failed";
        return;
    }
    const std::string script = std::string(MONITOR_TESTS_DIR) + "/helpers/web_server.py";
    const std::string py = python.toStdString();
    // The helper receives the log path, then the key pairs in the order site, untrusted,
    // wronghost.
    std::vector<std::string> args = {py, script, folder_ + "/requests.log"};
    for (const char* f :
         {"site.pem", "site.key", "untrusted.pem", "untrusted.key", "wronghost.pem", "wronghost.key"})
        args.push_back(folder_ + "/" + f);
    const pid_t pid = fork();
    // In the child, standard input becomes the read end of in and standard output the write end of
    // out. The parent's ends are closed, so the child does not hold its own input open.
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv does not search PATH, which is why the full path found by findExecutable is used.
        // Exit code 127 marks a failed exec.
        execv(py.c_str(), argv.data());
        _exit(127);
    }
    // Closing the parent's copy of out[1] lets fgets see end of file if the child exits without
    // printing.
    close(in[0]);
    close(out[1]);
    pid_ = pid;
    input_ = in[1];
    FILE* output = fdopen(out[0], "r");
    char line[256] = {};
    // The first line must be "ports" followed by the http, https, untrusted and wrong-host ports.
    // For example, "ports 40001 40002 40003 40004" sets httpPort to 40001 and wrongHostPort to
    // 40004. On any other line the child is terminated and reaped, and pid_ goes back to 0.
    if (!output || !fgets(line, sizeof line, output) ||
        std::sscanf(line, "ports %d %d %d %d", &httpPort, &httpsPort, &untrustedPort, &wrongHostPort) != 4) {
        problem_ = std::string("the web server did not start: ") + line;
        kill(static_cast<pid_t>(pid_), SIGTERM);
        waitpid(static_cast<pid_t>(pid_), nullptr, 0);
        pid_ = 0;
    }
    if (output)
        fclose(output);
}

LocalWebSite::~LocalWebSite()
{
    // Only a running server is stopped. SIGTERM comes after closing its input, and waitpid reaps
    // the child so none is left behind.
    if (pid_ > 0) {
        close(input_);
        kill(static_cast<pid_t>(pid_), SIGTERM);
        waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    }
}

std::string LocalWebSite::caFile() const
{
    return folder_ + "/ca.pem";
}

std::string LocalWebSite::http(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(httpPort) + path;
}

std::string LocalWebSite::https(const std::string& path) const
{
    return "https://" + httpsSite() + path;
}

std::string LocalWebSite::untrusted(const std::string& path) const
{
    // The host matches this certificate, but nothing trusts its issuer.
    return "https://127.0.0.1:" + std::to_string(untrustedPort) + path;
}

std::string LocalWebSite::wrongHost(const std::string& path) const
{
    // The certificate chains to the CA, but its name is other.example rather than 127.0.0.1.
    return "https://127.0.0.1:" + std::to_string(wrongHostPort) + path;
}

std::string LocalWebSite::httpsSite() const
{
    return "127.0.0.1:" + std::to_string(httpsPort);
}

std::string LocalWebSite::requestLog() const
{
    QFile f(QString::fromStdString(folder_ + "/requests.log"));
    // Returns empty while the log file does not exist yet, for example before any request.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}
