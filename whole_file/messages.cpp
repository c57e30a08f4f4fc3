#include "whole_file/messages.h"

namespace whole_file {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string FailureText(const std::string& what, const std::string& path,
                        SystemError error) {
  return what + " " + Quoted(path) + ": " + SystemErrorText(error);
}

}  // namespace whole_file
