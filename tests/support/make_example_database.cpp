// Writes the example database to the path given: make_example_database OUT
#include <cstdio>
#include <exception>

#include "tests/support/example_database.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_database OUT\n");
    return 2;
  }
  try {
    tarn2lumora::testing::WriteFileBytes(argv[1], tarn2lumora::testing::ExampleDatabase());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_example_database: %s\n", e.what());
    return 1;
  }
  return 0;
}
