// The steps of a run before and after its walk, shared by RunConversion and
// an opened database (tarn2lumora/games.h): reading the database, deciphering
// it, and converting the bytes in memory into the output folder.
#ifndef TARN2LUMORA_ENGINE_RUN_LOADING_H_
#define TARN2LUMORA_ENGINE_RUN_LOADING_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/io/files.h"
#include "engine/store/folder_store.h"
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/status.h"

namespace tarn2lumora {

// The database as loaded: the input, or its deciphered copy.
struct LoadedDatabase {
  FileBytes data;
  // The file the bytes came from, for messages.
  std::string path;
  // What the loading has to say, in order: a temporary copy that cannot
  // be removed, a deciphered copy that still says it is enciphered.
  std::vector<std::string> warnings;
  // Set when the copy went to a temporary file, since removed.
  bool in_temporary_file = false;
};

// Reads the database at request.input_path as it stands, refusing a file
// that is not one (a cheat file, another kind of file, too short).
Status ReadInput(const ConversionRequest& request, LoadedDatabase* loaded);

// When the database read has its enciphered flag set, replaces it with the
// deciphered copy. The deciphering program runs in `working_dir` (empty:
// this process's current folder).
Status DecipherInput(const ConversionRequest& request,
                     const std::string& working_dir, ProcessLauncher& launcher,
                     LoadedDatabase* loaded);

// The output folder of a run, before its database is converted: opened, or
// to be made once the database is known to be one.
struct OutputFolder {
  bool to_be_made = false;
  std::unique_ptr<FolderStore> store;

  // Opens request.output_folder, or notes that it is to be made
  // (create_output_folder, and its parent is there).
  Status Prepare(const ConversionRequest& request);
  // Where the deciphering program runs: the output folder, or this
  // process's current folder until it is made.
  std::string WorkingDir(const ConversionRequest& request) const;
};

// Converts `loaded` into the prepared `output`, making the folder when it
// is to be made (and removing it again when nothing was written into it),
// with the loading's warnings first. With `chosen_entries`, only the games
// of the index entries flagged (PipelineOptions::chosen_entries).
ConversionResult ConvertLoaded(const ConversionRequest& request,
                               const LoadedDatabase& loaded,
                               OutputFolder& output,
                               const std::vector<bool>* chosen_entries,
                               RunObserver* observer);

}  // namespace tarn2lumora

#endif  // TARN2LUMORA_ENGINE_RUN_LOADING_H_
