// Compiled with a front-end's include path, where it must fail: the
// engine's internal headers are not there.
#include "engine/run/pipeline.h"
