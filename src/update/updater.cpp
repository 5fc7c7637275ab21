#include "update/updater.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/constants.h"
#include "core/http.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/update_info.h"

namespace velmarin::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kFirstCheckDelay = 10s;
constexpr std::string_view kLogArea = "Updater";

constexpr std::string_view kDownloadPrefix = ".download-";

// A file that is removed when it goes.
class TemporaryFile {
 public:
  static Result<TemporaryFile> create_in(const fs::path& folder) {
    std::string pattern = (folder / (std::string(kDownloadPrefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail("cannot store the download: " + std::generic_category().message(errno));
    ::close(fd);
    return TemporaryFile(pattern);
  }
  TemporaryFile(TemporaryFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// A folder that is removed with its contents unless kept.
class UnpackFolder {
 public:
  explicit UnpackFolder(fs::path path) : path_(std::move(path)) {}
  UnpackFolder(const UnpackFolder&) = delete;
  UnpackFolder& operator=(const UnpackFolder&) = delete;
  ~UnpackFolder() {
    std::error_code ignored;
    if (!kept_) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

Result<void> check_unpacked_program(const fs::path& folder) {
  std::error_code error;
  const fs::path program = folder / "bin" / std::string(kProgramName);
  const auto status = fs::symlink_status(program, error);
  if (error || !fs::is_regular_file(status) || (status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    return fail("the package has no program bin/" + std::string(kProgramName));
  }
  return {};
}

Result<void> unpack_and_activate(const Installation& installation, const std::string& version, const fs::path& package,
                                 const UnpackLimits& limits) {
  UnpackFolder unpacked(version_directory(installation, version + ".partial"));
  std::error_code error;
  fs::remove_all(unpacked.path(), error);  // left by an installation that was cut short
  // The folder holds the program the next start runs: nobody else may write
  // into it, whatever the umask.
  if (auto made = make_private_directory(unpacked.path())) {
    return fail("cannot create " + unpacked.path().filename().string() + ": " + made.message());
  }
  if (auto done = unpack_package(package, unpacked.path(), limits); !done) return done;
  if (auto program = check_unpacked_program(unpacked.path()); !program) return program;
  if (auto activated = activate_version(installation, version, unpacked.path()); !activated) return activated;
  unpacked.keep();
  return {};
}

// Downloads of an installation that was cut short (the program ended
// mid-download) would otherwise stay for good; only one installation runs
// at a time, so none of them is in use.
void remove_abandoned_downloads(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(kDownloadPrefix)) fs::remove(entry.path(), error);
  }
}

std::mutex& installation_lock() {
  static std::mutex lock;
  return lock;
}

// One attempt, with the texts the page gets.
Result<std::string> install_once(const UpdaterSettings& settings) {
  std::unique_lock running(installation_lock(), std::try_to_lock);
  if (!running.owns_lock()) return fail("Install error: an update is already being installed");

  auto updater = create_updater(settings);
  if (!updater) return fail("Updater error: " + updater.error());
  auto release = check(*updater);
  if (!release) return fail("Check error: " + release.error());
  if (!*release) return fail("No update available");
  // The banner shows no progress: the handlers stay empty.
  if (auto installed = download_and_install(*updater, **release, DownloadProgress{}); !installed) {
    return fail("Install error: " + installed.error());
  }
  return "Installed v" + (*release)->version;
}

}  // namespace

UpdaterSettings program_updater_settings() {
  const char* override_url = std::getenv(kUpdateUrlVariable);
  return {
      .feed_base = override_url && *override_url ? override_url : std::string(kDefaultServerUrl),
      .public_key = VELMARIN_UPDATE_PUBLIC_KEY,
      .running_version = std::string(kVersion),
      .installation = running_installation(),
  };
}

Result<Updater> create_updater(UpdaterSettings settings) {
  auto key = parse_public_key(settings.public_key);
  if (!key) return key.take_error();
  auto running = parse_version(settings.running_version);
  if (!running) return running.take_error();
  std::string url = feed_url(settings.feed_base, running->text);
  // The feed decides what gets installed: never ask it in the clear.
  if (!http::is_https_or_loopback(url)) {
    return fail("the update feed must be https (plain http only to a loopback address): " + url);
  }
  return Updater{std::move(settings), *key, std::move(*running), std::move(url)};
}

Result<std::optional<Release>> check(const Updater& updater, std::stop_token stop) {
  http::Request request;
  request.url = updater.feed_url;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = updater.settings.feed_timeout;
  request.connect_timeout = updater.settings.feed_timeout;
  request.stop = stop;
  auto answer = http::send(request);
  if (!answer) return answer.take_error();
  return read_feed_answer(answer->status, answer->body, updater.running);
}

Result<void> download_and_install(const Updater& updater, const Release& release, const DownloadProgress& progress,
                                  std::stop_token stop) {
  if (!updater.settings.installation) return fail("not an installed copy");
  const Installation& installation = *updater.settings.installation;

  remove_abandoned_downloads(installation.root);
  auto package = TemporaryFile::create_in(installation.root);
  if (!package) return package.take_error();
  if (auto fetched = download_package(release.url, package->path(), updater.settings.limits, progress, stop);
      !fetched) {
    return fetched;
  }
  if (auto verified =
          verify_package(package->path(), release.signature, updater.key, trusted_comment_for(release.version));
      !verified) {
    return verified;
  }
  return unpack_and_activate(installation, release.version, package->path(), updater.settings.unpack_limits);
}

Result<std::string> install_update(const UpdaterSettings& settings) {
  auto installed = install_once(settings);
  // The page shows the failure only to the window that asked; the log
  // keeps it for later.
  if (installed) {
    log_info(kLogArea, *installed);
  } else {
    log_error(kLogArea, "Install failed: " + installed.error());
  }
  return installed;
}

void check_for_updates(const UpdaterSettings& settings, AppHandle& app, Clock& clock, std::stop_token stop) {
  if (!clock.sleep_for(kFirstCheckDelay, stop)) return;
  auto updater = create_updater(settings);
  if (!updater) {
    log_info(kLogArea, "Could not create updater: " + updater.error());
    return;
  }
  auto release = check(*updater, stop);
  if (stop.stop_requested()) return;
  if (!release) {
    log_info(kLogArea, "Check failed: " + release.error());
    return;
  }
  if (!*release) {
    log_info(kLogArea, "App is up to date");
    return;
  }
  const Release& found = **release;
  log_info(kLogArea, "Update available: v" + found.version + " \u2014 " + found.notes);
  set_pending_update({found.version, found.notes});
  OrderedJson payload = OrderedJson::object();
  payload["notes"] = found.notes;
  payload["version"] = found.version;
  app.emit("update_available", payload);
}

}  // namespace velmarin::update
