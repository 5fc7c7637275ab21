// The band cache: most recently used bands kept, the stored form trusted
// only whole and unaltered, and its file private to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "band_cache.h"
#include "band_cache_file.h"
#include "support/scoped_environment.h"
#include "support/temporary_directory.h"

namespace velmarin::capture_helper {
namespace {

namespace fs = std::filesystem;

BandKey key_of(int n) {
  BandKey key{};
  key[0] = static_cast<std::uint8_t>(n);
  key[1] = static_cast<std::uint8_t>(n >> 8);
  return key;
}

std::vector<Observation> lines_of(const std::string& text, double confidence = 0.875) {
  return {Observation{Candidate{text, confidence}}, Observation{}};
}

TEST(BandKey, DependsOnThePixelsAndShapeOfTheBandAlone) {
  GreyImage image{4, 6, std::vector<std::uint8_t>(24, 255)};
  const BandKey top = band_key(image, {0, 3, 0, 4});
  EXPECT_EQ(band_key(image, {3, 3, 0, 4}), top) << "the same pixels elsewhere are the same band";
  EXPECT_NE(band_key(image, {0, 2, 0, 4}), top);
  EXPECT_NE(band_key(image, {0, 3, 0, 3}), top);
  const BandKey piece = band_key(image, {0, 3, 1, 2});
  image.pixels[4] = 0;  // row 1, column 0: outside the piece
  EXPECT_EQ(band_key(image, {0, 3, 1, 2}), piece);
  EXPECT_NE(band_key(image, {0, 3, 0, 4}), top);
  image.pixels[6] = 0;  // row 1, column 2: inside it
  EXPECT_NE(band_key(image, {0, 3, 1, 2}), piece);
}

TEST(BandCache, KeepsTheMostRecentlyUsedBands) {
  BandCache cache("recognition");
  for (int n = 0; n < static_cast<int>(BandCache::kCapacity); ++n) cache.insert(key_of(n), lines_of("band"));
  ASSERT_NE(cache.find(key_of(0)), nullptr);  // used again: now the most recent
  cache.insert(key_of(9999), lines_of("new"));

  EXPECT_EQ(cache.size(), BandCache::kCapacity);
  EXPECT_NE(cache.find(key_of(0)), nullptr);
  EXPECT_EQ(cache.find(key_of(1)), nullptr) << "the least recently used band goes";
  ASSERT_NE(cache.find(key_of(9999)), nullptr);
  EXPECT_EQ(cache.find(key_of(9999))->front().best->text, "new");
}

TEST(BandCache, ADifferentDataFileDropsEveryText) {
  BandCache cache("recognition");
  cache.use_data_file("/data/one/eng.traineddata");
  cache.insert(key_of(1), lines_of("old"));
  cache.use_data_file("/data/one/eng.traineddata");
  EXPECT_EQ(cache.size(), 1u);
  cache.use_data_file("/data/two/eng.traineddata");
  EXPECT_EQ(cache.size(), 0u);
}

class StoredForm : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(data_file()) << "recognition data";
    cache_.use_data_file(data_file().string());
    cache_.insert(key_of(1), lines_of("first line", 0.1 + 0.2));
    cache_.insert(key_of(2), {});
    cache_.insert(key_of(3), lines_of("caf\xc3\xa9 \n with a line feed", 1.0 / 3.0));
  }
  fs::path data_file() const { return folder_.path() / "eng.traineddata"; }

  testing::TemporaryDirectory folder_;
  BandCache cache_{"recognition"};
};

TEST_F(StoredForm, ComesBackExactlyInTheSameOrder) {
  std::optional<BandCache> back = BandCache::decode(cache_.encode(), "recognition");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->encode(), cache_.encode());
  EXPECT_EQ(back->data_file(), data_file().string());
  const std::vector<Observation>* lines = back->find(key_of(3));
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ(lines->front().best->text, "caf\xc3\xa9 \n with a line feed");
  EXPECT_EQ(lines->front().best->confidence, 1.0 / 3.0);
  EXPECT_FALSE(lines->back().best);
  ASSERT_NE(back->find(key_of(2)), nullptr);
  EXPECT_TRUE(back->find(key_of(2))->empty());
}

struct Damage {
  std::string name;
  std::function<void(std::string& bytes, const fs::path& data_file)> apply;
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class DamagedStoredForm : public StoredForm, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStoredForm, IsNotUsed) {
  std::string bytes = cache_.encode();
  GetParam().apply(bytes, data_file());
  EXPECT_FALSE(BandCache::decode(bytes, "recognition"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStoredForm,
    ::testing::Values(Damage{"empty", [](std::string& bytes, const fs::path&) { bytes.clear(); }},
                      Damage{"cut_short", [](std::string& bytes, const fs::path&) { bytes.resize(bytes.size() / 2); }},
                      Damage{"one_byte_more", [](std::string& bytes, const fs::path&) { bytes.push_back('\0'); }},
                      Damage{"a_text_altered",
                             [](std::string& bytes, const fs::path&) { bytes[bytes.find("first")] = 'F'; }},
                      Damage{"another_recognition",
                             [](std::string& bytes, const fs::path&) {
                               std::optional<BandCache> other = BandCache::decode(bytes, "recognition");
                               BandCache renamed("other recognition");
                               renamed.use_data_file(other->data_file());
                               renamed.insert(key_of(1), lines_of("first line"));
                               bytes = renamed.encode();
                             }},
                      Damage{"data_file_replaced",
                             [](std::string&, const fs::path& data_file) {
                               fs::remove(data_file);
                               std::ofstream(data_file) << "newer recognition data";
                             }},
                      Damage{"data_file_gone", [](std::string&, const fs::path& data_file) { fs::remove(data_file); }}),
    [](const auto& info) { return info.param.name; });

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class CacheFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::permissions(runtime_.path(), fs::perms::owner_all); }

  testing::TemporaryDirectory runtime_;
  testing::ScopedEnvironment environment_{{{"XDG_RUNTIME_DIR", runtime_.path().string()}}};
};

TEST_F(CacheFile, IsPrivateAndReplacedWhole) {
  std::optional<fs::path> file = band_cache_file();
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, runtime_.path() / "velmarin-capture" / "band-cache");
  EXPECT_EQ(mode_of(file->parent_path()), 0700u);

  BandCache cache("recognition");
  cache.insert(key_of(1), lines_of("line"));
  ::umask(0);  // the file's mode must not depend on the umask
  ASSERT_TRUE(save_band_cache(*file, cache));
  ::umask(022);
  ASSERT_TRUE(save_band_cache(*file, cache));
  EXPECT_EQ(mode_of(*file), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(file->parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
  EXPECT_EQ(load_band_cache(*file, "recognition").size(), 1u);
  EXPECT_EQ(load_band_cache(*file, "another recognition").size(), 0u);
}

TEST_F(CacheFile, OneOpenToOthersOrALinkIsNotRead) {
  std::optional<fs::path> file = band_cache_file();
  ASSERT_TRUE(file);
  BandCache cache("recognition");
  cache.insert(key_of(1), lines_of("line"));
  ASSERT_TRUE(save_band_cache(*file, cache));

  fs::permissions(*file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  EXPECT_EQ(load_band_cache(*file, "recognition").size(), 0u);

  const fs::path elsewhere = runtime_.path() / "elsewhere";
  ASSERT_TRUE(save_band_cache(elsewhere, cache));
  fs::remove(*file);
  fs::create_symlink(elsewhere, *file);
  EXPECT_EQ(load_band_cache(*file, "recognition").size(), 0u);
}

TEST_F(CacheFile, NoneInARuntimeFolderOpenToOthers) {
  fs::permissions(runtime_.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  EXPECT_FALSE(band_cache_file());
  fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory(runtime_.path() / "velmarin-capture");
  fs::permissions(runtime_.path() / "velmarin-capture", fs::perms::all, fs::perm_options::replace);
  EXPECT_FALSE(band_cache_file());
}

}  // namespace
}  // namespace velmarin::capture_helper
