// Compiled with a front-end's include path: the engine's public headers
// are there.
#include "engine/conversion.h"
#include "engine/games.h"
#include "engine/packing.h"
#include "engine/platform.h"
#include "engine/process.h"
#include "engine/status.h"
