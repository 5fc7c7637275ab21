// Reading velmarin:// links and the sign-in guard, on plain strings.

#include <gtest/gtest.h>

#include "shell/links.h"
#include "shell/sign_in.h"

namespace velmarin::shell {
namespace {

TEST(SplitUrl, PartsByTheGenericSyntax) {
  struct Case {
    std::string url;
    std::string host;
    std::string path;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"velmarin://share/abc", "share", "/abc", std::nullopt},
      {"velmarin://share//abc", "share", "//abc", std::nullopt},
      {"velmarin://share/a%2Fb/c", "share", "/a%2Fb/c", std::nullopt},
      {"velmarin://AUTH/callback?token=x", "AUTH", "/callback", "token=x"},
      {"velmarin://auth/callback/?token=x#frag", "auth", "/callback/", "token=x"},
      {"velmarin://user@auth:99/callback?", "auth", "/callback", ""},
      {"velmarin:share/abc", "", "share/abc", std::nullopt},
      {"VELMARIN://share", "share", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parts = split_url(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->scheme, "velmarin") << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
    EXPECT_EQ(parts->query, c.query) << c.url;
  }
}

TEST(SplitUrl, RefusesTextWithoutAScheme) {
  for (const std::string text : {"", "share/abc", "://x", "1abc://x", "ve lmarin://x", "/path"}) {
    EXPECT_FALSE(split_url(text)) << text;
  }
}

TEST(FormDecode, BlanksEscapesAndTheLastDuplicate) {
  const auto pairs = form_decode("name=Ada+Lovelace&email=a%40b.c&token=1&token=2&bad=%zz%4&empty=&flag&%41=x");
  EXPECT_EQ(pairs.at("name"), "Ada Lovelace");
  EXPECT_EQ(pairs.at("email"), "a@b.c");
  EXPECT_EQ(pairs.at("token"), "2");
  EXPECT_EQ(pairs.at("bad"), "%zz%4");
  EXPECT_EQ(pairs.at("empty"), "");
  EXPECT_EQ(pairs.at("flag"), "");
  EXPECT_EQ(pairs.at("A"), "x");
}

TEST(ShareToken, LeadingSlashesGoTheRestStays) {
  EXPECT_EQ(share_token("/abc"), "abc");
  EXPECT_EQ(share_token("//abc"), "abc");
  EXPECT_EQ(share_token("/abc/def"), "abc/def");
  EXPECT_EQ(share_token("/a%20b"), "a%20b");
  EXPECT_EQ(share_token("/"), "");
}

TEST(ShareToken, DotSegmentsAlsoEncoded) {
  for (const std::string token :
       {"..", ".", "../admin", "a/../b", "a/..", "%2e%2e", "%2E%2E/x", ".%2e", "a%2f..", "..\\x"}) {
    EXPECT_TRUE(is_dot_segment_token(token)) << token;
  }
  for (const std::string token : {"abc", "a.b", "...", "a..b", "..a", "abc/def", "%2e%2ex"}) {
    EXPECT_FALSE(is_dot_segment_token(token)) << token;
  }
}

TEST(SignInGuard, ActsOnlyOnAPendingSignInAndUsesItUp) {
  using namespace std::chrono_literals;
  using Verdict = SignInGuard::Verdict;
  const SteadyTime start{};
  SignInGuard guard;
  EXPECT_EQ(guard.judge(std::nullopt, start), Verdict::not_started);
  EXPECT_EQ(guard.judge(std::string("00"), start), Verdict::not_started);

  const std::string state = guard.begin(start);
  EXPECT_EQ(state.size(), 32u);
  EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(guard.begin(start), state) << "each sign-in has its own state";

  const std::string current = guard.begin(start);
  EXPECT_EQ(guard.judge(std::string("0123"), start + 1s), Verdict::wrong_state);
  EXPECT_EQ(guard.judge(current + "0", start + 1s), Verdict::wrong_state) << "longer state";
  EXPECT_EQ(guard.judge(state, start + 1s), Verdict::wrong_state) << "a replaced sign-in's state";
  EXPECT_EQ(guard.judge(current, start + 1s), Verdict::accepted) << "a wrong state left it pending";
  EXPECT_EQ(guard.judge(current, start + 2s), Verdict::not_started) << "reused state";

  const std::string late = guard.begin(start);
  EXPECT_EQ(guard.judge(late, start + 10min), Verdict::not_started) << "expired";
}

TEST(SignInGuard, ACallbackWithoutAStateWaitsForTheUsersAnswer) {
  using namespace std::chrono_literals;
  using Verdict = SignInGuard::Verdict;
  const SteadyTime start{};
  SignInGuard guard;
  const std::string state = guard.begin(start);
  EXPECT_EQ(guard.judge(std::nullopt, start), Verdict::ask_user);
  EXPECT_EQ(guard.judge(std::nullopt, start), Verdict::already_asking);
  EXPECT_FALSE(guard.answer(false, start + 1s)) << "cancelled";
  EXPECT_EQ(guard.judge(std::nullopt, start + 1s), Verdict::ask_user) << "the sign-in is still pending";
  EXPECT_TRUE(guard.answer(true, start + 2s));
  EXPECT_EQ(guard.judge(state, start + 2s), Verdict::not_started) << "the confirmed callback used it up";

  guard.begin(start);
  EXPECT_EQ(guard.judge(std::nullopt, start), Verdict::ask_user);
  EXPECT_FALSE(guard.answer(true, start + 10min)) << "confirmed after the sign-in expired";

  guard.begin(start);
  EXPECT_EQ(guard.judge(std::nullopt, start), Verdict::ask_user);
  const std::string fresh = guard.begin(start);
  EXPECT_FALSE(guard.answer(true, start + 1s)) << "the sign-in asked about was replaced";
  EXPECT_EQ(guard.judge(fresh, start + 1s), Verdict::accepted);
}

TEST(SignInGuard, ConstantTimeComparison) {
  EXPECT_TRUE(equal_in_constant_time("", ""));
  EXPECT_TRUE(equal_in_constant_time("abc", "abc"));
  EXPECT_FALSE(equal_in_constant_time("abc", "abd"));
  EXPECT_FALSE(equal_in_constant_time("abc", "ab"));
}

}  // namespace
}  // namespace velmarin::shell
