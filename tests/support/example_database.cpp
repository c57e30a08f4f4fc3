/*
 * Builds the example database: the worked-example game from WorkedExample plus two more games with
 * notes, folders and cheats of several words. The bytes must stay equal to examples/sample.dat,
 * which ExampleTest checks, so any change here means writing that file again.
 */
#include "tests/support/example_database.h"

#include "tests/support/database_builder.h"
#include "tests/support/worked_example.h"

namespace tarn2lumora::testing {

std::vector<std::uint8_t> ExampleDatabase() {
  DatabaseBuilder db = WorkedExample();
  // The first cheat comes before any folder, and "Walk through walls" has six code words.
  db.Game("KRTX", 0x00C0FFEE, "Knights of the Round Table")
      .Cheat("Infinite Health", {0x0213A5C4, 0x000003E7}, "Press L+R to refill")
      .Folder("Gold", 2, "pick one")
      .Cheat("9999 Gold", {0x0213A5D0, 0x0000270F})
      .Cheat("Lose all gold", {0x0213A5D0, 0x00000000})
      .Folder("Party", 3)
      .Cheat("Level 99", {0x0213B000, 0x00000063})
      .Cheat("All spells", {0x0213B010, 0xFFFFFFFF, 0x0213B014, 0x0000FFFF})
      .Cheat("Walk through walls", {0x94000130, 0xFCFF0000, 0x1202A0C8, 0x00001000,
                                    0xD2000000, 0x00000000})
      .Cheat("Always run", {0x0213C000, 0x00000001});
  db.Game("PZL3", 0x000001A4, "Puzzle Tower 3")
      .Folder("Stages", 2)
      .Cheat("All stages open", {0x02100000, 0x000000FF})
      .Cheat("Stage timer stops", {0x02100004, 0x00000000});
  return db.Build();
}

}  // namespace tarn2lumora::testing
