// Compiled with a front-end's include path: the engine's public headers
// are there.
#include "tarn2lumora/conversion.h"
#include "tarn2lumora/games.h"
#include "tarn2lumora/packing.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"
#include "tarn2lumora/status.h"
