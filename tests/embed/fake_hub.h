#pragma once
// A model hub on 127.0.0.1 serving the tiny model's files the way the real
// hub does: small files straight with their Git id as ETag, the large file
// through a redirect that names its size and SHA-256, then from a storage
// path. Each file can be made to misbehave.

#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "support/loopback_http_server.h"

namespace velmarin::ai::testing {

inline std::string digest_hex(const EVP_MD* kind, std::string_view data) {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), value, &length, kind, nullptr);
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[value[i] >> 4]);
    out.push_back(kHex[value[i] & 0xF]);
  }
  return out;
}

inline std::string sha256_hex(std::string_view data) { return digest_hex(EVP_sha256(), data); }
inline std::string git_blob_id(std::string_view data) {
  return digest_hex(EVP_sha1(), "blob " + std::to_string(data.size()) + '\0' + std::string(data));
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

enum class Fault {
  none,
  corrupted,    // right headers, one byte changed
  truncated,    // the connection closes half-way
  stalled,      // half the body, then silence
  held,         // half the body, then the rest once release_held() is called
  no_checksum,  // no ETag anywhere
  missing,      // 404
};

class FakeHub {
 public:
  FakeHub() {
    const auto folder = tiny_model_folder();
    tokenizer_ = read_file(folder / "tokenizer.json");
    model_ = read_file(folder / "model.onnx");
    const std::string base = "/nomic-ai/nomic-embed-text-v1.5/resolve/main/";
    server_.http.Get(base + "tokenizer.json", [this](const httplib::Request&, httplib::Response& response) {
      serve("tokenizer.json", tokenizer_, git_blob_id(tokenizer_), response);
    });
    server_.http.Get(base + "onnx/model.onnx", [this](const httplib::Request&, httplib::Response& response) {
      count("onnx/model.onnx");
      if (fault("model.onnx") == Fault::missing) {
        response.status = 404;
        return;
      }
      response.status = 302;
      response.set_header("Location", "/storage/model.onnx?signature=abc");
      response.set_header("X-Linked-Size", std::to_string(model_.size()));
      if (fault("model.onnx") != Fault::no_checksum) {
        response.set_header("X-Linked-Etag", "\"" + sha256_hex(model_) + "\"");
      }
    });
    // The storage host's own ETag is not the SHA-256; the linked one wins.
    server_.http.Get("/storage/model.onnx", [this](const httplib::Request&, httplib::Response& response) {
      serve("model.onnx", model_, fault("model.onnx") == Fault::no_checksum ? "" : "0123abcd", response);
    });
    server_.start();
  }

  ~FakeHub() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
  }

  std::string url() const { return server_.url(); }
  void set_fault(const std::string& file, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[file] = fault;
  }
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return requests_[path];
  }
  void release_held() {
    {
      std::lock_guard lock(mutex_);
      held_released_ = true;
    }
    released_.notify_all();
  }
  const std::string& model_bytes() const { return model_; }
  const std::string& tokenizer_bytes() const { return tokenizer_; }

 private:
  Fault fault(const std::string& file) {
    std::lock_guard lock(mutex_);
    return faults_[file];
  }
  void count(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++requests_[path];
  }

  void serve(const std::string& file, const std::string& body, const std::string& etag, httplib::Response& response) {
    count(file);
    const Fault f = fault(file);
    if (f == Fault::missing) {
      response.status = 404;
      return;
    }
    if (!etag.empty() && f != Fault::no_checksum) response.set_header("ETag", "\"" + etag + "\"");
    std::string sent = body;
    if (f == Fault::corrupted) sent[sent.size() / 2] ^= 0x01;
    if (f == Fault::truncated || f == Fault::stalled || f == Fault::held) {
      const std::size_t half = sent.size() / 2;
      response.set_content_provider(sent.size(), "application/octet-stream",
                                    [this, sent, half, f](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset < half) {
                                        sink.write(sent.data() + offset, half - offset);
                                        return true;
                                      }
                                      if (f == Fault::held) {
                                        std::unique_lock lock(mutex_);
                                        released_.wait(lock, [this] { return held_released_ || stopping_; });
                                        if (stopping_) return false;
                                        lock.unlock();
                                        sink.write(sent.data() + offset, sent.size() - offset);
                                        return true;
                                      }
                                      if (f == Fault::stalled) {
                                        std::unique_lock lock(mutex_);
                                        released_.wait_for(lock, std::chrono::seconds(20),
                                                           [this] { return stopping_; });
                                      }
                                      return false;
                                    });
      return;
    }
    response.set_content(sent, "application/octet-stream");
  }

  velmarin::testing::LoopbackHttpServer server_;
  std::string tokenizer_;
  std::string model_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  bool held_released_ = false;
  std::map<std::string, Fault> faults_;
  std::map<std::string, int> requests_;
};

}  // namespace velmarin::ai::testing
