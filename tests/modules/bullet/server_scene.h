/*
 * Builds a one-space physics scene on whichever server it is handed and takes it down again. The
 * constructor starts the server and makes an active space without gravity; the shape helpers make
 * RIDs that body and area then place in that space, and state gives the query interface for it.
 * RIDs made by the helpers pass through keep into one list, which the destructor frees before the
 * space and the server. Call settle after building or moving things and before querying.
 */
#ifndef ZARVO_TESTS_BULLET_SERVER_SCENE_H
#define ZARVO_TESTS_BULLET_SERVER_SCENE_H

// The scenes the Bullet tests build alike on both 3D servers.

#include <vector>

#include "core/dictionary.h"
#include "core/os/memory.h"
#include "modules/bullet/bullet_physics_server.h"
#include "servers/physics/physics_server_sw.h"

// One server with one active space; the helpers go through the interface only, so the
// same scene can be built on either server.
struct ServerScene {
	PhysicsServer *server;
	RID space;
	std::vector<RID> rids;

	explicit ServerScene(PhysicsServer *p_server) :
			server(p_server) {
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		// The space's own RID goes in where an area's would, which sets the gravity of the whole
		// space.
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
	}
	~ServerScene() {
		// Newest first, so a body or area goes before the shape it was given. Testing before the
		// decrement keeps the unsigned index from wrapping: two RIDs give 1, then 0.
		for (size_t i = rids.size(); i-- > 0;) {
			server->free_rid(rids[i]);
		}
		server->free_rid(space);
		server->finish();
		free_object(server);
	}
	RID keep(RID p_rid) {
		rids.push_back(p_rid);
		return p_rid;
	}
	RID shape(PhysicsServer::ShapeType p_type, const Variant &p_data) {
		RID s = keep(server->shape_create(p_type));
		server->shape_set_data(s, p_data);
		return s;
	}
	RID box(const Vector3 &p_half) { return shape(PhysicsServer::SHAPE_BOX, p_half); }
	RID sphere(real_t p_radius) { return shape(PhysicsServer::SHAPE_SPHERE, p_radius); }
	RID capsule(real_t p_radius, real_t p_height) {
		Dictionary d;
		d["radius"] = p_radius;
		d["height"] = p_height;
		return shape(PhysicsServer::SHAPE_CAPSULE, d);
	}
	RID ray(real_t p_length) {
		Dictionary d;
		d["length"] = p_length;
		d["slips_on_slope"] = false;
		return shape(PhysicsServer::SHAPE_RAY, d);
	}
	RID body(RID p_shape, const Transform &p_at, PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_STATIC, uint32_t p_layer = 1) {
		RID b = keep(server->body_create(p_mode, false));
		server->body_add_shape(b, p_shape, Transform(), false);
		server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, p_at);
		server->body_set_collision_layer(b, p_layer);
		// Entering the space comes last, so the body arrives with its shape, transform and layer
		// already set.
		server->body_set_space(b, space);
		return b;
	}
	RID body(RID p_shape, const Vector3 &p_at, PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_STATIC, uint32_t p_layer = 1) {
		return body(p_shape, Transform(Basis(), p_at), p_mode, p_layer);
	}
	RID area(RID p_shape, const Vector3 &p_at) {
		RID a = keep(server->area_create());
		server->area_add_shape(a, p_shape, Transform(), false);
		server->area_set_transform(a, Transform(Basis(), p_at));
		server->area_set_collision_layer(a, 1);
		server->area_set_space(a, space);
		return a;
	}
	// Lets a server settle its broad phase before a query.
	void settle() {
		server->flush_queries();
		server->step(0);
	}
	PhysicsDirectSpaceState *state() { return server->space_get_direct_state(space); }
};

// The caller owns the scene; deleting it also frees the server.
inline ServerScene *bullet_scene() {
	return new ServerScene(new_object<BulletPhysicsServer>());
}
inline ServerScene *builtin_scene() {
	return new ServerScene(new_object<PhysicsServerSW>());
}

#endif // ZARVO_TESTS_BULLET_SERVER_SCENE_H
