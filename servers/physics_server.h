#ifndef ZARVO_PHYSICS_SERVER_H
#define ZARVO_PHYSICS_SERVER_H

#include "core/object.h"

// The 3D physics interface. Exactly one implementation object is the singleton; the
// frame loop drives it once per physics step (flush_queries, then step). Shapes, spaces,
// bodies and joints come with the physics subsystem; this is the part the engine's life
// cycle and statistics use.
class PhysicsServer : public Object {
	ZARVO_CLASS(PhysicsServer, Object);

	static PhysicsServer *singleton;

protected:
	// The server controls scripts reach; the world operations come with the solver.
	static void register_methods();

public:
	// The kinds of collision shape. The collision solvers index their dispatch tables by
	// these values, so they never change.
	enum ShapeType : int32_t {
		SHAPE_PLANE,
		SHAPE_RAY,
		SHAPE_SPHERE,
		SHAPE_BOX,
		SHAPE_CAPSULE,
		SHAPE_CYLINDER,
		SHAPE_CONVEX_POLYGON,
		SHAPE_CONCAVE_POLYGON,
		SHAPE_HEIGHTMAP,
		SHAPE_CUSTOM
	};

	enum ProcessInfo : int32_t {
		INFO_ACTIVE_OBJECTS,
		INFO_COLLISION_PAIRS,
		INFO_ISLAND_COUNT
	};

	static PhysicsServer *get_singleton() { return singleton; }

	virtual void set_active(bool p_active) = 0;
	virtual void init() = 0;
	virtual void step(float p_step) = 0;
	virtual void flush_queries() = 0;
	virtual void finish() = 0;
	virtual bool is_flushing_queries() const = 0;
	virtual int get_process_info(ProcessInfo p_info) = 0;

	// A second server built while one is the singleton is reported and leaves the
	// singleton as it was.
	PhysicsServer();
	~PhysicsServer() override;
};

typedef PhysicsServer *(*CreatePhysicsServerCallback)();

// The named 3D server implementations, with the default chosen by priority. The names
// are offered in the setting "physics/3d/physics_engine".
class PhysicsServerManager {
public:
	static constexpr const char *setting_property_name = "physics/3d/physics_engine";

	// A name already present is refused.
	static void register_server(const String &p_name, CreatePhysicsServerCallback p_creat_callback);
	// The default changes only for a priority above the current default's.
	static void set_default_server(const String &p_name, int p_priority = 0);
	// The last entry of that name, or -1.
	static int find_server_id(const String &p_name);
	static int get_servers_count();
	static String get_server_name(int p_id);
	// Null when no default is set.
	static PhysicsServer *new_default_server();
	// Null when no entry has that name.
	static PhysicsServer *new_server(const String &p_name);
	// Forgets every entry and the default.
	static void cleanup();
};

#endif // ZARVO_PHYSICS_SERVER_H
