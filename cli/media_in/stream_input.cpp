/*
 * Judges an input by its file type alone, without opening it, since opening a fifo can itself
 * block.
 */
#include "cli/media_in/stream_input.h"

#include <sys/stat.h>

namespace cli {

Status RefuseStreamInput(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a fifo counts as a fifo; whatever makes stat fail,
  // not just a missing file, passes as Ok.
  if (path.empty() || stat(path.c_str(), &st) != 0) return Status::Ok();
  // Directories pass here too, left for the later open to judge.
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)) return Status::Ok();
  const char* what = S_ISFIFO(st.st_mode)   ? "a fifo (named pipe)"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                                            : "not a file";
  return Status::InputError("the input " + path + " is " + what +
                            ", which could keep the renderer waiting forever; give - and send it "
                            "to standard input (< " +
                            path + ") to read it once in whole");
}

}  // namespace cli
