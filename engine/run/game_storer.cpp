#include "engine/run/game_storer.h"

#include "engine/writer/cheat_file.h"

namespace tarn2lumora {

bool GameStorer::Store(const FormattedGame& game, std::string_view file) {
  const std::string name = CheatFileName(game.code, game.id);
  const std::string bak = name + ".bak";
  const std::uint64_t key = NameKey(game.code, game.id);
  Written* written =
      survey_.IsRepeated(key) ? &repeated_written_[key] : nullptr;

  Status stored;
  Placement placement = Placement::kCht;
  if (written != nullptr && written->moved_aside) {
    // The .bak holds the file that was there before this run, and stays;
    // the later game takes the .cht an earlier game of this run wrote.
    stored = store_.StoreReplacing(name, file);
    if (stored.ok()) {
      warnings_.Add(RepeatedGameWarning(game.code, game.id, ".cht"));
    }
  } else if (written != nullptr && (written->cht || written->bak)) {
    // An earlier game of this run has the name: the .cht, whoever wrote
    // it, stays, and the last of the later games is the .bak.
    placement = Placement::kBak;
    stored = store_.StoreReplacing(bak, file);
    if (stored.ok()) ++result_->repeated_bak;
    if (stored.ok() && written->bak) {
      ++result_->repeated_replaced;
      warnings_.Add(RepeatedGameWarning(game.code, game.id, ".bak"));
    }
  } else if (replace_) {
    bool moved = false;
    stored = store_.StoreMovingAside(name, bak, file, &moved);
    if (moved) placement = Placement::kReplacedCht;
  } else {
    bool at_bak = false;
    stored = store_.StoreNewElseReplacing(name, bak, file, &at_bak);
    if (at_bak) placement = Placement::kBak;
  }
  if (!stored.ok()) {
    result_->error = std::move(stored);
    return false;
  }
  if (written != nullptr) {
    (placement == Placement::kBak ? written->bak : written->cht) = true;
    if (placement == Placement::kReplacedCht) written->moved_aside = true;
  }
  switch (placement) {
    case Placement::kCht:
      ++result_->written_cht;
      break;
    case Placement::kBak:
      ++result_->written_bak;
      break;
    case Placement::kReplacedCht:
      ++result_->replaced_cht;
      break;
  }
  if (observer_ != nullptr) {
    summary_.code = game.code;
    summary_.id = game.id;
    summary_.item_count = game.item_count;
    summary_.name.assign(game.name);
    observer_->FileStored(summary_, placement,
                          store_.PathOf(placement == Placement::kBak ? bak : name));
  }
  return true;
}

}  // namespace tarn2lumora
