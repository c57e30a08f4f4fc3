// The deciphering step: an enciphered database is handed to the external
// program tarncrypt, whose deciphered copy (input path + ".out") is read back.
#ifndef TARN2LUMORA_ENGINE_DECIPHER_H_
#define TARN2LUMORA_ENGINE_DECIPHER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/process.h"
#include "engine/status.h"

namespace tarn2lumora {

// The deciphering program's file name on this platform.
#ifdef _WIN32
inline constexpr char kDecipherProgramName[] = "tarncrypt.exe";
#else
inline constexpr char kDecipherProgramName[] = "tarncrypt";
#endif

// Where the deciphering program is: `startup_dir` + separator + the program
// name when such a file exists there; otherwise the same name beside the
// running executable when it exists there; otherwise the first of these
// (so that the error names where it was looked for first).
std::string FindDecipherProgram(const std::string& startup_dir);

// Runs `program` with the arguments "-d", the absolute input path and the
// absolute input path + ".out", in `working_dir`, and waits for it. A ".out"
// left by an earlier run is removed first, so that it is never read as if it
// were fresh. On success `*deciphered` holds exactly the deciphered file.
// Fails when the program cannot be started, exits with a non-zero status or
// a signal, or leaves no readable deciphered file; the error names the
// program or the file and the reason. The ".out" file is left in place.
Status Decipher(const std::string& program, const std::string& input_path,
                const std::string& working_dir, ProcessLauncher& launcher,
                std::vector<std::uint8_t>* deciphered);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_DECIPHER_H_
