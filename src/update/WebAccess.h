#pragma once
// The update check's access to the maker's web site, on libcurl.
//
// Every request has a connect and a total time-out, and every encrypted one verifies the
// server's certificate chain and host name against the system's CA store. Downloads and
// the encrypted address test go over https only and follow redirects only to https, a few
// at most: whatever they bring is run on the workstation.
#include <string>

// The maker's web site, without scheme and without a final "/" ("www.tavlin.com.br").
// The build sets it (CMake cache MONITOR_UPDATE_SITE); the environment variable of the same
// name replaces it, for tests and for installations that reach the site through a mirror.
std::string updateSiteAddress();

// The limits of the requests. Tests shorten the time-outs and trust their own CA.
struct WebSettings {
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 120000;  // the updater is a few megabytes
    long maxRedirects = 3;
    std::string caFile;  // empty: the system's CA store
};
WebSettings& webSettings();

// GET Url (https only) into the file Arquivo, created (or emptied) before any network
// access; a file that cannot be created raises EInOutError. true only for a complete body
// of a 2xx answer; on any failure the file is removed and the result is false.
bool Fc_BaixarArquivo(const std::string& Url, const std::string& Arquivo);

// true when the address answers: an https address when a GET of it completes with a 2xx
// answer; any other through Fc_VerificaStatusUrl.
bool Fc_TestarUrl(const std::string& Url);

// true when the address answers "200" or "302" (redirects are not followed). An address
// without "http://" or "https://" is tried as "http://" + the address.
bool Fc_VerificaStatusUrl(const std::string& Url);

// The site's https address when it answers, otherwise its http address (not tried).
std::string Fc_RetornaEnderecoSite();
std::string updateSiteHttpsAddress();
std::string updateSiteHttpAddress();
