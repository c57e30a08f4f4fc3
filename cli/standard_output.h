// Standard output as a command-line tool must treat it: every write is
// checked, up to the close, and a reader that has gone (the pipe into
// `head`) ends the program the way a shell expects.
#ifndef TARN2LUMORA_CLI_STANDARD_OUTPUT_H_
#define TARN2LUMORA_CLI_STANDARD_OUTPUT_H_

#include <string>
#include <string_view>

namespace tarn2lumora::cli {

// The exit codes of the command-line programs.
inline constexpr int kExitDone = 0;
inline constexpr int kExitEndedEarly = 1;  // nothing or not all was done
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWarned = 3;  // done, with warnings, and --strict

// Writes "PROGRAM: MESSAGE" as one line on standard error.
void PrintError(std::string_view program, const std::string& message);

// FlushStandardOutput; false, with "PROGRAM: cannot write WHAT to standard
// output: CAUSE" printed, when what was written there (`what`, such as
// "the summary"; empty for the help) did not arrive. A reader that has
// gone ends the process there (see WriteFailure).
bool Flushed(std::string_view program, const std::string& what);

// The cause of a write to standard output that failed with `error_number`
// (an errno value; 0 when unknown), as text. When the reader of the pipe
// has gone (EPIPE, or standard output is a pipe without a reader), does
// not return: ends this process at once, without a
// word, by SIGPIPE, as if the signal had not been ignored (a shell shows
// status 141); where there is no SIGPIPE, exits with status 1.
std::string WriteFailure(int error_number);

// Writes out what std::cout and stdout hold and checks that everything
// written to standard output arrived, including the errors that some file
// systems report only at close. Returns true when it did; otherwise false
// with `*error` set to the cause (see WriteFailure, which may end the
// process). REQUIRES: error is not null.
bool FlushStandardOutput(std::string* error);

}  // namespace tarn2lumora::cli

#endif  // TARN2LUMORA_CLI_STANDARD_OUTPUT_H_
