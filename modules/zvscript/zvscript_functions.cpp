#include "modules/zvscript/zvscript_functions.h"
