#pragma once
// Update packages are signed with minisign; this checks a package against
// the project's public key before anything of it is unpacked.
//
// A signature file (.minisig) has four lines: an untrusted comment, the
// signature (algorithm "Ed" over the file itself, or "ED" over its
// BLAKE2b-512 hash, then the key id and 64 signature bytes), the trusted
// comment, and the global signature over the signature bytes followed by
// the trusted comment. Every part is checked: the key id, the signature,
// the global signature and the trusted comment, which must name the
// version the feed announced, so a validly signed older package cannot be
// passed off as a newer one.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmarin::update {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads a public key given as the base64 of a minisign public-key file
// (its comment line and its key line): the form of the build setting.
Result<PublicKey> parse_public_key(std::string_view setting);

// The trusted comment a release of `version` is signed with.
std::string trusted_comment_for(std::string_view version);

// Checks `package` against `signature` (the base64 of its .minisig file).
// The error says which check failed.
Result<void> verify_package(const std::filesystem::path& package, std::string_view signature, const PublicKey& key,
                            std::string_view expected_trusted_comment);

}  // namespace velmarin::update
