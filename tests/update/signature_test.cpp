// Package signatures made by Debian's minisign, checked by our reader.

#include "update/signature.h"

#include "update_fixture.h"

namespace velmarin::update::testing {
namespace {

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(package(), package_bytes({program_entry("#!/bin/sh\n")})); }

  fs::path package() const { return folder_.path() / "package.tar.gz"; }
  PublicKey key() const {
    auto parsed = parse_public_key(key_.setting());
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : PublicKey{};
  }
  Result<void> verify(const std::string& signature, const std::string& expected = trusted_comment_for("0.2.0")) {
    return verify_package(package(), signature, key(), expected);
  }

  TemporaryDirectory folder_;
  SigningKey key_;
};

TEST_F(SignatureTest, PrehashedAndLegacySignaturesAreAccepted) {
  EXPECT_EQ(trusted_comment_for("0.2.0"), "velmarin-desktop 0.2.0 linux x86_64");
  for (const bool legacy : {false, true}) {
    const std::string signature = key_.sign(package(), trusted_comment_for("0.2.0"), legacy);
    const std::string file = read_file(package().string() + ".minisig");
    EXPECT_NE(file.find(legacy ? "\nRW" : "\nRU"), std::string::npos) << "minisign wrote the expected form:\n" << file;
    auto verified = verify(signature);
    EXPECT_TRUE(verified) << (legacy ? "Ed: " : "ED: ") << verified.error();
  }
}

TEST_F(SignatureTest, EveryCheckRefusesItsFault) {
  const std::string good = key_.sign(package(), trusted_comment_for("0.2.0"));
  const std::string signature_file = read_file(package().string() + ".minisig");

  // A flipped byte in the package, for both forms.
  for (const bool legacy : {false, true}) {
    const std::string signature = key_.sign(package(), trusted_comment_for("0.2.0"), legacy);
    std::string bytes = read_file(package());
    bytes[bytes.size() / 2] ^= 0x01;
    write_file(package(), bytes);
    auto verified = verify(signature);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "the signature does not match the package");
    bytes[bytes.size() / 2] ^= 0x01;
    write_file(package(), bytes);
  }

  // Another key.
  SigningKey stranger;
  auto foreign = verify(stranger.sign(package(), trusted_comment_for("0.2.0")));
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().starts_with("the package was signed with another key (key id ")) << foreign.error();

  // A validly signed package of another version.
  auto replayed = verify(key_.sign(package(), trusted_comment_for("0.1.9")));
  ASSERT_FALSE(replayed);
  EXPECT_EQ(replayed.error(),
            "the package is signed for another release: \"velmarin-desktop 0.1.9 linux x86_64\", expected "
            "\"velmarin-desktop 0.2.0 linux x86_64\"");

  // The trusted comment changed after signing: the global signature fails.
  std::string edited = signature_file;
  const auto at = edited.find("0.2.0");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 5, "0.3.0");
  auto forged = verify(to_base64(edited), trusted_comment_for("0.3.0"));
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error(), "the trusted comment's signature does not match");

  // Unreadable signatures.
  for (const auto& [signature, why] : std::vector<std::pair<std::string, std::string>>{
           {"not base64!", "invalid signature: not base64"},
           {to_base64("untrusted comment: x\n"), "invalid signature: expected four lines"},
           {to_base64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"),
            "invalid signature: the signature line is malformed"},
       }) {
    auto verified = verify(signature);
    ASSERT_FALSE(verified) << why;
    EXPECT_EQ(verified.error(), why);
  }
  EXPECT_TRUE(verify(good)) << "the package itself is fine";
}

TEST_F(SignatureTest, PublicKeySettingIsReadStrictly) {
  // minisign writes the key id without leading zeros, so the file's length varies.
  EXPECT_TRUE(parse_public_key(key_.setting())) << "the base64 of a public-key file";
  for (const auto& [setting, why] : std::vector<std::pair<std::string, std::string>>{
           {"", "invalid public key: no minisign public-key file"},
           {"%%%", "invalid public key: not base64"},
           {to_base64("untrusted comment: k\nRWQ=\n"), "invalid public key: the key line is malformed"},
       }) {
    auto parsed = parse_public_key(setting);
    ASSERT_FALSE(parsed) << setting;
    EXPECT_EQ(parsed.error(), why);
  }
}

}  // namespace
}  // namespace velmarin::update::testing
