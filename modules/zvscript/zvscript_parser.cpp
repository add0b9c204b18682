#include "modules/zvscript/zvscript_parser.h"
