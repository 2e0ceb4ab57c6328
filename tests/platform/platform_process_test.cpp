// The process list and the single-instance guard, within this process.
#include "PlatformTesting.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PlatformSingleInstance, SecondGuardWaitsForTheFirstToGo)
{
    const std::string key = platform_testing::uniqueName("platform-test-");
    auto first = std::make_unique<platform::SingleInstanceGuard>(key);
    platform::SingleInstanceGuard second(key);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire());  // asking again keeps it
    EXPECT_FALSE(second.acquire());
    // Destroying the first guard releases the key. After that, the second guard, which was refused
    // before, can take it.
    first.reset();
    EXPECT_TRUE(second.acquire());
    EXPECT_TRUE(platform::SingleInstanceGuard(platform_testing::uniqueName("platform-test-"))
                    .acquire());  // other keys are free
}

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PlatformProcessList, FindsThisProgram)
{
    // The list must name this test program both by its file name and by its full path, so a lookup
    // in either form finds it.
    const auto names = platform::makeSystemProcessList()->executables();
    const std::string self = platform::executablePath();
    // The path from executablePath must be an existing file before the list is checked against it.
    EXPECT_TRUE(platform::fileExists(self)) << self;
    EXPECT_TRUE(listed(names, platform::fileNameOf(self))) << self;
    EXPECT_TRUE(listed(names, self)) << self;
}

}  // namespace
