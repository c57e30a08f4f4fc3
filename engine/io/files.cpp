/*
 * Reads whole files into memory through whole_file::FileReader and turns each failed step of a
 * read into a Status that names the file and its cause. ReadWholeFile, ReadListedFile and
 * ReadFileStart all go through one ReadFile, which differs only in how the file is opened and how
 * many bytes may be taken: open, cap the amount, size the buffer, then read once. SizeBufferFor
 * refuses, with a message, a size the process cannot hold. The vector form of ListFolder appends
 * whatever the callback form gives.
 */
#include "engine/io/files.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/io/os_error.h"
#include "tarn2lumora/platform.h"
#include "whole_file/read.h"

namespace tarn2lumora {
namespace {

// Why `path`, which could not be found, is missing: it is not there, or it
// is a link whose target is not.
std::string MissingWhat(const std::string& path) {
  // read_symlink fails when the path is not a link, so any error here is taken as plain absence;
  // only a link that can be read gets the dangling-link wording.
  std::error_code ec;
  const std::filesystem::path target =
      std::filesystem::read_symlink(ToFsPath(path), ec);
  if (ec) return " does not exist";
  return " is a link to " + whole_file::Quoted(FromFsPath(target)) +
         ", which does not exist";
}

// `size` is the size measured before reading and is used only for kShrank, e.g. "it shrank from
// 4096 to 1000 bytes while being read".
Status ReadFailure(const std::string& path,
                   const whole_file::ReadResult& result, std::uint64_t size) {
  using whole_file::ReadStep;
  switch (result.step) {
    case ReadStep::kMissing:
      return Status::Error(whole_file::Quoted(path) + MissingWhat(path));
    case ReadStep::kFolder:
      return Status::Error(whole_file::Quoted(path) +
                           " is a folder, not a database");
    case ReadStep::kNotRegular:
      return Status::Error("cannot read " + whole_file::Quoted(path) +
                           ": not a regular file");
    case ReadStep::kMeasure:
      return OsError("cannot measure", path, result.error);
    case ReadStep::kRead:
      return OsError("cannot read", path, result.error);
    case ReadStep::kShrank:
      return Status::Error("cannot read " + whole_file::Quoted(path) +
                           ": it shrank from " + std::to_string(size) + " to " +
                           std::to_string(result.got) +
                           " bytes while being read");
    case ReadStep::kLook:
    case ReadStep::kOpen:
    default:  // growth is not asked for, and kDone is no failure
      return OsError("cannot open", path, result.error);
  }
}

// How a file is opened: looked at first, links followed or not, or, just
// listed as a regular file, opened as it is.
enum class Opening { kFollow, kNoFollow, kListed };

Status ReadFile(const std::string& path, std::uint64_t most, Opening opening,
                FileBytes* data) {
  // Cleared first, so that every failure, the empty path included, leaves *data empty.
  data->clear();
  if (path.empty()) return Status::Error("the input path is empty");
  whole_file::FileReader reader;
  whole_file::ReadResult result =
      opening == Opening::kListed ? reader.OpenListed(path)
                                  : reader.Open(path, opening == Opening::kNoFollow);
  // Nothing has been measured yet, so 0 stands for the size.
  if (!result.ok()) return ReadFailure(path, result, 0);
  // Set before the buffer is sized from reader.size(), so that ReadFileStart's buffer holds at
  // most `most` bytes.
  reader.ReadNoMoreThan(most);
  if (Status sized = SizeBufferFor(path, reader.size(), data); !sized.ok()) {
    return sized;
  }
  // Without the growth check, a file that grew meanwhile is read only up to the measured size,
  // which is why ReadFailure has no case for growth.
  result = reader.ReadAll(data->data(), /*check_growth=*/false);
  if (!result.ok()) {
    data->clear();
    // Gives back the memory of a large buffer, not just its length.
    data->shrink_to_fit();
    return ReadFailure(path, result, reader.size());
  }
  return Status::Ok();
}

}  // namespace

Status ListFolder(const std::string& folder, std::vector<FolderEntry>* entries) {
  return ListFolder(folder, [entries](FolderEntry&& entry) {
    entries->push_back(std::move(entry));
  });
}

Status ReadWholeFile(const std::string& path, FileBytes* data, bool no_follow) {
  // UINT64_MAX sets no limit on the bytes read.
  return ReadFile(path, UINT64_MAX, no_follow ? Opening::kNoFollow : Opening::kFollow, data);
}

Status ReadListedFile(const std::string& path, FileBytes* data) {
  return ReadFile(path, UINT64_MAX, Opening::kListed, data);
}

Status ReadFileStart(const std::string& path, std::uint64_t most,
                     FileBytes* data) {
  return ReadFile(path, most, Opening::kFollow, data);
}

Status SizeBufferFor(const std::string& path, std::uint64_t size,
                     FileBytes* data) {
  try {
    // A 64-bit size above max_size, possible where size_t is 32 bits, would otherwise be cut short
    // by the cast below; throwing it joins the allocation failure's path.
    if (size > data->max_size()) throw std::length_error("too large");
    data->resize(static_cast<std::size_t>(size));
    return Status::Ok();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Both failures end here, e.g. a 6000000000-byte file in a 32-bit build gives "cannot hold ...
  // in memory (6000000000 bytes)".
  return Status::Error("cannot hold " + whole_file::Quoted(path) +
                       " in memory (" + std::to_string(size) + " bytes)");
}

}  // namespace tarn2lumora
