// The library's own Little CMS context: one for the process, carrying the
// library's error handler, so that Little CMS's process-wide default context
// (and whatever handler the host installed there) is never touched.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lcms/LittleCmsContext.h"
#include "platform/IcmProfile.h"
#include "profile/ProfileEngine.h"

using namespace vyr_internal;

namespace {

std::atomic<int> g_hostMessages{0};

void HostHandler(cmsContext, cmsUInt32Number, const char*) { g_hostMessages.fetch_add(1); }

// A header Little CMS accepts up to its tag count, which is out of range: it
// reports the fault through the error handler and refuses the profile.
std::vector<unsigned char> TooManyTags() {
    std::vector<unsigned char> bytes(132, 0);
    bytes[3] = 132;
    std::memcpy(&bytes[36], "acsp", 4);
    std::memcpy(&bytes[12], "mntr", 4);
    std::memcpy(&bytes[16], "RGB ", 4);
    std::memcpy(&bytes[20], "XYZ ", 4);
    bytes[8] = 2;
    for (int i = 128; i < 132; ++i) bytes[i] = 0xFF;
    return bytes;
}

TEST(LittleCmsContext, OneContextForEveryThread) {
    std::vector<cmsContext> seen(16, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) threads.emplace_back([&seen, i] { seen[i] = VYRLittleCmsContext(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (cmsContext c : seen) EXPECT_EQ(c, seen[0]);
    // Never Little CMS's default context.
    EXPECT_NE(seen[0], cmsGetProfileContextID(nullptr));
}

TEST(LittleCmsContext, EngineFaultsAreSilentAndLeaveTheHostHandlerInPlace) {
    const std::vector<unsigned char> bad = TooManyTags();
    cmsSetLogErrorHandler(HostHandler);
    g_hostMessages = 0;

    // Both engines refuse the bytes by their result, and say nothing through
    // the host's handler.
    EXPECT_EQ(vyr_internal::profile_engine::Open(API_LCMS, bad.data(), uint32_t(bad.size()), false), nullptr);
    PROFILE profile{PROFILE_MEMBUFFER, const_cast<unsigned char*>(bad.data()), DWORD(bad.size())};
    EXPECT_EQ(OpenColorProfileA(&profile, PROFILE_READ, 0, 0), nullptr);
    EXPECT_EQ(g_hostMessages.load(), 0);

    // The host's own calls still reach its handler: the library installed
    // nothing process-wide.
    cmsHPROFILE direct = cmsOpenProfileFromMem(bad.data(), cmsUInt32Number(bad.size()));
    EXPECT_EQ(direct, nullptr);
    EXPECT_GT(g_hostMessages.load(), 0);
    cmsSetLogErrorHandler(nullptr);
}

}  // namespace
