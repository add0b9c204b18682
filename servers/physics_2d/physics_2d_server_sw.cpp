#include "servers/physics_2d/physics_2d_server_sw.h"

int Physics2DServerSW::get_process_info(ProcessInfo p_info) {
	(void)p_info;
	return 0;
}
