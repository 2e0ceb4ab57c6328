#pragma once
// A web site on 127.0.0.1 for the update tests (tests/helpers/web_server.py): one plain
// port, one https port with a certificate of a CA made for this run, one https port with a
// self-signed certificate nobody trusts and one with a certificate of the CA for another
// host name. Started once per test program, on first use; needs python3 and openssl.
#include <string>

class LocalWebSite {
public:
    static LocalWebSite& instance();
    ~LocalWebSite();

    bool running() const { return pid_ > 0; }
    const std::string& problem() const { return problem_; }  // why it is not running

    std::string caFile() const;  // the CA the tests trust
    int httpPort = 0, httpsPort = 0, untrustedPort = 0, wrongHostPort = 0;

    std::string http(const std::string& path) const;       // http://127.0.0.1:<port><path>
    std::string https(const std::string& path) const;      // trusted certificate
    std::string untrusted(const std::string& path) const;  // self-signed certificate
    std::string wrongHost(const std::string& path) const;  // certificate for other.example
    std::string httpsSite() const;                         // "127.0.0.1:<https port>"

    // The requests seen so far, one line each: "<port> <path> <headers>".
    std::string requestLog() const;

private:
    LocalWebSite();
    std::string folder_;
    std::string problem_;
    long long pid_ = 0;
    int input_ = -1;  // the server's standard input; closing it ends the server
};
