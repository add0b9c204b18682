#include "core/print_string.h"

bool print_lines_flag = true;
bool print_errors_flag = true;
bool flush_on_print_flag = true;
