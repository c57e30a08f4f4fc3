#include "engine/run/game_storer.h"

#include <algorithm>

#include "engine/lumora/cheat_file_writer.h"

namespace tarn2lumora {

GameStorer::GameStorer(CheatFileStore& store, RunObserver* observer,
                       bool replace, const IndexSurvey& survey,
                       WarningSink& warnings)
    : store_(store),
      observer_(observer),
      replace_(replace),
      survey_(survey),
      warnings_(warnings) {
  repeated_written_.resize(survey_.repeated.size());
}

bool GameStorer::IsAlike(const FormattedGame& game) const {
  return !survey_.alike.empty() &&
         survey_.IsAlike(AlikeNameKey(game.code, game.id));
}

StoredFile GameStorer::Store(const FormattedGame& game, std::string_view file) {
  const std::string name = CheatFileName(game.code, game.id);
  const std::string bak = name + ".bak";
  Written* written = nullptr;
  if (!survey_.repeated.empty()) {
    const std::uint64_t key = NameKey(game.code, game.id, survey_.folds_case);
    const auto& repeated = survey_.repeated;
    const auto found = std::lower_bound(repeated.begin(), repeated.end(), key);
    if (found != repeated.end() && *found == key) {
      written = &repeated_written_[static_cast<std::size_t>(found - repeated.begin())];
    }
  }

  StoredFile stored;
  Status status;
  if (written != nullptr && written->moved_aside) {
    // The .bak holds the file that was there before this run, and stays;
    // the later game takes the .cht an earlier game of this run wrote.
    status = store_.StoreReplacing(name, file);
    stored.replaced_own = ".cht";
  } else if (written != nullptr && (written->cht || written->bak)) {
    // An earlier game of this run has the name: the .cht, whoever wrote
    // it, stays, and the last of the later games is the .bak.
    stored.placement = Placement::kBak;
    status = store_.StoreReplacing(bak, file);
    stored.repeated_bak = true;
    if (written->bak) stored.replaced_own = ".bak";
  } else if (replace_) {
    // A repeated name's files are compared with no one game's: they are
    // always written, as the table above says.
    bool moved = false;
    status = written != nullptr
                 ? store_.StoreMovingAside(name, bak, file, &moved)
                 : store_.StoreMovingAsideIfChanged(name, bak, file, &moved,
                                                    &stored.unchanged);
    if (moved) stored.placement = Placement::kReplacedCht;
  } else {
    bool at_bak = false;
    status = written != nullptr
                 ? store_.StoreNewElseReplacing(name, bak, file, &at_bak)
                 : store_.StoreNewElseReplacingIfChanged(name, bak, file,
                                                         &at_bak,
                                                         &stored.unchanged);
    if (at_bak) stored.placement = Placement::kBak;
  }
  if (!status.ok()) {
    stored.state = StoredFile::State::kFailed;
    stored.error = std::move(status);
    return stored;
  }
  stored.state = StoredFile::State::kStored;
  if (written != nullptr) {
    // Not one conditional lvalue of two bit-fields: clang 14 cannot
    // compile that.
    if (stored.placement == Placement::kBak) {
      written->bak = true;
    } else {
      written->cht = true;
    }
    if (stored.placement == Placement::kReplacedCht) written->moved_aside = true;
  }
  return stored;
}

void GameStorer::Report(const FormattedGame& game, const StoredFile& stored) {
  if (stored.unchanged) {
    ++counts_.unchanged;
  } else {
    switch (stored.placement) {
      case Placement::kCht:
        ++counts_.written_cht;
        break;
      case Placement::kBak:
        ++counts_.written_bak;
        break;
      case Placement::kReplacedCht:
        ++counts_.replaced_cht;
        break;
      case Placement::kUnchanged:
        break;
    }
  }
  if (stored.repeated_bak) ++counts_.repeated_bak;
  if (stored.replaced_own != nullptr) {
    if (stored.placement == Placement::kBak) ++counts_.repeated_replaced;
    warnings_.Add(RepeatedGameWarning(game.code, game.id, stored.replaced_own));
  }
  if (observer_ != nullptr) {
    summary_.code = game.code;
    summary_.id = game.id;
    summary_.item_count = game.item_count;
    summary_.name.assign(game.name);
    std::string name = CheatFileName(game.code, game.id);
    if (stored.placement == Placement::kBak) name += ".bak";
    observer_->FileStored(
        summary_, stored.unchanged ? Placement::kUnchanged : stored.placement,
        store_.PathOf(name));
  }
}

}  // namespace tarn2lumora
