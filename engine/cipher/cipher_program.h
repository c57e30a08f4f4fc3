// The external program tarncrypt, run once to decipher a database before a
// run (its deciphered copy, input path + ".out", read back) or to encipher a
// packed one after packing.
#ifndef TARN2LUMORA_ENGINE_CIPHER_CIPHER_PROGRAM_H_
#define TARN2LUMORA_ENGINE_CIPHER_CIPHER_PROGRAM_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/files.h"
#include "tarn2lumora/process.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// Where the deciphering program is: beside the running program, else in
// `startup_dir` (skipped when empty); only an executable regular file
// counts. When neither holds one, the error names both places, and the
// program by its `role` (it enciphers too).
Status FindDecipherProgram(const std::string& startup_dir,
                           std::string* program,
                           std::string_view role = "deciphering");

// The exit status by which the deciphering program says that its input is
// in no form that it can decipher.
inline constexpr int kExitNotItsForm = 3;

// Runs `program` with the arguments "-d", the absolute input path and the
// absolute path of the deciphered copy, in `working_dir`, and waits for it.
// The copy is `copy_path` when given, else the input path + ".out" (called
// the ".out" below). On success `*deciphered` holds exactly the deciphered
// file.
//
// A ".out" that was there before is never read as this run's result: it is
// left as it is when the program cannot be started or fails, and the step
// fails when the program leaves the same entry (same identity) behind. A
// ".out" that is not a regular file (a link among them) is not read.
// Fails, naming the program or the file and the reason (with the program's
// own last message when it wrote one), when the program cannot be started,
// exits with a non-zero status (kExitNotItsForm: the input is either no
// database or enciphered in a form the program cannot read, said so
// without the program's own words) or a signal, or leaves no new readable
// deciphered file. When it is stopped through `stop`, the result is a stop
// (Status::IsStopped), not an error. The ".out" is left in place.
Status Decipher(const std::string& program, const std::string& input_path,
                const std::string& working_dir, ProcessLauncher& launcher,
                const std::atomic<bool>* stop,
                FileBytes* deciphered, const std::string& copy_path = {});

// Runs `program` with the arguments "-e", `path` and `path` again, in
// `working_dir`, so that it enciphers the plain database at `path` in
// place, and reads the result into `*enciphered`. Fails, naming the program
// and the reason as Decipher does, when the program cannot be started or
// fails (kExitNotItsForm: it did not take the file for a plain database),
// leaves no readable file, or leaves it plain.
Status Encipher(const std::string& program, const std::string& path,
                const std::string& working_dir, ProcessLauncher& launcher,
                FileBytes* enciphered);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_CIPHER_CIPHER_PROGRAM_H_
