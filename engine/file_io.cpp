#include "engine/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

namespace tarn2lumora {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status OsError(const std::string& what, const std::string& path, int error) {
  return Status::Error(what + " " + Quoted(path) + ": " +
                       std::strerror(error));
}

}  // namespace

Status ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data) {
  data->clear();
  // Looked at before opening: opening a named pipe waits for a writer that
  // may never come. A name that cannot be looked at is left to fopen, whose
  // error says why.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!ec && !std::filesystem::is_regular_file(status)) {
    return Status::Error("cannot read " + Quoted(path) +
                         ": not a regular file");
  }
  errno = 0;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return OsError("cannot open", path, errno);
  if (ec) return Status::Error("cannot measure " + Quoted(path) + ": " + ec.message());

  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Status::Error("cannot measure " + Quoted(path) + ": " + ec.message());

  try {
    data->resize(size);
  } catch (const std::bad_alloc&) {
    return Status::Error("cannot hold " + Quoted(path) + " in memory (" +
                         std::to_string(size) + " bytes)");
  } catch (const std::length_error&) {
    return Status::Error("cannot hold " + Quoted(path) + " in memory (" +
                         std::to_string(size) + " bytes)");
  }

  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  errno = 0;
  const std::size_t read = std::fread(data->data(), 1, data->size(), file.get());
  if (read != data->size()) {
    const int error = errno;
    const bool failed = std::ferror(file.get()) != 0;
    data->clear();
    data->shrink_to_fit();
    if (failed) return OsError("cannot read", path, error);
    return Status::Error("cannot read " + Quoted(path) + ": it shrank from " +
                         std::to_string(size) + " to " + std::to_string(read) +
                         " bytes while being read");
  }
  return Status::Ok();
}

bool EntryExists(const std::string& path) {
  std::error_code ec;
  // A name that cannot be looked at counts as present.
  return std::filesystem::symlink_status(path, ec).type() !=
         std::filesystem::file_type::not_found;
}

namespace {

// Stores `bytes` in the open `file` with one write and closes it. On failure
// the partly written file is removed.
Status WriteAndClose(std::FILE* file, const std::string& path,
                     std::string_view bytes) {
  std::setvbuf(file, nullptr, _IONBF, 0);
  errno = 0;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  int error = errno;
  const bool write_failed = written != bytes.size();
  errno = 0;
  const bool close_failed = std::fclose(file) != 0;
  if (!write_failed && close_failed) error = errno;
  if (write_failed || close_failed) {
    std::remove(path.c_str());
    if (error == 0) error = EIO;
    return OsError("cannot write", path, error);
  }
  return Status::Ok();
}

}  // namespace

Status WriteNewFile(const std::string& path, std::string_view bytes,
                    bool* taken) {
  // Exclusive creation fails for any entry of the name, a dangling link
  // included, and never opens what is there.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  *taken = file == nullptr && errno == EEXIST;
  if (*taken) return Status::Ok();
  if (file == nullptr) return OsError("cannot create", path, errno);
  return WriteAndClose(file, path, bytes);
}

Status WriteWholeFile(const std::string& path, std::string_view bytes) {
  // A taken name is looked at first: opening a named pipe for writing waits
  // for a reader that may never come.
  bool taken = false;
  Status status = WriteNewFile(path, bytes, &taken);
  if (!taken) return status;
  std::error_code ec;
  if (std::filesystem::is_fifo(std::filesystem::status(path, ec))) {
    return Status::Error("cannot create " + Quoted(path) + ": a named pipe");
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return OsError("cannot create", path, errno);
  return WriteAndClose(file, path, bytes);
}

}  // namespace tarn2lumora
