/*
 * Reads tarncrypt's input whole through whole_file::FileReader and writes its output through
 * whole_file::ReplaceWholeFile, turning each failed step into one message that names the path.
 * ReadWholeFile opens and measures the file, sizes the vector to that measure, then reads it with
 * a growth check. WriteWholeFile passes its own mark for temporary names and turns the returned
 * errno value into text.
 */
#include "tools/tarncrypt/whole_file.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "whole_file/messages.h"
#include "whole_file/read.h"
#include "whole_file/replace_file.h"

namespace tarncrypt {
namespace {

using whole_file::Quoted;

// Follows each temporary file's output name (whole_file/replace_file.h).
constexpr char kTempMark[] = ".tarncrypt-";

std::string CannotRead(const std::string& path, const std::string& cause) {
  return "cannot read " + Quoted(path) + ": " + cause;
}

// `size` appears only in the shrink and grow texts, so a failed Open can pass 0. Every step not
// listed is a failed call, told by its errno text.
std::string ReadFailure(const std::string& path,
                        const whole_file::ReadResult& result,
                        std::uint64_t size) {
  using whole_file::ReadStep;
  switch (result.step) {
    case ReadStep::kFolder:
    case ReadStep::kNotRegular:
      return Quoted(path) + " is not a regular file";
    case ReadStep::kShrank:
      return CannotRead(path, "it shrank from " + std::to_string(size) +
                                  " to " + std::to_string(result.got) +
                                  " bytes while being read");
    case ReadStep::kGrew:
      return CannotRead(path, "it grew past its measured " +
                                  std::to_string(size) +
                                  " bytes while being read");
    default:
      return CannotRead(path, whole_file::ErrnoText(result.error));
  }
}

// Sizes `*data` to `size` bytes; false when this process cannot hold them.
bool Allocate(std::vector<std::uint8_t>* data, std::uint64_t size) {
  // Tested before the cast, so a size that size_t cannot hold fails here instead of being cut
  // short by the cast.
  if (size > data->max_size()) return false;
  try {
    data->resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* data,
                   std::string* error) {
  whole_file::FileReader reader;
  // Follows a link (no_follow is false); reader.size() is the size measured here and used below.
  whole_file::ReadResult result = reader.Open(path, /*no_follow=*/false);
  if (!result.ok()) {
    *error = ReadFailure(path, result, 0);
    return false;
  }
  if (!Allocate(data, reader.size())) {
    *error = "cannot hold " + Quoted(path) + " in memory (" +
             std::to_string(reader.size()) + " bytes)";
    return false;
  }
  // With check_growth, a file that grows or shrinks after it was measured fails instead of being
  // read short or cut off.
  result = reader.ReadAll(data->data(), /*check_growth=*/true);
  if (!result.ok()) {
    *error = ReadFailure(path, result, reader.size());
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path,
                    std::span<const std::uint8_t> bytes, std::string* error) {
  // 0 means every byte is in place under `path`; any other value is an errno value.
  const int failed =
      whole_file::ReplaceWholeFile(path, bytes.data(), bytes.size(), kTempMark);
  if (failed != 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(failed);
  }
  return failed == 0;
}

}  // namespace tarncrypt
