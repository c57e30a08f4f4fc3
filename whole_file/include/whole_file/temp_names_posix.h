// POSIX: the names of the temporary files that the tool's programs write
// beside their outputs, which tell the machine and the process that made
// them, so that a later run can tell what a killed run left: a name of
// another machine sharing the folder, or of a process that still runs, is
// never taken for a leftover.
//
//   PREFIX  HHHHHHHH-PID-  REST
//           the maker tag: this machine's tag in 8 lowercase hex digits,
//           then the process id in decimal (no sign, no leading zero)
#ifndef TARN2LUMORA_WHOLE_FILE_TEMP_NAMES_POSIX_H_
#define TARN2LUMORA_WHOLE_FILE_TEMP_NAMES_POSIX_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace whole_file {

// This machine's tag: the FNV-1a hash of its host name and of the
// process-id namespace, so that names made on another machine that shares
// the folder, or in another container of this one, whose process ids mean
// nothing here, are told from ours.
std::uint32_t HostTag();

// "HHHHHHHH-PID-" for this process.
std::string MakerTag();

// What a name tells after its prefix: the process of this machine that
// made it, and the rest of the name after the maker tag.
struct Maker {
  pid_t pid = 0;
  std::string_view rest;
};

// The maker tag at the start of `text`, when it is one of this machine;
// nullopt otherwise.
std::optional<Maker> ReadMakerTag(std::string_view text);

// The process `pid`, not this one, is known to have ended: what it named is
// a leftover. A process that runs, or that this one may not ask about, is
// not.
bool MakerIsGone(pid_t pid);

// `text` is exactly `digits` lowercase hexadecimal digits.
bool IsLowerHex(std::string_view text, std::size_t digits);

}  // namespace whole_file

#endif  // TARN2LUMORA_WHOLE_FILE_TEMP_NAMES_POSIX_H_
