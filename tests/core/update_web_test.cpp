// The web routines of the update check against a local site over http and https.
#include "core/update_support.h"
#include "errors/Errors.h"
#include "support/Installation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using UpdateWeb = WebTest;

// Each case first writes "old" to the target. A failing download must therefore remove the file,
// not merely leave the earlier content in place.
TEST_F(UpdateWeb, DownloadKeepsOnlyACompleteVerifiedAnswer)
{
    struct Case {
        const char* name;
        std::string url;
        bool result;
    };
    const Case cases[] = {
        {"executable over trusted https", site.https("/mz"), true},
        {"html page is still a complete answer", site.https("/html"), true},
        {"redirect to https is followed", site.https("/redirect-https"), true},
        {"three redirects are followed", site.https("/hops/3"), true},
        {"more redirects are not", site.https("/hops/6"), false},
        {"redirect to plain http is refused", site.https("/redirect-http"), false},
        {"404", site.https("/missing"), false},
        {"plain http is refused", site.http("/mz"), false},
        {"certificate nobody trusts", site.untrusted("/mz"), false},
        {"certificate for another host", site.wrongHost("/mz"), false},
        {"body shorter than announced", site.https("/short"), false},
        {"body that stalls past the time-out", site.https("/stall"), false},
        {"nothing listens", "https://127.0.0.1:1/mz", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // The same target path is reused for every case, which is why it is rewritten at the start
        // of each iteration.
        const std::string target = dir.path().toStdString() + "/download.exe";
        Installation::writeFile(target, "old");
        EXPECT_EQ(Fc_BaixarArquivo(c.url, target), c.result) << c.name;
        if (c.result) {
            EXPECT_FALSE(Installation::readFile(target).empty()) << c.name;
        } else {
            EXPECT_FALSE(Installation::exists(target)) << c.name << ": a failed download leaves no file";
        }
    }
}

TEST_F(UpdateWeb, DownloadSendsTheSiteHeadersAndWritesTheBody)
{
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tavlin.exe";
    // The served body starts with "MZ". The site logs the request headers for this path.
    ASSERT_TRUE(Fc_BaixarArquivo(site.https("/mz-site/headers"), target));
    EXPECT_EQ(Installation::readFile(target).substr(0, 2), "MZ");
    const std::string log = site.requestLog();
    // The log is cut at this request's path so the header checks read this entry and not earlier
    // requests.
    const auto line = log.substr(log.find("/mz-site/headers"));
    EXPECT_NE(line.find("Content-Type: application/json"), std::string::npos) << line;
    EXPECT_NE(line.find("Content-Encoding: utf-8"), std::string::npos) << line;
    EXPECT_NE(line.find("Accept: text/javascript"), std::string::npos) << line;
}

// The target's folder does not exist. Failing to create the file raises EInOutError instead of
// returning false like a network failure.
TEST_F(UpdateWeb, DownloadTargetThatCannotBeCreatedRaises)
{
    QTemporaryDir dir;
    EXPECT_THROW(Fc_BaixarArquivo(site.https("/mz"), dir.path().toStdString() + "/no/such/folder/x.exe"),
                 EInOutError);
}

// An https address needs a complete, verified answer, with no redirect to http. An http address
// only needs a 200 or a 302, and the redirect is not followed.
TEST_F(UpdateWeb, TestarUrlAsksHttpsForAVerifiedAnswerAndOthersForTheirStatus)
{
    struct Case {
        const char* name;
        std::string url;
        bool result;
    };
    const Case cases[] = {
        {"https 200", site.https("/html"), true},
        {"https 404", site.https("/missing"), false},
        {"https untrusted", site.untrusted("/html"), false},
        {"https redirect to http", site.https("/redirect-http"), false},
        {"http 200", site.http("/html"), true},
        {"http 302 counts as answering", site.http("/redirect-https"), true},
        {"http 404", site.http("/missing"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fc_TestarUrl(c.url), c.result) << c.name;
}

TEST_F(UpdateWeb, VerificaStatusUrlTakesOnly200And302)
{
    struct Case {
        const char* name;
        std::string url;
        bool result;
    };
    // Only the status line matters here, so a body that stalls still counts. An untrusted
    // certificate still fails.
    const Case cases[] = {
        {"200", site.http("/html"), true},
        {"302 is not followed", site.http("/redirect-http"), true},
        {"404", site.http("/missing"), false},
        {"without a scheme it is tried as http", "127.0.0.1:" + std::to_string(site.httpPort) + "/html",
         true},
        {"a stalling body does not matter", site.http("/stall"), true},
        {"https with a trusted certificate", site.https("/html"), true},
        {"https with an untrusted certificate", site.untrusted("/html"), false},
        {"nothing listens", "http://127.0.0.1:1/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fc_VerificaStatusUrl(c.url), c.result) << c.name;
}

TEST_F(UpdateWeb, SiteAddressPrefersHttpsAndComesFromTheEnvironment)
{
    {
        // The variable holds host:port without a scheme.
        ScopedEnv env("MONITOR_UPDATE_SITE", site.httpsSite());
        EXPECT_EQ(updateSiteAddress(), site.httpsSite());
        // The https form is chosen when that address answers with a trusted certificate.
        EXPECT_EQ(Fc_RetornaEnderecoSite(), "https://" + site.httpsSite());
    }
    {
        const std::string untrusted = "127.0.0.1:" + std::to_string(site.untrustedPort);
        ScopedEnv env("MONITOR_UPDATE_SITE", untrusted);
        // The untrusted port fails the https attempt, so the address falls back to http.
        EXPECT_EQ(Fc_RetornaEnderecoSite(), "http://" + untrusted);
    }
    // An empty value counts as unset: a built-in default is used, and it too carries no scheme.
    ScopedEnv unset("MONITOR_UPDATE_SITE", "");
    EXPECT_FALSE(updateSiteAddress().empty());
    EXPECT_EQ(updateSiteAddress().find("://"), std::string::npos);
}

}  // namespace
