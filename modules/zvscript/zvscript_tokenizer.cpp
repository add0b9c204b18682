#include "modules/zvscript/zvscript_tokenizer.h"
