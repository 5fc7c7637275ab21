#pragma once
// The updater: asks the feed, downloads a release's package, verifies its
// signature and installs it beside the running version.
//
// `check_for_updates` is the start-up check (one per run, on its own loop
// thread); `install_update` is the command the update banner calls. Both
// build an updater from settings: the program's own come from
// `program_updater_settings`, tests pass theirs (their feed, their key,
// their installation).
//
// Thread contract: every function may run on any thread; `install_update`
// runs one installation at a time in the process and answers a second call
// at once while one runs.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "core/app_handle.h"
#include "core/clock.h"
#include "core/result.h"
#include "update/download.h"
#include "update/feed.h"
#include "update/installation.h"
#include "update/signature.h"
#include "update/unpack.h"
#include "update/version.h"

namespace velmarin::update {

struct UpdaterSettings {
  std::string feed_base;                     // the service's address; https, or http to a loopback address
  std::string public_key;                    // base64 of the minisign public-key file
  std::string running_version;               // the version this program is
  std::optional<Installation> installation;  // none: a copy that is not installed
  DownloadLimits limits;
  UnpackLimits unpack_limits;
  std::chrono::milliseconds feed_timeout = std::chrono::seconds(30);
};

// The built-in key, the service's address (or VELMARIN_UPDATE_URL), this
// build's version and the running program's installation.
UpdaterSettings program_updater_settings();

struct Updater {
  UpdaterSettings settings;
  PublicKey key;
  Version running;
  std::string feed_url;
};

// Reads the settings; a faulty one is the error.
Result<Updater> create_updater(UpdaterSettings settings);

// Asks the feed once: none when nothing newer is offered.
Result<std::optional<Release>> check(const Updater& updater, std::stop_token stop = {});

// Downloads `release`'s package, verifies it and installs it as
// versions/<version>, then points `current` at it. On failure nothing of
// the package stays and the installed versions are as they were. One
// installation at a time (`install_update` sees to it): it removes the
// downloads that earlier ones left when cut short.
Result<void> download_and_install(const Updater& updater, const Release& release, const DownloadProgress& progress,
                                  std::stop_token stop = {});

// The command: "Installed v<version>", or "Updater error: ...",
// "Check error: ...", "No update available", "Install error: ...".
Result<std::string> install_update(const UpdaterSettings& settings);

// The start-up check: waits 10 s, asks the feed, and when it offers an
// update remembers it (see core/update_info.h), logs it and emits
// "update_available". Returns early when `stop` is requested.
void check_for_updates(const UpdaterSettings& settings, AppHandle& app, Clock& clock, std::stop_token stop);

}  // namespace velmarin::update
