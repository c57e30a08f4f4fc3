// A small result type: ok, an error with a message that can be shown, or
// the stop of a run that was asked to stop.
#ifndef TARN2LUMORA_STATUS_H_
#define TARN2LUMORA_STATUS_H_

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
  static Status Error(std::string message) {
    return Status(Code::kError, std::move(message));
  }
  // The work ended early because it was asked to stop, not because
  // anything failed; `message` says where it stopped, e.g. "deciphering
  // program 'tarncrypt' was stopped".
  static Status Stopped(std::string message) {
    return Status(Code::kStopped, std::move(message));
  }

  // False for an error and for a stop.
  bool ok() const { return code_ == Code::kOk; }
  bool IsStopped() const { return code_ == Code::kStopped; }
  // Empty for an ok status.
  const std::string& message() const { return message_; }

 private:
  enum class Code { kOk, kError, kStopped };

  Status(Code code, std::string message)
      : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_STATUS_H_
