// Outputs appear complete or not at all, never over an existing file unless allowed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "cli/media_out/pending_file.h"
#include "tests/cli/support/media.h"

namespace {

namespace fs = std::filesystem;

// Takes cli::PendingFile through creation, writing to temp_path, and then Commit, destruction or a
// signal, and looks at what the folder holds afterwards. Most tests run with both Create, which is
// expected to give a file without a name, and CreateNamed, whose temporary file can be seen in the
// folder. Tests that count entries after a commit reset the object first, so leftovers its
// destructor should remove are not counted too early. The signal test needs a real process to
// kill, so it forks a child and keeps step with it through two pipes.
std::string Folder(const std::string& name) { return cli_test::EmptyFolder(name); }

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Entries(const std::string& folder) {
  // The iterator skips only "." and "..", so a hidden temporary file is counted too.
  return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PendingFile, TheFileIsOutOfSightUntilCommitted) {
  for (bool named : {false, true}) {
    for (bool overwrite : {false, true}) {
      const std::string folder = Folder("commit");
      std::unique_ptr<cli::PendingFile> file;
      const auto create = named ? cli::PendingFile::CreateNamed : cli::PendingFile::Create;
      ASSERT_TRUE(create(folder + "/out.png", overwrite, &file).ok());
      // Create must really give an unnamed file, so the test folder has to lie on a file system
      // that supports them.
      EXPECT_EQ(file->unnamed(), !named);
      if (named) {
        EXPECT_EQ(fs::path(file->temp_path()).parent_path(), fs::path(folder));
      } else {
        EXPECT_EQ(Entries(folder), 0) << "an unnamed file has no entry in the folder";
      }
      EXPECT_FALSE(fs::exists(folder + "/out.png"));
      // Even an unnamed file has a path that can be opened for writing, so callers treat both
      // kinds alike.
      Write(file->temp_path(), "done");
      ASSERT_TRUE(file->Commit().ok());
      file.reset();
      EXPECT_EQ(Read(folder + "/out.png"), "done");
      EXPECT_EQ(Entries(folder), 1);
      struct stat st {};
      ASSERT_EQ(stat((folder + "/out.png").c_str(), &st), 0);
      // Group read is the bit that a private temporary file of mode 0600 would lack.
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
    // The scope above ended without Commit, so the destructor dropped the half-written file and
    // the old output was never touched.
    EXPECT_EQ(Read(folder + "/old.png"), "old");
    EXPECT_EQ(Entries(folder), 1);
  }
}

TEST(PendingFile, AnExistingOutputIsKeptUnlessOverwriteIsAllowed) {
  for (const auto create : {cli::PendingFile::Create, cli::PendingFile::CreateNamed}) {
    const std::string folder = Folder("exists");
    Write(folder + "/out.png", "old");
    std::unique_ptr<cli::PendingFile> file;
    // The refusal comes at creation, before any rendering time is spent.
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
    // The other file is made after creation found the name free, so only a second check, in
    // Commit, can notice it.
    Write(folder + "/out.png", "theirs");
    const cli::Status status = file->Commit();
    EXPECT_NE(status.message().find("appeared while rendering"), std::string::npos)
        << status.message();
    file.reset();
    EXPECT_EQ(Read(folder + "/out.png"), "theirs");
    EXPECT_EQ(Entries(folder), 1);
  }
}

// The names in folder, for a failure message.
std::string Listing(const std::string& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder))
    names += " " + entry.path().filename().string();
  return names;
}

// The child's part of a run stopped while writing: a program started with the signals at their
// defaults makes a named pending file for path, writes half of it, says so on ready and waits,
// the file open, until a signal ends it (or the test's end of hold closes).
[[noreturn]] void WriteHalfAndWait(const std::string& path, int ready, int hold) {
  // An ignored signal stays ignored across fork, as SIGHUP does under nohup, and would then not
  // end the child.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
  cli::PendingFile::CleanUpOnSignals();
  std::unique_ptr<cli::PendingFile> file;
  // _exit leaves at once, without running the exit handlers and buffered output the child copied
  // from the test program. The codes 2, 3 and 4 tell where it stopped.
  if (!cli::PendingFile::CreateNamed(path, true, &file).ok()) _exit(2);
  const int fd = open(file->temp_path().c_str(), O_WRONLY | O_CLOEXEC);
  // The byte on ready goes out only after "half" is written, so the parent's signal finds a file
  // in progress.
  if (fd < 0 || write(fd, "half", 4) != 4 || write(ready, "w", 1) != 1) _exit(3);
  char byte = 0;
  while (read(hold, &byte, 1) < 0 && errno == EINTR) {
  }
  _exit(4);
}

// Where a file system has no unnamed files, a run stopped by a signal while it writes the
// output removes the hidden pending file, leaves the old output as it was and still ends by
// the signal.
TEST(PendingFile, ASignalRemovesANamedFileAndLeavesTheOldOutput) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool old : {true, false}) {
      const std::string folder = Folder("signalled");
      if (old) Write(folder + "/out.png", "old");
      int ready[2];
      int hold[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(hold), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child closes the ends it does not use. If it kept hold[1], its read on hold could
        // never see the end of the pipe.
        close(ready[0]);
        close(hold[1]);
        WriteHalfAndWait(folder + "/out.png", ready[1], hold[0]);
      }
      // With the parent's copy closed, a child that dies early makes the read below return 0
      // instead of blocking for ever.
      close(ready[1]);
      close(hold[0]);
      char byte = 0;
      const bool writing = read(ready[0], &byte, 1) == 1;
      if (writing) kill(child, signal);
      close(hold[1]);  // a child that was not signalled ends now
      int status = 0;
      // The child is collected before the result is judged, so a failed check leaves no process
      // behind.
      ASSERT_EQ(waitpid(child, &status, 0), child);
      close(ready[0]);
      ASSERT_TRUE(writing) << "the child ended with " << status << " before it was writing";
      // True only if the signal itself ended the child; one that cleaned up and then exited with a
      // code would fail.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
          << "signal " << signal << ": the child's status is " << status;
      if (old) {
        EXPECT_EQ(Read(folder + "/out.png"), "old") << "signal " << signal;
      }
      EXPECT_EQ(Entries(folder), old ? 1 : 0) << "signal " << signal << " left" << Listing(folder);
    }
  }
}

// Overwriting is allowed in each case, so the refusals are about the place and not about something
// already being there. The folder alone and the folder with a trailing slash get different
// messages.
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
