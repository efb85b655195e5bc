// Outputs appear complete or not at all, never over an existing file unless allowed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli/media_out/pending_file.h"
#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

std::string Folder(const std::string& name) {
  const std::string folder = cli_test::WorkDir() + "/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Entries(const std::string& folder) {
  return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PendingFile, TheFileIsOutOfSightUntilCommitted) {
  for (bool named : {false, true}) {
    for (bool overwrite : {false, true}) {
      const std::string folder = Folder("commit");
      std::unique_ptr<cli::PendingFile> file;
      const auto create = named ? cli::PendingFile::CreateNamed : cli::PendingFile::Create;
      ASSERT_TRUE(create(folder + "/out.png", overwrite, &file).ok());
      EXPECT_EQ(file->unnamed(), !named);
      if (named) {
        EXPECT_EQ(fs::path(file->temp_path()).parent_path(), fs::path(folder));
      } else {
        EXPECT_EQ(Entries(folder), 0) << "an unnamed file has no entry in the folder";
      }
      EXPECT_FALSE(fs::exists(folder + "/out.png"));
      Write(file->temp_path(), "done");
      ASSERT_TRUE(file->Commit().ok());
      file.reset();
      EXPECT_EQ(Read(folder + "/out.png"), "done");
      EXPECT_EQ(Entries(folder), 1);
      struct stat st {};
      ASSERT_EQ(stat((folder + "/out.png").c_str(), &st), 0);
      EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the output is as readable as any new file";
    }
  }
}

TEST(PendingFile, AbandonedWorkLeavesNothingBehind) {
  for (const auto create : {cli::PendingFile::Create, cli::PendingFile::CreateNamed}) {
    const std::string folder = Folder("abandon");
    Write(folder + "/old.png", "old");
    {
      std::unique_ptr<cli::PendingFile> file;
      ASSERT_TRUE(create(folder + "/old.png", true, &file).ok());
      Write(file->temp_path(), "half");
    }
    EXPECT_EQ(Read(folder + "/old.png"), "old");
    EXPECT_EQ(Entries(folder), 1);
  }
}

TEST(PendingFile, AnExistingOutputIsKeptUnlessOverwriteIsAllowed) {
  for (const auto create : {cli::PendingFile::Create, cli::PendingFile::CreateNamed}) {
    const std::string folder = Folder("exists");
    Write(folder + "/out.png", "old");
    std::unique_ptr<cli::PendingFile> file;
    const cli::Status refused = create(folder + "/out.png", false, &file);
    EXPECT_NE(refused.message().find("already exists; give -y to overwrite it"), std::string::npos)
        << refused.message();
    ASSERT_TRUE(create(folder + "/out.png", true, &file).ok());
    Write(file->temp_path(), "new");
    ASSERT_TRUE(file->Commit().ok());
    file.reset();
    EXPECT_EQ(Read(folder + "/out.png"), "new");
    EXPECT_EQ(Entries(folder), 1);
  }
}

TEST(PendingFile, AnOutputThatAppearsMeanwhileIsNotReplaced) {
  for (const auto create : {cli::PendingFile::Create, cli::PendingFile::CreateNamed}) {
    const std::string folder = Folder("race");
    std::unique_ptr<cli::PendingFile> file;
    ASSERT_TRUE(create(folder + "/out.png", false, &file).ok());
    Write(file->temp_path(), "mine");
    Write(folder + "/out.png", "theirs");
    const cli::Status status = file->Commit();
    EXPECT_NE(status.message().find("appeared while rendering"), std::string::npos)
        << status.message();
    file.reset();
    EXPECT_EQ(Read(folder + "/out.png"), "theirs");
    EXPECT_EQ(Entries(folder), 1);
  }
}

TEST(PendingFile, PlacesThatCannotHoldTheOutputAreNamed) {
  const std::string folder = Folder("bad");
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {folder + "/missing/out.png", "cannot write the output"},
      {folder, "is a folder"},
      {folder + "/", "names no file"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<cli::PendingFile> file;
    const cli::Status status = cli::PendingFile::Create(c.path, true, &file);
    EXPECT_NE(status.message().find(c.says), std::string::npos)
        << c.path << ": " << status.message();
  }
}

}  // namespace
