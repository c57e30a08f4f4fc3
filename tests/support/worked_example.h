// The worked example: one game with a folder, a cheat in it and a cheat at
// top level, whose names hold every character the writer replaces, and the
// cheat file it becomes, byte for byte.
#ifndef TARN2LUMORA_TESTS_SUPPORT_WORKED_EXAMPLE_H_
#define TARN2LUMORA_TESTS_SUPPORT_WORKED_EXAMPLE_H_

#include "tests/support/database_builder.h"

namespace tarn2lumora::testing {

// The game; more games may be added after it.
inline DatabaseBuilder WorkedExample() {
  DatabaseBuilder db;
  db.Game("ABCD", 0x2A1F, "Sample Game")
      .Folder("Items", 1)
      .Cheat("Max=HP", {0x02001234, 0x000003E7})
      .Cheat("[Moon] jump", {0x00000000});
  return db;
}

inline constexpr char kWorkedExampleFileName[] = "ABCD_00002a1f.cht";

inline constexpr char kWorkedExampleText[] =
    "[Items]\r\n"
    "Max HP=ffffffff,2,0,0,0,34,12,0,2,e7,3,0,0;\r\n"
    "[ Moon  jump]\r\n"
    "ON=ffffffff,1,0,0,0,0,0,0,0;\r\n"
    "[GameInfo]\r\n"
    "Name=Sample Game\r\n"
    "gamecode=ABCD\r\n"
    "gameid=0x00002a1f\r\n";

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_WORKED_EXAMPLE_H_
