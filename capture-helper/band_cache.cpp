#include "band_cache.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <memory>

namespace velmarin::capture_helper {

namespace {

constexpr std::string_view kMagic = "velmarin band cache 1\n";

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  }
  void update(const void* data, std::size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
  BandKey finish() {
    BandKey digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context_;
};

BandKey sha256_of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes.data(), bytes.size());
  return digest.finish();
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void put_text(std::string& out, std::string_view text) {
  put_u64(out, text.size());
  out.append(text);
}

// Reads the stored form front to back; any read past its end fails all
// later ones.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<std::uint64_t> u64() {
    if (bytes_.size() < 8) return fail<std::uint64_t>();
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(i)]);
    bytes_.remove_prefix(8);
    return value;
  }
  std::optional<std::string_view> bytes(std::uint64_t size) {
    if (bytes_.size() < size) return fail<std::string_view>();
    std::string_view part = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return part;
  }
  std::optional<std::string_view> text() {
    auto size = u64();
    return size ? bytes(*size) : std::nullopt;
  }
  bool at_end() const { return bytes_.empty(); }

 private:
  template <typename T>
  std::optional<T> fail() {
    bytes_ = {};
    return std::nullopt;
  }
  std::string_view bytes_;
};

std::optional<std::vector<Observation>> read_lines(Reader& reader) {
  auto count = reader.u64();
  std::vector<Observation> lines;
  for (std::uint64_t i = 0; count && i < *count; ++i) {
    auto has_text = reader.u64();
    auto confidence = reader.u64();
    auto text = reader.text();
    if (!has_text || !confidence || !text) return std::nullopt;
    Observation line;
    if (*has_text != 0) line.best = Candidate{std::string(*text), std::bit_cast<double>(*confidence)};
    lines.push_back(std::move(line));
  }
  if (!count) return std::nullopt;
  return lines;
}

}  // namespace

BandKey band_key(const GreyImage& image, Band band) {
  Sha256 digest;
  const std::int64_t size[2] = {band.width, band.height};
  digest.update(size, sizeof size);
  for (int y = band.top; y < band.top + band.height; ++y) {
    digest.update(image.pixels.data() + static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(band.left),
                  static_cast<std::size_t>(band.width));
  }
  return digest.finish();
}

std::string file_stamp(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino);
}

const std::vector<Observation>* BandCache::find(const BandKey& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return &found->second->lines;
}

void BandCache::insert(const BandKey& key, std::vector<Observation> lines) {
  if (auto found = index_.find(key); found != index_.end()) {
    found->second->lines = std::move(lines);
    order_.splice(order_.begin(), order_, found->second);
    return;
  }
  order_.push_front({key, std::move(lines)});
  index_[key] = order_.begin();
  trim();
}

void BandCache::use_data_file(const std::string& path) {
  if (path == data_file_) return;
  order_.clear();
  index_.clear();
  data_file_ = path;
}

void BandCache::trim() {
  while (order_.size() > kCapacity) {
    index_.erase(order_.back().key);
    order_.pop_back();
  }
}

std::string BandCache::encode() const {
  std::string out(kMagic);
  put_text(out, fingerprint_);
  put_text(out, data_file_);
  put_text(out, file_stamp(data_file_));
  put_u64(out, order_.size());
  for (const Entry& entry : order_) {
    out.append(reinterpret_cast<const char*>(entry.key.data()), entry.key.size());
    put_u64(out, entry.lines.size());
    for (const Observation& line : entry.lines) {
      put_u64(out, line.best ? 1 : 0);
      put_u64(out, std::bit_cast<std::uint64_t>(line.best ? line.best->confidence : 0.0));
      put_text(out, line.best ? std::string_view(line.best->text) : std::string_view());
    }
  }
  const BandKey digest = sha256_of(out);
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  return out;
}

std::optional<BandCache> BandCache::decode(std::string_view bytes, const std::string& fingerprint) {
  BandKey digest{};
  if (bytes.size() < kMagic.size() + digest.size() || !bytes.starts_with(kMagic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - digest.size());
  if (std::memcmp(sha256_of(body).data(), bytes.data() + body.size(), digest.size()) != 0) return std::nullopt;

  Reader reader(body.substr(kMagic.size()));
  auto stored_fingerprint = reader.text();
  auto data_file = reader.text();
  auto stamp = reader.text();
  auto count = reader.u64();
  if (!count || *stored_fingerprint != fingerprint || *stamp != file_stamp(std::string(*data_file)) ||
      *count > kCapacity) {
    return std::nullopt;
  }
  BandCache cache(fingerprint);
  cache.data_file_ = std::string(*data_file);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto key = reader.bytes(digest.size());
    auto lines = key ? read_lines(reader) : std::nullopt;
    if (!lines) return std::nullopt;
    Entry entry;
    std::memcpy(entry.key.data(), key->data(), entry.key.size());
    if (cache.index_.contains(entry.key)) return std::nullopt;
    entry.lines = std::move(*lines);
    cache.order_.push_back(std::move(entry));
    cache.index_[cache.order_.back().key] = std::prev(cache.order_.end());
  }
  if (!reader.at_end()) return std::nullopt;
  return cache;
}

}  // namespace velmarin::capture_helper
