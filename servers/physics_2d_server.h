#ifndef ZARVO_PHYSICS_2D_SERVER_H
#define ZARVO_PHYSICS_2D_SERVER_H

#include "core/object.h"

// The 2D physics interface. The frame loop drives it once per physics step: sync,
// flush_queries, then (after the main loop's step) end_sync and step; those calls are the
// synchronisation points when the server runs on a thread of its own. Shapes, spaces,
// bodies and joints come with the physics subsystem.
class Physics2DServer : public Object {
	ZARVO_CLASS(Physics2DServer, Object);

	static Physics2DServer *singleton;

protected:
	// The server controls scripts reach; the world operations come with the solver.
	static void register_methods();

public:
	// The values index the collision solver's tables.
	enum ShapeType : int32_t {
		SHAPE_LINE,
		SHAPE_RAY,
		SHAPE_SEGMENT,
		SHAPE_CIRCLE,
		SHAPE_RECTANGLE,
		SHAPE_CAPSULE,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_CUSTOM
	};

	enum ProcessInfo : int32_t {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	static Physics2DServer *get_singleton() { return singleton; }

	virtual void set_active(bool p_active) = 0;
	virtual void init() = 0;
	virtual void step(float p_step) = 0;
	virtual void sync() = 0;
	virtual void flush_queries() = 0;
	virtual void end_sync() = 0;
	virtual void finish() = 0;
	virtual bool is_flushing_queries() const = 0;
	virtual int get_process_info(ProcessInfo p_info) = 0;

	// The newest server is the singleton: a wrapper built around a server takes over
	// from the server it wraps.
	Physics2DServer();
	~Physics2DServer() override;
};

typedef Physics2DServer *(*CreatePhysics2DServerCallback)();

// The named 2D server implementations, with the default chosen by priority. The names
// are offered in the setting "physics/2d/physics_engine".
class Physics2DServerManager {
public:
	static constexpr const char *setting_property_name = "physics/2d/physics_engine";

	static void register_server(const String &p_name, CreatePhysics2DServerCallback p_creat_callback);
	static void set_default_server(const String &p_name, int p_priority = 0);
	static int find_server_id(const String &p_name);
	static int get_servers_count();
	static String get_server_name(int p_id);
	static Physics2DServer *new_default_server();
	static Physics2DServer *new_server(const String &p_name);
	static void cleanup();
};

#endif // ZARVO_PHYSICS_2D_SERVER_H
