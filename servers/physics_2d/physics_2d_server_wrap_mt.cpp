#include "servers/physics_2d/physics_2d_server_wrap_mt.h"

#include "core/os/memory.h"

Physics2DServerWrapMT::Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread) :
		physics_2d_server(p_contained), create_thread(p_create_thread) {
}

Physics2DServerWrapMT::~Physics2DServerWrapMT() {
	free_object(physics_2d_server);
}
