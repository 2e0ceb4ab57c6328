#pragma once
// What the update tests share: the local web site with short time-outs and its CA trusted,
// and environment variables set for one test.
#include "support/LocalWebSite.h"
#include "update/WebAccess.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Sets an environment variable for its lifetime and puts the previous value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnv()
    {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> previous_;
};

// Requests go to the local site with its CA trusted and time-outs of a few seconds.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!site.running())
            GTEST_SKIP() << "local web site not available: " << site.problem();
        saved_ = webSettings();
        webSettings().caFile = site.caFile();
        webSettings().connectTimeoutMs = 2000;
        webSettings().totalTimeoutMs = 3000;
    }
    void TearDown() override { webSettings() = saved_; }

    LocalWebSite& site = LocalWebSite::instance();

private:
    WebSettings saved_;
};
