// What the main window decides without a toolkit, shared by the Qt window
// and the Win32 window: the default output folder, StartupDir, trimming the
// folder chooser's answer, starting a run and wording its result for the
// status line. Each window's own file only draws and routes events.
//
// All text here is UTF-8; each window converts at its toolkit's boundary.
#ifndef TARN2LUMORA_UI_FORMLOGIC_H_
#define TARN2LUMORA_UI_FORMLOGIC_H_

#include <string>
#include <string_view>

#include "engine/conversion.h"
#include "engine/process.h"

// The output folder field's text when the window opens: "c:\" on Windows;
// elsewhere, where "c:\" names nothing, the home folder ($HOME, or "/" when
// it is unset or empty).
std::string defaultOutputFolder();

// The current directory, for the window to read once when it is created;
// empty when it cannot be read (it was removed, say).
std::string readStartupDir();

// `path` without the characters of code 32 or less at either end: the blank,
// the tab and the other control characters. Code 127 and every code above
// (the no-break space 160 among them) stay, as does everything inside. In
// UTF-8 the trimmed characters are single bytes, never part of a longer one.
std::string trimControlChars(std::string_view path);

// The output folder field's text once the folder chooser was confirmed with
// `selectedPathName`: that path trimmed, or `current` unchanged when nothing
// is left after trimming.
std::string outputFolderAfterChoice(std::string_view current, std::string_view selectedPathName);

// What the status line shows while a run holds the window's thread.
inline constexpr std::string_view kConvertingText = "Converting...";

// Runs the conversion of OK: the two fields' texts as they stand (not
// trimmed) and StartupDir, on the caller's thread; `launcher` starts the
// deciphering program when the database is enciphered.
tarn2lumora::ConversionResult runConversion(const std::string &inputField,
                                            const std::string &outputField,
                                            const std::string &startupDir,
                                            tarn2lumora::ProcessLauncher &launcher);

// The status line's text for a finished run into the folder `outputFolder`
// (the field's text as the run received it), e.g.
//   "3 games written into /home/ann/cheats, 1 warning"
//   "Conversion failed: cannot open 'x.dat': No such file or directory"
std::string conversionSummary(const tarn2lumora::ConversionResult &result,
                              std::string_view outputFolder);

// The run's warnings, one a line (no line break after the last), and how
// many more there were than the result kept; the status line shows them
// when the pointer rests on it.
std::string warningLines(const tarn2lumora::ConversionResult &result);

#endif  // TARN2LUMORA_UI_FORMLOGIC_H_
