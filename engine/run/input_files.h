// The cheat files that packing's inputs give, and the names it tells by
// their ends.
#ifndef TARN2LUMORA_ENGINE_RUN_INPUT_FILES_H_
#define TARN2LUMORA_ENGINE_RUN_INPUT_FILES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn2lumora/status.h"

namespace tarn2lumora {

// `name` ends in `end`, letters compared in any case (`end` in small
// letters). On Windows the dots and spaces that the system drops from the
// end of a name are passed over first: "x.CHT. " names the file x.CHT.
bool EndsWithIgnoringCase(std::string_view name, std::string_view end);

// A file to pack, and whether its folder's listing showed it as a regular
// file rather than a link, so that it may be read without a look first
// (ReadListedFile).
struct InputFile {
  std::string path;
  bool listed_regular = false;
};

// The files that `input` gives, appended to *files: the input itself when
// it is no folder (it is resolved as the converter resolves a folder
// relative to a drive's current folder), else the folder's files named
// *.cht in byte order of their names. A folder's files that look like
// cheat files but are not named so (*.cht.txt, or *.txt beginning with a
// section heading) are named in a warning appended to *warnings; *.cht.bak
// files are passed over without one. Fails when the folder cannot be
// listed or gives no file. `found`, when given, is shown each of the
// folder's files as the listing finds it, before they are put in order, so
// that work on them may begin at once.
Status CheatFilesOf(const std::string& input, std::vector<InputFile>* files,
                    std::vector<std::string>* warnings,
                    const std::function<void(const InputFile& file)>& found = nullptr);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_INPUT_FILES_H_
