#pragma once
// What the updater tests share: signing keys made by Debian's minisign,
// packages written with libarchive, a feed on 127.0.0.1 and an installed
// copy in a temporary folder.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/loopback_http_server.h"
#include "support/loopback_listener.h"
#include "support/processes.h"
#include "support/temporary_directory.h"
#include "update/updater.h"

namespace velmarin::update::testing {

namespace fs = std::filesystem;
using velmarin::testing::TemporaryDirectory;

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string to_base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

inline void run_or_fail(const std::vector<std::string>& argv) {
  const auto finished = velmarin::testing::run_program(argv, {});
  ASSERT_EQ(finished.exit_status, 0) << argv.front() << ": " << finished.err << finished.out;
}

// A key pair without a password, made by minisign in its own folder.
class SigningKey {
 public:
  SigningKey() {
    run_or_fail({"minisign", "-G", "-W", "-f", "-p", public_file().string(), "-s", secret_file().string()});
  }

  // The public key as the build setting holds it.
  std::string setting() const { return to_base64(read_file(public_file())); }

  // Writes `package`.minisig; answers its base64, as the feed carries it.
  std::string sign(const fs::path& package, const std::string& trusted_comment, bool legacy = false) const {
    const fs::path signature = package.string() + ".minisig";
    std::vector<std::string> argv = {
        "minisign",         "-S", "-s",           secret_file().string(), "-m", package.string(), "-x",
        signature.string(), "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    run_or_fail(argv);
    return to_base64(read_file(signature));
  }

 private:
  fs::path public_file() const { return folder_.path() / "key.pub"; }
  fs::path secret_file() const { return folder_.path() / "key.sec"; }
  TemporaryDirectory folder_;
};

// One entry of a test package.
struct Entry {
  enum class Kind {
    file,
    folder,
    symlink,
    hardlink,
    fifo,
    character_device,
    block_device,
    sparse_file
  } kind = Kind::file;
  std::string name;
  std::string data;  // a file's bytes, a link's target; a sparse file's last bytes
  int mode = 0644;
  la_int64_t sparse_size = 0;  // a sparse file's whole size, holes included
};

inline Entry file_entry(std::string name, std::string data, int mode = 0644) {
  return {Entry::Kind::file, std::move(name), std::move(data), mode};
}
inline Entry program_entry(std::string data) { return file_entry("bin/velmarin-desktop", std::move(data), 0755); }

// Writes a .tar.gz with exactly these entries, names as given.
inline std::string package_bytes(const std::vector<Entry>& entries) {
  std::string bytes;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open(
      writer, &bytes, nullptr,
      [](archive*, void* sink, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(sink)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.kind) {
      case Entry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        break;
      case Entry::Kind::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case Entry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.data.c_str());
        break;
      case Entry::Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.data.c_str());
        break;
      case Entry::Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
      case Entry::Kind::character_device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case Entry::Kind::block_device:
        archive_entry_set_filetype(entry, AE_IFBLK);
        archive_entry_set_rdev(entry, makedev(7, 0));
        break;
      case Entry::Kind::sparse_file: {
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, item.sparse_size);
        const auto tail = static_cast<la_int64_t>(item.data.size());
        archive_entry_sparse_add_entry(entry, item.sparse_size - tail, tail);
        break;
      }
    }
    archive_write_header(writer, entry);
    if (item.kind == Entry::Kind::sparse_file) {
      // The writer takes the whole contents and stores only what lies
      // outside the holes.
      const std::string zeros(1 << 20, '\0');
      for (la_int64_t left = item.sparse_size - static_cast<la_int64_t>(item.data.size()); left > 0;) {
        const auto piece = std::min<la_int64_t>(left, static_cast<la_int64_t>(zeros.size()));
        archive_write_data(writer, zeros.data(), static_cast<size_t>(piece));
        left -= piece;
      }
    }
    if (item.kind == Entry::Kind::file || item.kind == Entry::Kind::sparse_file) {
      archive_write_data(writer, item.data.data(), item.data.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return bytes;
}

// The update feed and its package on 127.0.0.1. The feed answers with the
// status and body set last; the package route with the bytes set last,
// or with a handler of the test's own.
class FakeFeed {
 public:
  using PackageHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeFeed() {
    server_.http.Get("/api/updater/linux/x86_64/0.1.8",
                     [this](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(mutex_);
                       ++feed_requests_;
                       last_feed_accept_ = request.get_header_value("Accept");
                       response.status = feed_status_;
                       if (!feed_body_.empty()) response.set_content(feed_body_, "application/json");
                     });
    server_.http.Get("/package.tar.gz", [this](const httplib::Request& request, httplib::Response& response) {
      PackageHandler handler;
      {
        std::lock_guard lock(mutex_);
        last_package_accept_ = request.get_header_value("Accept");
        handler = package_handler_;
      }
      if (handler) return handler(request, response);
      std::lock_guard lock(mutex_);
      response.set_content(package_, "application/octet-stream");
    });
    server_.start();
  }
  ~FakeFeed() { server_.stop(); }

  std::string url() const { return server_.url(); }
  std::string package_url() const { return url() + "/package.tar.gz"; }

  void answer(int status, std::string body = {}) {
    std::lock_guard lock(mutex_);
    feed_status_ = status;
    feed_body_ = std::move(body);
  }
  // A release of `version` whose package is `package`, signed as given.
  void offer(const std::string& version, std::string package, const std::string& signature,
             const std::string& notes = "Fixes") {
    nlohmann::json release = {{"version", version},
                              {"notes", notes},
                              {"pub_date", "2026-12-01T00:00:00Z"},
                              {"platforms", {{"linux-x86_64", {{"url", package_url()}, {"signature", signature}}}}}};
    std::lock_guard lock(mutex_);
    package_ = std::move(package);
    feed_status_ = 200;
    feed_body_ = release.dump();
  }
  void serve_package_with(PackageHandler handler) {
    std::lock_guard lock(mutex_);
    package_handler_ = std::move(handler);
  }

  int feed_requests() const {
    std::lock_guard lock(mutex_);
    return feed_requests_;
  }
  std::string last_feed_accept() const {
    std::lock_guard lock(mutex_);
    return last_feed_accept_;
  }
  std::string last_package_accept() const {
    std::lock_guard lock(mutex_);
    return last_package_accept_;
  }

 private:
  velmarin::testing::LoopbackHttpServer server_;
  mutable std::mutex mutex_;
  int feed_status_ = 204;
  std::string feed_body_;
  std::string package_;
  PackageHandler package_handler_;
  int feed_requests_ = 0;
  std::string last_feed_accept_;
  std::string last_package_accept_;
};

// A file's size and BLAKE2b hash, short enough to compare large programs.
inline std::string fingerprint(const fs::path& file) {
  const std::string bytes = read_file(file);
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return std::to_string(bytes.size()) + " bytes, " + to_base64(std::string(reinterpret_cast<char*>(hash), sizeof hash));
}

// Every file and link below `root` with its contents or target, to see
// that a refused update left the installation exactly as it was.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[name] = fingerprint(entry.path());
    } else {
      entries[name] = "(folder)";
    }
  }
  return entries;
}

// An installed copy of 0.1.8 in a temporary folder, laid out as
// scripts/install lays it out, and a feed and key to update it from.
class UpdaterTest : public velmarin::testing::SandboxedTest {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "versions" / "0.1.8" / "bin");
    write_file(root() / "versions" / "0.1.8" / "bin" / "velmarin-desktop", "#!/bin/sh\necho 0.1.8\n");
    fs::permissions(root() / "versions" / "0.1.8" / "bin" / "velmarin-desktop", fs::perms::owner_all);
    fs::create_directory_symlink("versions/0.1.8", root() / "current");
  }

  fs::path root() const { return sandbox() / "lib"; }

  UpdaterSettings settings() const {
    return {.feed_base = feed_.url(),
            .public_key = key_.setting(),
            .running_version = "0.1.8",
            .installation = Installation{fs::canonical(root())}};
  }

  // Puts `entries` on the feed as `version`, signed with the right comment.
  void offer(const std::string& version, const std::vector<Entry>& entries) {
    const std::string bytes = package_bytes(entries);
    const fs::path file = sandbox() / "package.tar.gz";
    write_file(file, bytes);
    feed_.offer(version, bytes, key_.sign(file, trusted_comment_for(version)));
  }

  SigningKey key_;
  FakeFeed feed_;
};

}  // namespace velmarin::update::testing
