#include "update/feed.h"

#include "core/http.h"
#include "core/json.h"

namespace velmarin::update {
namespace {

constexpr long kNoContent = 204;

// A text member of `object`: none when absent or null.
Result<std::optional<std::string>> text_member(const Json& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail("the `" + key + "` field of the updater response is not a text");
  return std::optional<std::string>(found->get<std::string>());
}

Result<std::string> required_text(const Json& object, const std::string& key) {
  auto value = text_member(object, key);
  if (!value) return value.take_error();
  if (!*value) return fail("the `" + key + "` field was not set on the updater response");
  return std::move(**value);
}

// The object that carries this platform's `url` and `signature`.
Result<Json> platform_entry(const Json& release) {
  const auto platforms = release.find("platforms");
  if (platforms == release.end()) return release;
  if (!platforms->is_object()) return fail("the `platforms` field of the updater response is not an object");
  const auto entry = platforms->find(std::string(kPlatformKey));
  if (entry == platforms->end()) {
    return fail("the platform `" + std::string(kPlatformKey) + "` was not found on the response `platforms` object");
  }
  if (!entry->is_object())
    return fail("the platform `" + std::string(kPlatformKey) + "` of the updater response is not an object");
  return *entry;
}

}  // namespace

std::string feed_url(std::string_view base, std::string_view running_version) {
  return http::join_url(base, "/api/updater/" + std::string(kFeedTarget) + "/" + std::string(kFeedArch) + "/" +
                                  std::string(running_version));
}

Result<std::optional<Release>> read_feed_answer(long status, std::string_view body, const Version& running) {
  if (status == kNoContent) return std::optional<Release>();
  if (status < 200 || status >= 300) return fail("update endpoint did not respond with a successful status code");

  auto parsed = parse_json(body);
  if (!parsed) return fail("the updater response is not valid JSON: " + parsed.error());
  const Json& release = *parsed;
  if (!release.is_object()) return fail("the updater response is not a JSON object");

  auto version_text = text_member(release, "version");
  if (!version_text) return version_text.take_error();
  if (!*version_text) version_text = text_member(release, "name");
  if (!version_text) return version_text.take_error();
  if (!*version_text) return fail("the `version` field was not set on the updater response");
  auto version = parse_version(**version_text);
  if (!version) return version.take_error();
  if (!is_newer(*version, running)) return std::optional<Release>();

  auto notes = text_member(release, "notes");
  if (!notes) return notes.take_error();
  auto pub_date = text_member(release, "pub_date");
  if (!pub_date) return pub_date.take_error();
  auto entry = platform_entry(release);
  if (!entry) return entry.take_error();
  auto url = required_text(*entry, "url");
  if (!url) return url.take_error();
  auto signature = required_text(*entry, "signature");
  if (!signature) return signature.take_error();

  return std::optional<Release>(Release{
      .version = version->text,
      .notes = notes->value_or(""),
      .pub_date = *pub_date,
      .url = std::move(*url),
      .signature = std::move(*signature),
  });
}

}  // namespace velmarin::update
