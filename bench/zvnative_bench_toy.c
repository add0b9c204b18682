// The toy plug-in script language of the tests, compiled into the benchmark under its
// own entry names and registered as a library's init entry would.
#define TOY_ENTRY(m_name) bench_toy_##m_name
#include "../tests/modules/zvnative/libs/zvn_toy_language.c"
