/*
 * Runs one lend and take-back cycle on real files under the temp directory, which takes root, and
 * reads the owners back from the file system after each step. A link on the disk names a file
 * outside it, so the test can tell a link whose own owner changed from one that was followed.
 */
#include "server/sandbox/disk_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace server::sandbox {
namespace {

namespace fs = std::filesystem;

// lstat describes a link itself, so the check on LINK sees the link's own owner and not that of
// the file it names.
struct stat statOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(DiskOwner, LendsTheDiskAndItsEntriesButNoLinkTargetAndTakesThemBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const fs::path root = fs::temp_directory_path() / ("iskarn-owner-" + std::to_string(::getpid()));
  const fs::path disk = root / "disk", outside = root / "outside", recording = root / "recording";
  fs::create_directories(disk);
  std::ofstream(disk / "ISKARN90.LOG") << "";
  std::ofstream(outside) << "the server's";
  std::ofstream(recording) << "";
  // A link a game left on its disk: lending the disk again must not hand over what it names.
  fs::create_symlink(outside, disk / "LINK");

  std::string error;
  ASSERT_TRUE(lendToGame({disk.string(), recording.string()}, 60100, 60100, error)) << error;
  for (const fs::path& lent : {disk, disk / "ISKARN90.LOG", disk / "LINK", recording}) {
    EXPECT_EQ(statOf(lent).st_uid, 60100u) << lent;
    EXPECT_EQ(statOf(lent).st_gid, 60100u) << lent;
  }
  // The mask drops the file type bits; 0700 leaves the disk open to its owner alone.
  EXPECT_EQ(statOf(disk).st_mode & 07777, 0700u);
  EXPECT_EQ(statOf(outside).st_uid, 0u);

  ASSERT_TRUE(takeBackFromGame({disk.string(), recording.string()}, error)) << error;
  for (const fs::path& back : {disk, disk / "ISKARN90.LOG", disk / "LINK", recording}) {
    EXPECT_EQ(statOf(back).st_uid, 0u) << back;
  }
  EXPECT_FALSE(lendToGame({(root / "missing").string()}, 60100, 60100, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  fs::remove_all(root);
}

}  // namespace
}  // namespace server::sandbox
