// The identity a module of an older build carries.
#include "platform/ModuleBuildNote.h"

QV_MODULE_BUILD_NOTE("0.9.0 (build 000000000000)")
