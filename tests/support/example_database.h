// The example database shipped in examples/sample.dat, so that a newcomer
// can try the converter at once.
#ifndef TARN2LUMORA_TESTS_SUPPORT_EXAMPLE_DATABASE_H_
#define TARN2LUMORA_TESTS_SUPPORT_EXAMPLE_DATABASE_H_

#include <cstdint>
#include <vector>

namespace tarn2lumora::testing {

std::vector<std::uint8_t> ExampleDatabase();

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_EXAMPLE_DATABASE_H_
