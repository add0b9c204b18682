#include "modules/bullet/bullet_physics_server.h"

int BulletPhysicsServer::get_process_info(ProcessInfo p_info) {
	(void)p_info;
	return 0;
}
