#include "core/web_assets.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_directory.h"

namespace velmarin {
namespace {

std::string header(const AssetAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

const AssetTable kBuild = static_assets({
    {"/index.html", "<!doctype html>"},
    {"/logo.svg", "<svg/>"},
    {"/assets/index-1a2b.js", "export {}"},
    {"/assets/index-3c4d.css", "body{}"},
    {"/black_logo.png", "\x89PNG"},
    {"/assets/a b.js", "spaced"},
});

TEST(WebAssets, RequestsFindTheirFileWithItsType) {
  const struct {
    const char* target;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/?data=%7B%22insight%22%3A%22grew%2020%25%22%7D", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/#top", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html?token=abc", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/logo.svg", 200, "image/svg+xml", "<svg/>"},
      {"/assets/index-1a2b.js", 200, "text/javascript; charset=utf-8", "export {}"},
      {"/assets/index-3c4d.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/black_logo.png", 200, "image/png", "\x89PNG"},
      {"/assets/a%20b.js", 200, "text/javascript; charset=utf-8", "spaced"},
      {"/assets/missing-0000.js", 404, "text/plain; charset=utf-8", "Not found"},
      {"/ask", 404, "text/plain; charset=utf-8", "Not found"},
      {"/assets/../index.html", 400, "text/plain; charset=utf-8", "Bad path"},
      {"/assets/%2e%2e/index.html", 400, "text/plain; charset=utf-8", "Bad path"},
      {"/assets//index-1a2b.js", 400, "text/plain; charset=utf-8", "Bad path"},
      {"/assets\\index-1a2b.js", 400, "text/plain; charset=utf-8", "Bad path"},
      {"/index.html%00.js", 400, "text/plain; charset=utf-8", "Bad path"},
      {"/%zz", 400, "text/plain; charset=utf-8", "Bad path"},
      {"index.html", 400, "text/plain; charset=utf-8", "Bad path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const AssetAnswer answer = serve_web_asset(c.target, kBuild);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.content_type, c.type);
    EXPECT_EQ(answer.body, c.body);
  }
}

TEST(WebAssets, EveryAnswerCarriesTheContentPolicy) {
  for (const char* target : {"/", "/logo.svg", "/nothing.js", "/../x"}) {
    const AssetAnswer answer = serve_web_asset(target, kBuild);
    EXPECT_EQ(header(answer, "Content-Security-Policy"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'");
    EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff");
  }
}

TEST(WebAssets, DirectoryTableReadsFilesUnderItsRootOnly) {
  testing::TemporaryDirectory directory;
  const auto root = directory.path() / "dist";
  std::filesystem::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "<html>";
  std::ofstream(root / "assets" / "app.js") << "run()";
  std::ofstream(directory.path() / "secret.txt") << "private";

  const AssetTable table = directory_assets(root);
  EXPECT_EQ(table("/index.html"), "<html>");
  EXPECT_EQ(table("/assets/app.js"), "run()");
  EXPECT_EQ(table("/assets"), std::nullopt);
  EXPECT_EQ(table("/missing.js"), std::nullopt);
  EXPECT_EQ(table("/../secret.txt"), std::nullopt);
  EXPECT_EQ(serve_web_asset("/", table).body, "<html>");
  EXPECT_EQ(serve_web_asset("/%2e%2e/secret.txt", table).status, 400);
}

}  // namespace
}  // namespace velmarin
