// Versions and the feed's answers as plain values.

#include <gtest/gtest.h>

#include "update/feed.h"
#include "update/version.h"

namespace velmarin::update {
namespace {

Version version(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error();
  return parsed ? *parsed : Version{};
}

TEST(VersionTest, ParsesSemanticVersionsAndRefusesEverythingElse) {
  for (const char* good : {"0.1.8", "v0.2.0", "10.20.30", "1.0.0-rc.1", "1.0.0-alpha-1.x", "1.0.0+build.7",
                           "1.0.0-beta+exp.sha.5114f85"}) {
    EXPECT_TRUE(parse_version(good)) << good;
  }
  // Anything that could climb out of the versions folder is no version.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "../1.2.3", "1.2.3/..",
        "1.2.3-a/b", "vv1.2.3", " 1.2.3", "1.2.3 ", "1.-2.3", "99999999999999999999.0.0"}) {
    auto parsed = parse_version(bad);
    EXPECT_FALSE(parsed) << bad;
    if (!parsed) {
      EXPECT_EQ(parsed.error(), "invalid version `" + std::string(bad) + "`");
    }
  }
  EXPECT_EQ(version("v0.2.0").text, "0.2.0");
}

TEST(VersionTest, OrdersByPrecedence) {
  // Each is older than the next.
  const std::vector<std::string> ascending = {
      "0.1.8",        "0.1.9",         "0.2.0-alpha", "0.2.0-alpha.1", "0.2.0-alpha.beta", "0.2.0-beta",
      "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1",  "0.2.0",         "0.10.0",           "1.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(is_newer(version(ascending[i + 1]), version(ascending[i])))
        << ascending[i + 1] << " > " << ascending[i];
    EXPECT_FALSE(is_newer(version(ascending[i]), version(ascending[i + 1])))
        << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_FALSE(is_newer(version("0.2.0+build.2"), version("0.2.0"))) << "build metadata does not count";
  EXPECT_FALSE(is_newer(version("0.1.8"), version("0.1.8")));
}

TEST(FeedTest, AddressCarriesPlatformAndRunningVersion) {
  EXPECT_EQ(feed_url("https://api.velm.invalid", "0.1.8"), "https://api.velm.invalid/api/updater/linux/x86_64/0.1.8");
  EXPECT_EQ(feed_url("http://127.0.0.1:9/", "0.1.8"), "http://127.0.0.1:9/api/updater/linux/x86_64/0.1.8");
}

// The feed's answers and what they mean to a running 0.1.8.
TEST(FeedTest, AnswersTable) {
  const std::string platforms =
      R"("platforms":{"linux-x86_64":{"url":"https://dl.invalid/p.tar.gz","signature":"c2ln"}})";
  struct Case {
    std::string name;
    long status;
    std::string body;
    std::string error;    // empty: no error
    std::string version;  // empty: nothing newer
    std::string notes = "";
    std::string url = "https://dl.invalid/p.tar.gz";
  };
  const std::vector<Case> cases = {
      {"no content", 204, "", "", ""},
      {"not found", 404, "missing", "update endpoint did not respond with a successful status code", ""},
      {"server error", 500, "", "update endpoint did not respond with a successful status code", ""},
      {"redirect", 302, "", "update endpoint did not respond with a successful status code", ""},
      {"per platform", 200,
       R"({"version":"0.2.0","notes":"Faster","pub_date":"2026-12-01T00:00:00Z",)" + platforms + "}", "", "0.2.0",
       "Faster"},
      {"top level", 200, R"({"version":"v0.2.0","url":"https://dl.invalid/top.tar.gz","signature":"c2ln"})", "",
       "0.2.0", "", "https://dl.invalid/top.tar.gz"},
      {"name for version", 200, R"({"name":"0.3.0",)" + platforms + "}", "", "0.3.0"},
      {"null notes", 200, R"({"version":"0.2.0","notes":null,)" + platforms + "}", "", "0.2.0"},
      {"same version", 200, R"({"version":"0.1.8",)" + platforms + "}", "", ""},
      {"older version", 200, R"({"version":"0.1.7",)" + platforms + "}", "", ""},
      {"pre-release of the running version", 200, R"({"version":"0.1.8-rc.1",)" + platforms + "}", "", ""},
      {"no url", 200, R"({"version":"0.2.0","signature":"c2ln"})",
       "the `url` field was not set on the updater response", ""},
      {"no signature", 200, R"({"version":"0.2.0","url":"https://dl.invalid/p.tar.gz"})",
       "the `signature` field was not set on the updater response", ""},
      {"no version", 200, R"({"url":"https://dl.invalid/p.tar.gz","signature":"c2ln"})",
       "the `version` field was not set on the updater response", ""},
      {"bad version", 200, R"({"version":"0.2",)" + platforms + "}", "invalid version `0.2`", ""},
      {"other platform only", 200,
       R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://dl.invalid/m","signature":"c2ln"}}})",
       "the platform `linux-x86_64` was not found on the response `platforms` object", ""},
      {"platform without url", 200, R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"c2ln"}}})",
       "the `url` field was not set on the updater response", ""},
      {"url not a text", 200, R"({"version":"0.2.0","url":5,"signature":"c2ln"})",
       "the `url` field of the updater response is not a text", ""},
      {"not an object", 200, R"(["0.2.0"])", "the updater response is not a JSON object", ""},
  };
  const Version running = *parse_version("0.1.8");
  for (const auto& item : cases) {
    auto answer = read_feed_answer(item.status, item.body, running);
    if (!item.error.empty()) {
      ASSERT_FALSE(answer) << item.name;
      EXPECT_EQ(answer.error(), item.error) << item.name;
      continue;
    }
    ASSERT_TRUE(answer) << item.name << ": " << answer.error();
    if (item.version.empty()) {
      EXPECT_FALSE(*answer) << item.name;
      continue;
    }
    ASSERT_TRUE(*answer) << item.name;
    EXPECT_EQ((*answer)->version, item.version) << item.name;
    EXPECT_EQ((*answer)->notes, item.notes) << item.name;
    EXPECT_EQ((*answer)->url, item.url) << item.name;
    EXPECT_EQ((*answer)->signature, "c2ln") << item.name;
  }
  auto unreadable = read_feed_answer(200, "{not json", running);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("the updater response is not valid JSON: ")) << unreadable.error();
}

}  // namespace
}  // namespace velmarin::update
