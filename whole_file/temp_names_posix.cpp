/*
 * Builds and reads the maker tag put into temporary names: eight lowercase hex digits hashed from
 * this machine's host name and pid namespace, a dash, the decimal process id and a dash. MakerTag
 * writes that tag, and ReadMakerTag accepts a tag only when its hex part matches this machine's
 * own, returning the pid and the text after it. MakerIsGone then tells whether that pid still runs
 * here. HostTag is computed once and cached, so every tag a process makes carries the same hex
 * part.
 */
#include "whole_file/temp_names_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace whole_file {

// The hashed text is the host name, a slash, then the pid namespace link when readlink works. Each
// byte is folded in by xor then multiply in 32 bits.
std::uint32_t HostTag() {
  static const std::uint32_t tag = [] {
    // Zero-filled and given only 255 bytes, so the host name stays terminated even when
    // gethostname truncates it, and a failed readlink leaves the text ending at the slash.
    char id[512] = {};
    ::gethostname(id, 255);
    const std::size_t host = std::strlen(id);
    id[host] = '/';
    // readlink writes no terminator; the size leaves one byte for the terminator that the next
    // line adds.
    const ssize_t n =
        ::readlink("/proc/self/ns/pid", id + host + 1, sizeof id - host - 2);
    if (n > 0) id[host + 1 + static_cast<std::size_t>(n)] = '\0';
    std::uint32_t hash = 2166136261u;
    for (const char* c = id; *c != '\0'; ++c) {
      hash = (hash ^ static_cast<std::uint8_t>(*c)) * 16777619u;
    }
    return hash;
  }();
  return tag;
}

std::string MakerTag() {
  char tag[32];
  std::snprintf(tag, sizeof tag, "%08x-%ld-", static_cast<unsigned>(HostTag()),
                static_cast<long>(::getpid()));
  return tag;
}

bool IsLowerHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<Maker> ReadMakerTag(std::string_view text) {
  // Example: with this machine's tag "0000abcd", the text "0000abcd-123-x" gives pid 123 and rest
  // "x".
  if (text.size() < 9 || !IsLowerHex(text.substr(0, 8), 8) || text[8] != '-') {
    return std::nullopt;
  }
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(HostTag()));
  if (text.substr(0, 8) != std::string_view(expected, 8)) return std::nullopt;
  // A process id as %ld prints one: no sign, no leading zero.
  std::string_view rest = text.substr(9);
  std::uint64_t pid = 0;
  std::size_t digits = 0;
  // At most 10 digits, so the 64-bit sum cannot overflow; the bound check below keeps it within a
  // positive 32-bit pid.
  while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') {
    pid = pid * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
    ++digits;
  }
  // The pid digits must be followed by a dash.
  if (digits == 0 || rest[0] == '0' || pid > 0x7fffffff || digits >= rest.size() ||
      rest[digits] != '-') {
    return std::nullopt;
  }
  return Maker{static_cast<pid_t>(pid), rest.substr(digits + 1)};
}

bool MakerIsGone(pid_t pid) {
  // Our own pid never counts as gone. Signal 0 only probes; EPERM means the process lives under
  // another user, so only ESRCH counts as gone.
  return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace whole_file
