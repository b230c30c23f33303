// Tests of acting as the signed-in user on Windows, run under Wine: which token the thread acts
// with inside and after the scope, nesting, the token it had before, and other threads. Wine
// neither lowers a token's integrity nor changes its owner (it accepts the first and refuses the
// second), so what the user's token is made of is checked on Windows only.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/os_platform.h"
#include "platform/win32/win32_handles.h"
#include "running_under_wine.h"

namespace {

using platform::win32::UniqueHandle;

// The token the calling thread impersonates, or an empty handle when it acts with the process's.
UniqueHandle thread_token() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
        return {};
    }
    return UniqueHandle(token);
}

bool thread_impersonates() {
    return thread_token().valid();
}

std::vector<unsigned char> information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    EXPECT_TRUE(size != 0 && GetTokenInformation(token, kind, buffer.data(), size, &size))
        << GetLastError();
    return buffer;
}

DWORD integrity_level(HANDLE token) {
    const auto label = information(token, TokenIntegrityLevel);
    const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

// The attributes of the Administrators group in the token; nothing when it is not there.
std::optional<DWORD> administrators_attributes(HANDLE token) {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    EXPECT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    const auto buffer = information(token, TokenGroups);
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        if (EqualSid(groups->Groups[i].Sid, administrators)) {
            return groups->Groups[i].Attributes;
        }
    }
    return std::nullopt;
}

// What tells one token from another, copies included.
LUID token_id(HANDLE token) {
    const auto statistics = information(token, TokenStatistics);
    return reinterpret_cast<const TOKEN_STATISTICS*>(statistics.data())->TokenId;
}

TOKEN_ELEVATION_TYPE process_elevation() {
    HANDLE raw = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    const UniqueHandle process(raw);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(process.get(), TokenElevationType, &type, sizeof type, &size));
    return type;
}

class Win32UserRightsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Wine runs every program as an elevated administrator, with a linked limited token.
        if (process_elevation() != TokenElevationTypeFull) {
            GTEST_SKIP() << "the test program is not elevated: there is nothing to take on";
        }
    }
    std::unique_ptr<platform::Platform> os_ = platform::make_os_platform();
};

TEST_F(Win32UserRightsTest, TheThreadActsWithTheUsersRightsInsideTheScopeOnly) {
    ASSERT_FALSE(thread_impersonates());
    {
        const auto rights = os_->act_as_signed_in_user();
        const UniqueHandle user = thread_token();
        ASSERT_TRUE(user.valid());
        // The user's own token has no Administrators group at all; the filtered copy keeps it
        // only to deny.
        const auto administrators = administrators_attributes(user.get());
        if (administrators) {
            EXPECT_NE(*administrators & SE_GROUP_USE_FOR_DENY_ONLY, 0u) << *administrators;
            EXPECT_EQ(*administrators & SE_GROUP_ENABLED, 0u) << *administrators;
        }
        // Impersonation is the calling thread's alone.
        bool other_thread_impersonates = true;
        std::thread([&] { other_thread_impersonates = thread_impersonates(); }).join();
        EXPECT_FALSE(other_thread_impersonates);
    }
    EXPECT_FALSE(thread_impersonates());
}

// A High object's label then keeps the thread out, and what it creates belongs to the user, not
// to Administrators.
TEST_F(Win32UserRightsTest, TheUsersTokenIsAtMediumIntegrityAndOwnsWhatItCreates) {
    if (running_under_wine()) {
        GTEST_SKIP() << "Wine keeps a token's integrity and owner as they were";
    }
    const auto rights = os_->act_as_signed_in_user();
    const UniqueHandle user = thread_token();
    ASSERT_TRUE(user.valid());
    EXPECT_EQ(integrity_level(user.get()), static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
    const auto owner = information(user.get(), TokenOwner);
    const auto identity = information(user.get(), TokenUser);
    EXPECT_TRUE(EqualSid(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner,
                         reinterpret_cast<const TOKEN_USER*>(identity.data())->User.Sid));
}

TEST_F(Win32UserRightsTest, NestedScopesKeepTheUsersRightsUntilTheOuterOneEnds) {
    auto outer = os_->act_as_signed_in_user();
    ASSERT_TRUE(thread_impersonates());
    {
        const auto inner = os_->act_as_signed_in_user();
        EXPECT_TRUE(thread_impersonates());
    }
    EXPECT_TRUE(thread_impersonates());
    outer.reset();
    EXPECT_FALSE(thread_impersonates());
}

// A thread that already impersonates someone else (here: the process's own rights) acts as the
// user inside the scope and as that someone again after it.
TEST_F(Win32UserRightsTest, TheTokenTheThreadHadBeforeIsPutBack) {
    ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation)) << GetLastError();
    struct RevertAtEnd {
        ~RevertAtEnd() { RevertToSelf(); }
    } revert_at_end;
    const LUID before = token_id(thread_token().get());
    {
        const auto rights = os_->act_as_signed_in_user();
        const LUID inside = token_id(thread_token().get());
        EXPECT_FALSE(inside.LowPart == before.LowPart && inside.HighPart == before.HighPart);
    }
    const UniqueHandle after = thread_token();
    ASSERT_TRUE(after.valid());
    const LUID restored = token_id(after.get());
    EXPECT_TRUE(restored.LowPart == before.LowPart && restored.HighPart == before.HighPart);
}

}  // namespace
