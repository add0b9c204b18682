#include "core/script_language.h"

String Script::get_class() const {
	return "Script";
}
