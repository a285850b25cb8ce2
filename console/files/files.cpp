// Sequential text files in the data directory. Input files are read whole at open; output goes to
// a new file beside the old one and replaces it only when complete (written, flushed to disk and
// renamed), so a failed write never loses what was there.
#include "console/files/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "console/console.h"
#include "console/files/field_reader.h"

namespace console {
namespace {

// Implements numbered file access for programs, with each open file held in one slot of gFiles
// from its open call until it is closed, discarded or fails a write. Input is taken into memory at
// open and served field by field through a FieldReader; output records go through writeAll to a
// temporary file that closeFile finishes and renames. Names pass through fileNamePart and dataPath
// before they reach the disk. Errors go to fatalError, which leaves by a ProgramEnd exception, so
// clean-up has to happen before that call.
constexpr int kMaxFiles = 15;

// One slot's state. For input only name and reader are used; for output, target, temporary and fd
// describe the unfinished replacement, and fd is -1 whenever no descriptor is owned.
struct OpenFile {
  std::string name;  // as the program gave it, for the error report
  bool output = false;
  std::unique_ptr<FieldReader> reader;  // input
  std::filesystem::path target;         // output: the file it will replace
  std::filesystem::path temporary;      // output: the new file being written
  int fd = -1;
  bool holdsSignals = false;  // output: termination signals wait until it is closed or given up
};

// Indexed directly by file number, so slot 0 stays empty. A null slot means the number is free.
std::array<std::unique_ptr<OpenFile>, kMaxFiles + 1> gFiles;

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 may have.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool nameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '$' ||
         c == '#' || c == '!' || c == '~';
}

// The error text for a failed write, create or rename.
std::string writeErrorText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    // Arrives as an ordinary error because runMain ignores SIGXFSZ.
    case EFBIG:  // the file-size limit
      return "Disk full";
    case EROFS:
    case EACCES:
    case EPERM:
      return "Disk Write Protect";
    case ENOENT:
    case ENOTDIR:
      return "Disk not Ready";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case EIO:
      return "Device I/O Error";
    // Also covers a rename onto a directory, for example.
    default:
      return "Disk Media Error";
  }
}

std::string describe(const std::string& operation, const std::string& name, int error = 0) {
  std::string where = operation + " " + name;
  if (error != 0) where += std::string(" (") + std::strerror(error) + ")";
  return where;
}

// The returned reference dies with the slot, so it must not be used after gFiles[fileNo] is reset.
OpenFile& openFile(int fileNo, const char* operation) {
  if (fileNo < 1 || fileNo > kMaxFiles || !gFiles[fileNo]) {
    fatalError("Bad file number", std::string(operation) + " #" + std::to_string(fileNo));
  }
  return *gFiles[fileNo];
}

// The open input file `fileNo`; an output file there is "Bad file mode".
OpenFile& inputFile(int fileNo, const char* operation) {
  OpenFile& file = openFile(fileNo, operation);
  if (file.output) fatalError("Bad file mode", describe(operation, file.name));
  return file;
}

[[noreturn]] void readError(const char* text, int line, const OpenFile& file,
                            const std::string& detail = "") {
  fatalError(text, "readFields line " + std::to_string(line) + " of " + file.name + detail);
}

void checkFreeNumber(int fileNo, std::string_view name, const char* operation) {
  if (fileNo < 1 || fileNo > kMaxFiles) {
    fatalError("Bad file number", describe(operation, std::string(name)));
  }
  if (gFiles[fileNo]) fatalError("File already open", describe(operation, std::string(name)));
}

void requireDataDirectory(const char* operation, std::string_view name) {
  // The error_code overload makes a failed lookup count as "no directory" instead of throwing a
  // filesystem exception.
  std::error_code error;
  if (!std::filesystem::is_directory(dataDirectory(), error)) {
    fatalError("Disk not Ready", describe(operation, std::string(name)) + ": the data directory " +
                                     dataDirectory().string() + " does not exist");
  }
}

// A hang-up of the terminal or a kill arriving while an output file is written would end the
// program with the new file half written beside the old one. Those signals are held while any
// output file is open and act as before once it is complete or given up.
int gOutputsHoldingSignals = 0;
// Only meaningful while gOutputsHoldingSignals is above 0.
sigset_t gMaskBeforeOutput;

void holdTerminationSignals(OpenFile& file) {
  // Only the first output saves the mask. With two outputs open, a second save would record the
  // already blocked mask, and the last release would then restore that and leave the signals
  // blocked.
  if (gOutputsHoldingSignals++ == 0) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &gMaskBeforeOutput);
  }
  file.holdsSignals = true;
}

void releaseTerminationSignals(OpenFile& file) {
  // The flag makes a repeated release harmless, so the shared count drops once per output file.
  if (!file.holdsSignals) return;
  file.holdsSignals = false;
  if (--gOutputsHoldingSignals == 0) ::pthread_sigmask(SIG_SETMASK, &gMaskBeforeOutput, nullptr);
}

// Gives up an output file without touching the file it was to replace.
void abandonOutput(OpenFile& file) {
  // closeFile sets fd to -1 after its own close, so this does not close a descriptor number twice.
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  ::unlink(file.temporary.c_str());
  // Comes last: a held signal may end the program right here, and by now the temporary file is
  // gone.
  releaseTerminationSignals(file);
}

// Writes the bytes completely or gives up the output, frees the slot and ends in a fatal error.
void writeAll(int fileNo, const std::string& bytes) {
  OpenFile& file = openFile(fileNo, "writeRecord");
  if (!file.output) fatalError("Bad file mode", describe("writeRecord", file.name));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    // Interrupted before anything was written; the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; it is treated as a full disk so that the loop cannot
      // spin.
      const int error = n < 0 ? errno : ENOSPC;
      // Copied because the reset below destroys the file that owns the name.
      const std::string name = file.name;
      abandonOutput(file);
      gFiles[fileNo].reset();
      fatalError(writeErrorText(error), describe("writing", name, error));
    }
    // A write may take only part: if 60 of 100 bytes went out, the next round sends the remaining
    // 40.
    done += static_cast<size_t>(n);
  }
}

[[noreturn]] void refuseLink(const char* operation, std::string_view name,
                             const std::filesystem::path& path) {
  fatalError("Disk Media Error", describe(operation, std::string(name)) + ": " + path.string() +
                                     " is a symbolic link, which the game does not follow");
}

// A new file that replaces an old one keeps the old one's mode, and its owner and group where
// the process may give them; a file with no forerunner gets 0644 less the umask.
void takeOverAccess(int fd, const std::filesystem::path& target) {
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Ownership first: a change of owner clears the set-id bits that the mode then restores.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd, old.st_mode & 07777);
    return;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0644 & ~mask);
}

// The name of the new file that output to `target` is written under until it is complete.
std::string temporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".new-";
}

}  // namespace

std::filesystem::path dataDirectory() {
  // A variable that is set but empty counts as unset, here and for the two below.
  if (const char* data = std::getenv("ISKARN_DATA"); data && *data) return data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "iskarn";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local/share/iskarn";
}

std::optional<std::string> fileNamePart(std::string_view name) {
  if (name.size() < 3 || std::toupper(static_cast<unsigned char>(name[0])) != 'A' ||
      name[1] != ':') {
    return std::nullopt;
  }
  const std::string_view rest = name.substr(2);
  // The first dot splits the name. In "A:../ETC.TXT" it is at position 0, so the base is empty and
  // the name is refused; a second dot lands in the extension, where nameCharacter rejects it, as
  // it does a slash.
  const size_t dot = rest.find('.');
  const std::string_view base = rest.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  for (char c : base) {
    if (!nameCharacter(c)) return std::nullopt;
  }
  for (char c : extension) {
    if (!nameCharacter(c)) return std::nullopt;
  }
  // "a:iskarn90.log" gives "ISKARN90.LOG", and "A:NAME" gives "NAME".
  return upper(dot == std::string_view::npos ? base : rest);
}

std::filesystem::path dataPath(std::string_view name) {
  const std::optional<std::string> part = fileNamePart(name);
  if (!part) fatalError("Bad file name", "\"" + std::string(name) + "\"");
  const std::filesystem::path directory = dataDirectory();
  std::error_code error;
  // If the directory cannot be listed the loop does not run, and the upper-case path is returned.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (upper(entry.path().filename().string()) == *part) return entry.path();
  }
  return directory / *part;
}

void openInput(int fileNo, std::string_view name) {
  checkFreeNumber(fileNo, name, "openInput");
  requireDataDirectory("openInput", name);
  const std::filesystem::path path = dataPath(name);
  // The disk's own files are read where they are, never through a link to elsewhere.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) refuseLink("openInput", name, path);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd >= 0) ::close(fd);
    fatalError("File not found", describe("openInput", std::string(name)));
  }
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      fatalError("Disk Media Error", describe("openInput", std::string(name), error));
    }
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  auto file = std::make_unique<OpenFile>();
  file->name = std::string(name);
  file->reader = std::make_unique<FieldReader>(std::move(bytes));
  gFiles[fileNo] = std::move(file);
}

void openOutput(int fileNo, std::string_view name) {
  checkFreeNumber(fileNo, name, "openOutput");
  requireDataDirectory("openOutput", name);
  auto file = std::make_unique<OpenFile>();
  file->name = std::string(name);
  file->output = true;
  file->target = dataPath(name);
  std::string pattern =
      (file->target.parent_path() / (temporaryPrefix(file->target) + "XXXXXX")).string();
  holdTerminationSignals(*file);
  file->fd = ::mkstemp(pattern.data());
  if (file->fd < 0) {
    const int error = errno;
    releaseTerminationSignals(*file);
    fatalError(writeErrorText(error), describe("openOutput", file->name, error));
  }
  takeOverAccess(file->fd, file->target);
  file->temporary = pattern;
  gFiles[fileNo] = std::move(file);
}

bool atEnd(int fileNo) { return inputFile(fileNo, "atEnd").reader->atEnd(); }

std::string readStringField(int fileNo) {
  const OpenFile& file = inputFile(fileNo, "readFields");
  // Taken before the read, which may move past the line end and so report the wrong line.
  const int line = file.reader->line();
  std::optional<std::string> field = file.reader->readString();
  if (!field) readError("Input past end", line, file);
  return *field;
}

// Running out of data is fatal, while text that is not a number returns nullopt for the caller to
// handle. An empty field is the number 0, not nullopt.
std::optional<float> tryReadNumberField(int fileNo) {
  const OpenFile& file = inputFile(fileNo, "readFields");
  const int line = file.reader->line();
  bool invalid = false;
  std::optional<float> value = file.reader->readNumber(invalid);
  if (!value) readError("Input past end", line, file);
  if (invalid) return std::nullopt;
  return value;
}

float readNumberField(int fileNo) {
  const OpenFile& file = inputFile(fileNo, "readFields");
  const int line = file.reader->line();
  const std::optional<float> value = tryReadNumberField(fileNo);
  if (!value) readError("Type mismatch", line, file, ": a number was expected");
  return *value;
}

// Builds the whole line first: the items "BRAND", 150 and -2.5 become "BRAND",150,-2.5 with the
// quotes kept around the text. No items give a bare line end.
void writeRecord(int fileNo, const std::vector<FieldValue>& items) {
  std::string line;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ',';
    if (const auto* text = std::get_if<std::string>(&items[i])) {
      line += '"' + *text + '"';
    } else {
      line += recordNumberText(std::get<float>(items[i]));
    }
  }
  writeAll(fileNo, line + "\r\n");
}

void closeFile(int fileNo) {
  // Closing a number that is not open does nothing, which lets closeAllFiles run over every slot.
  if (fileNo < 1 || fileNo > kMaxFiles || !gFiles[fileNo]) return;
  if (gFiles[fileNo]->output) {
    // The end byte 26, where FieldReader stops. writeAll may free the slot on failure, so the
    // reference is taken only afterwards.
    writeAll(fileNo, "\x1a");
    OpenFile& file = *gFiles[fileNo];
    int error = 0;
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(file.fd) != 0) error = errno;
    // Runs even after a failed fsync, so the descriptor is released; the first error is the one
    // reported.
    if (::close(file.fd) != 0 && error == 0) error = errno;
    file.fd = -1;
    if (error == 0 && ::rename(file.temporary.c_str(), file.target.c_str()) != 0) error = errno;
    if (error != 0) {
      const std::string name = file.name;
      abandonOutput(file);
      gFiles[fileNo].reset();
      fatalError(writeErrorText(error), describe("closeFile", name, error));
    }
    // Make the rename itself durable.
    const int directory = ::open(file.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    // Failures from here on are ignored, since the new file is already in place.
    if (directory >= 0) {
      ::fsync(directory);
      ::close(directory);
    }
    releaseTerminationSignals(file);
  }
  gFiles[fileNo].reset();
}

// An output that cannot be completed throws out of the loop and leaves higher numbers open;
// closeFilesAtEnd catches this and discards them.
void closeAllFiles() {
  for (int fileNo = 1; fileNo <= kMaxFiles; ++fileNo) closeFile(fileNo);
}

void removeAbandonedOutputs(std::string_view name, std::filesystem::file_time_type lockedAt) {
  const std::filesystem::path target = dataPath(name);
  const std::string prefix = temporaryPrefix(target);
  constexpr size_t kRandomPart = 6;  // mkstemp's XXXXXX
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
    const std::string file = entry.path().filename().string();
    if (file.size() != prefix.size() + kRandomPart || file.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    std::error_code statError;
    if (!entry.is_regular_file(statError) || entry.is_symlink(statError)) continue;
    const auto written = entry.last_write_time(statError);
    if (!statError && written < lockedAt) std::filesystem::remove(entry.path(), statError);
  }
}

// Reports no errors, so it can be called while another failure is being handled.
void discardAllFiles() {
  for (auto& file : gFiles) {
    if (file && file->output) abandonOutput(*file);
    file.reset();
  }
}

}  // namespace console
