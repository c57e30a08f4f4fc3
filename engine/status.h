// A small result type: ok, or an error with a message that can be shown.
#ifndef TARN2LUMORA_ENGINE_STATUS_H_
#define TARN2LUMORA_ENGINE_STATUS_H_

#include <string>
#include <utility>

namespace tarn2lumora {

class Status {
 public:
  // An ok status.
  Status() = default;

  static Status Ok() { return Status(); }
  // An error; `message` names the thing and the cause, lower-case,
  // e.g. "cannot open 'games.dat': No such file or directory".
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  // Empty for an ok status.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message)
      : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_STATUS_H_
