/*
 * Tells how a launched program ended, as the words that follow the program's name in an error
 * message.
 */
#include "tarn2lumora/process.h"

namespace tarn2lumora {

std::string ProcessOutcome::Describe() const {
  switch (kind) {
    case Kind::kNotStarted:
      return "cannot be started: " + error;
    case Kind::kNotWaited:
      return "was started but cannot be waited for: " + error;
    case Kind::kExited:
      return "exited with status " + std::to_string(exit_code);
    case Kind::kSignaled:
      return "was ended by signal " + std::to_string(signal);
    case Kind::kStopped:
      return "was stopped";
  }
  // Reached only when kind holds none of the listed values.
  return "ended in an unknown way";
}

}  // namespace tarn2lumora
