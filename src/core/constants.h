#pragma once
// Every fixed name and address of the system, in one place.

#include <cstddef>
#include <string_view>

#include "core/version.h"

namespace velmarin {

inline constexpr std::string_view kAppIdentifier = "app.velmarin.desktop";

// The service's base URLs. Both are reserved names that never resolve, so
// nothing leaves the machine until the user configures a real service.
inline constexpr std::string_view kDefaultServerUrl = "https://api.velm.invalid";
inline constexpr std::string_view kLegacyServerUrl = "https://velm.invalid";

// The maker's web site: the login page lives under the base URL, and the
// domain is what the pages name (connect hint, e-mail footer). The legacy
// service URL shares the value by coincidence only.
inline constexpr std::string_view kWebBaseUrl = "https://velm.invalid";
inline constexpr std::string_view kWebDomain = "velm.invalid";

inline constexpr std::string_view kDefaultOllamaUrl = "http://127.0.0.1:11434";
inline constexpr std::string_view kDefaultOllamaModel = "llama3.2:3b";
inline constexpr std::string_view kDefaultGroqUrl = "https://api.groq.com";

// The public model hub the local embedding model is downloaded from.
inline constexpr std::string_view kDefaultModelHubUrl = "https://huggingface.co";

inline constexpr std::string_view kAccountTokenPrefix = "vlm_";

// The most text, in bytes of UTF-8, that one capture, one field of a record
// or one chat message may bring into the store: 1 MiB. What the user hands
// over (commands, the text service, a saved selection, a shared note) is
// refused above it; what the program captures by itself (screen, clipboard,
// writing) or a model writes (verdicts, answers, links) is cut to it.
inline constexpr std::size_t kMaxStoredTextBytes = 1024 * 1024;
inline constexpr std::string_view kMaxStoredTextName = "1 MiB";

// The most a board's saved state (its nodes' and edges' texts together)
// may bring into the store: 16 MiB. A board of a thousand memory cards
// with their connections is about 1 MB, and a picture on it travels inside
// the state (a 400-pixel-wide PNG up to about half a MiB), so the bound of
// a capture would refuse real boards.
inline constexpr std::size_t kMaxBoardStateBytes = 16 * 1024 * 1024;
inline constexpr std::string_view kMaxBoardStateName = "16 MiB";

// The most a label may bring into the store: a record's type, a link's
// kind, a project's colour, an entity's kind. Labels are short words that
// every listing repeats, so a long one would swell each answer that shows
// it: 1 KiB, far above any real one.
inline constexpr std::size_t kMaxLabelBytes = 1024;
inline constexpr std::string_view kMaxLabelName = "1 KiB";

// Environment overrides that point outside services at local fakes.
inline constexpr const char* kGroqUrlVariable = "VELMARIN_GROQ_URL";
inline constexpr const char* kModelHubUrlVariable = "VELMARIN_MODEL_HUB_URL";

}  // namespace velmarin
