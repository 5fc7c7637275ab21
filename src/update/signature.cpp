#include "update/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "update/file_descriptor.h"

namespace velmarin::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kLegacyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

Result<void> ensure_sodium() {
  if (sodium_init() < 0) return fail("the signature library could not start");
  return {};
}

std::optional<std::string> from_base64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a small text file, without their line ends.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// minisign's way of showing a key id: the 64-bit little-endian number in
// upper-case hexadecimal.
std::string key_id_text(const unsigned char* id) {
  std::string text;
  char digits[3];
  for (std::size_t i = kKeyIdBytes; i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    text += digits;
  }
  return text;
}

struct SignatureFile {
  std::string algorithm;
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::string signature;  // 64 bytes
  std::string trusted_comment;
  std::string global_signature;  // 64 bytes
};

Result<SignatureFile> parse_signature_file(std::string_view signature) {
  const auto invalid = [](const std::string& why) { return fail("invalid signature: " + why); };
  const auto text = from_base64(signature);
  if (!text) return invalid("not base64");
  const auto lines = lines_of(*text);
  if (lines.size() < 4) return invalid("expected four lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) return invalid("the first line is no untrusted comment");
  if (!lines[2].starts_with(kTrustedPrefix)) return invalid("the third line is no trusted comment");
  const auto signature_line = from_base64(lines[1]);
  if (!signature_line || signature_line->size() != kAlgorithmBytes + kKeyIdBytes + kSignatureBytes) {
    return invalid("the signature line is malformed");
  }
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != kSignatureBytes) return invalid("the global signature is malformed");

  SignatureFile file;
  file.algorithm = signature_line->substr(0, kAlgorithmBytes);
  std::memcpy(file.key_id.data(), signature_line->data() + kAlgorithmBytes, kKeyIdBytes);
  file.signature = signature_line->substr(kAlgorithmBytes + kKeyIdBytes);
  file.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  file.global_signature = *global;
  return file;
}

std::string read_failure() { return "cannot read the package: " + std::generic_category().message(errno); }

Result<FileDescriptor> open_for_reading(const std::filesystem::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(read_failure());
  return fd;
}

// The whole file mapped into memory, for the legacy form that signs the
// file's bytes themselves.
class MappedFile {
 public:
  static Result<MappedFile> map(const std::filesystem::path& file) {
    auto handle = open_for_reading(file);
    if (!handle) return handle.take_error();
    struct stat info {};
    if (::fstat(handle->get(), &info) != 0) return fail(read_failure());
    MappedFile mapped;
    mapped.size_ = static_cast<std::size_t>(info.st_size);
    if (mapped.size_ == 0) return mapped;
    void* data = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_PRIVATE, handle->get(), 0);
    if (data == MAP_FAILED) return fail(read_failure());
    mapped.data_ = data;
    return mapped;
  }
  MappedFile(MappedFile&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  std::string_view bytes() const { return {static_cast<const char*>(data_), data_ ? size_ : 0}; }

 private:
  MappedFile() = default;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

Result<std::string> blake2b_of_file(const std::filesystem::path& file) {
  auto handle = open_for_reading(file);
  if (!handle) return handle.take_error();
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kHashBytes);
  std::vector<unsigned char> buffer(1 << 16);
  while (true) {
    const auto got = ::read(handle->get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(read_failure());
    if (got == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(got));
  }
  std::string hash(kHashBytes, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), kHashBytes);
  return hash;
}

bool signature_matches(std::string_view signature, std::string_view message, const PublicKey& key) {
  return crypto_sign_verify_detached(bytes_of(signature), bytes_of(message), message.size(), key.key.data()) == 0;
}

Result<void> verify_file_signature(const std::filesystem::path& package, const SignatureFile& file,
                                   const PublicKey& key) {
  const auto mismatch = [] { return fail("the signature does not match the package"); };
  if (file.algorithm == kPrehashedAlgorithm) {
    auto hash = blake2b_of_file(package);
    if (!hash) return hash.take_error();
    if (!signature_matches(file.signature, *hash, key)) return mismatch();
    return {};
  }
  auto mapped = MappedFile::map(package);
  if (!mapped) return mapped.take_error();
  if (!signature_matches(file.signature, mapped->bytes(), key)) return mismatch();
  return {};
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view setting) {
  if (auto started = ensure_sodium(); !started) return started.take_error();
  const auto invalid = [](const std::string& why) { return fail("invalid public key: " + why); };
  const auto text = from_base64(setting);
  if (!text) return invalid("not base64");
  const auto lines = lines_of(*text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return invalid("no minisign public-key file");
  const auto key_line = from_base64(lines[1]);
  if (!key_line || key_line->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      !key_line->starts_with(kLegacyAlgorithm)) {
    return invalid("the key line is malformed");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), key_line->data() + kAlgorithmBytes, kKeyIdBytes);
  std::memcpy(key.key.data(), key_line->data() + kAlgorithmBytes + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES);
  return key;
}

std::string trusted_comment_for(std::string_view version) {
  return "velmarin-desktop " + std::string(version) + " linux x86_64";
}

Result<void> verify_package(const std::filesystem::path& package, std::string_view signature, const PublicKey& key,
                            std::string_view expected_trusted_comment) {
  if (auto started = ensure_sodium(); !started) return started.take_error();
  auto file = parse_signature_file(signature);
  if (!file) return file.take_error();
  if (file->algorithm != kLegacyAlgorithm && file->algorithm != kPrehashedAlgorithm) {
    return fail("invalid signature: unsupported signature algorithm");
  }
  if (file->key_id != key.key_id) {
    return fail("the package was signed with another key (key id " + key_id_text(file->key_id.data()) + ", expected " +
                key_id_text(key.key_id.data()) + ")");
  }
  if (auto verified = verify_file_signature(package, *file, key); !verified) return verified;
  if (!signature_matches(file->global_signature, file->signature + file->trusted_comment, key)) {
    return fail("the trusted comment's signature does not match");
  }
  if (file->trusted_comment != expected_trusted_comment) {
    return fail("the package is signed for another release: \"" + file->trusted_comment + "\", expected \"" +
                std::string(expected_trusted_comment) + "\"");
  }
  return {};
}

}  // namespace velmarin::update
