/*
 * Reaches the update web site over libcurl: it builds the site's address from a build define or
 * the environment, downloads a file and tests whether an address answers. Every request starts in
 * newRequest, which sets libcurl up once and applies the time-outs and certificate checks held in
 * the webSettings object. The download and the https test then add useSecureClient's https-only
 * rules, while Fc_VerificaStatusUrl sets its own http or https options and stops at the status
 * line. Fc_RetornaEnderecoSite joins them, choosing the https address when Fc_TestarUrl accepts
 * it. Handles and header lists sit in unique_ptr with libcurl deleters, so each return path frees
 * them.
 */
#include "update/WebAccess.h"

#include "errors/Errors.h"

#include <QByteArray>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#ifndef MONITOR_UPDATE_SITE
#define MONITOR_UPDATE_SITE "www.tavlin.com.br"
#endif

namespace {

// libcurl's global state, set up once for the life of the program.
void initCurl()
{
    // The lambda runs only on the first call, and C++ makes the initialisation of a function-local
    // static thread-safe, so concurrent first calls still set libcurl up once.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// These deleters let unique_ptr release handles and header lists through libcurl's own free
// functions.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

std::string lower(std::string text)
{
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The settings every request shares: time-outs, certificate checks, no signals.
CurlHandle newRequest(const std::string& url)
{
    initCurl();
    // curl_easy_init can fail and give null; the empty handle is returned, and every caller tests
    // it before use.
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return curl;
    const WebSettings& s = webSettings();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Without signals, libcurl can enforce its time-outs in a multithreaded program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, s.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // With 2, the certificate must also match the host name in the URL, not just chain to a
    // trusted CA.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // With an empty caFile, libcurl keeps its default CA store.
    if (!s.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    return curl;
}

// The client of the download and of the encrypted test: https only, redirects only to
// https and only a few, the headers the maker's site has always been sent.
HeaderList useSecureClient(CURL* c)
{
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, webSettings().maxRedirects);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // A 4xx or 5xx answer makes curl_easy_perform fail, so an error page is never written through
    // the write callback as if it were the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    HeaderList headers;
    for (const char* h :
         {"Content-Type: application/json", "Content-Encoding: utf-8", "Accept: text/javascript"})
        headers.reset(curl_slist_append(headers.release(), h));
    // libcurl keeps only a pointer to the list, so the list is returned and must outlive
    // curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    return headers;
}

// A GET that ended well: no transfer error (a short body is one) and a 2xx answer.
bool completedWithSuccess(CURL* c, CURLcode code)
{
    // A body shorter than its announced length ends as an error code here, not as CURLE_OK.
    if (code != CURLE_OK)
        return false;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // For example, 204 passes, while 304 or 404 fails.
    return status >= 200 && status < 300;
}

size_t toFile(char* data, size_t size, size_t count, void* file)
{
    const size_t total = size * count;
    const auto bytes = static_cast<qint64>(total);
    // Any return other than total makes libcurl abort with CURLE_WRITE_ERROR. For example, 16384
    // bytes offered and only 4000 written gives 0, and the download fails.
    return static_cast<QFile*>(file)->write(data, bytes) == bytes ? total : 0;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    // The whole chunk is reported as taken, so the transfer runs to its end.
    return size * count;
}

// Only the answer's status counts: the body is not waited for.
size_t stopAtBody(char*, size_t, size_t, void*)
{
    // Returning 0 on the first body chunk aborts with CURLE_WRITE_ERROR after the status is known;
    // an answer without a body never calls this.
    return 0;
}

}  // namespace

std::string updateSiteAddress()
{
    // Only a non-empty variable wins; a variable set to an empty value falls back to the build
    // define.
    const QByteArray fromEnvironment = qgetenv("MONITOR_UPDATE_SITE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment.toStdString();
    return MONITOR_UPDATE_SITE;
}

std::string updateSiteHttpsAddress()
{
    return "https://" + updateSiteAddress();
}

std::string updateSiteHttpAddress()
{
    return "http://" + updateSiteAddress();
}

WebSettings& webSettings()
{
    // There is one shared instance, and a change to it affects every request started afterwards.
    static WebSettings settings;
    return settings;
}

bool Fc_BaixarArquivo(const std::string& Url, const std::string& Arquivo)
{
    QFile file(QFile::decodeName(Arquivo.c_str()));
    // The file is created or truncated before any network access, so a failure here throws without
    // touching the network.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(
            "Não foi possível criar o arquivo " + Arquivo + ": " + file.errorString().toStdString(), Arquivo);

    bool ok = false;
    // When no handle can be made, ok stays false and the empty file is removed below.
    if (CurlHandle curl = newRequest(Url)) {
        const HeaderList headers = useSecureClient(curl.get());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &file);
        ok = completedWithSuccess(curl.get(), curl_easy_perform(curl.get()));
    }
    // flush is evaluated first, so it runs even when the transfer already failed.
    ok = file.flush() && ok;
    file.close();
    // Half an answer or an error page must not stay under a name that is later trusted.
    if (!ok)
        file.remove();
    return ok;
}

bool Fc_TestarUrl(const std::string& Url)
{
    if (upper(Url).find("HTTPS:") == std::string::npos)
        return Fc_VerificaStatusUrl(Url);
    CurlHandle curl = newRequest(Url);
    if (!curl)
        return false;
    const HeaderList headers = useSecureClient(curl.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
    return completedWithSuccess(curl.get(), curl_easy_perform(curl.get()));
}

bool Fc_VerificaStatusUrl(const std::string& Url)
{
    std::string url = Url;
    const std::string lowered = lower(Url);
    if (lowered.find("http://") == std::string::npos && lowered.find("https://") == std::string::npos)
        url = "http://" + url;
    CurlHandle curl = newRequest(url);
    if (!curl)
        return false;
    CURL* c = curl.get();
    // No redirect is followed here, so a 302 is seen as it stands.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "InetURL:/1.0");
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Always from the server, never from a cache on the way.
    HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, stopAtBody);
    const CURLcode code = curl_easy_perform(c);
    // CURLE_WRITE_ERROR is the expected end caused by stopAtBody.
    if (code != CURLE_OK && code != CURLE_WRITE_ERROR)
        return false;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // For example, 302 gives true, while 301 or 304 gives false.
    return status == 200 || status == 302;
}

std::string Fc_RetornaEnderecoSite()
{
    const std::string secure = updateSiteHttpsAddress();
    // The http address is returned without being tried.
    return Fc_TestarUrl(secure) ? secure : updateSiteHttpAddress();
}
