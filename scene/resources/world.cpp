/*
 * Works out which 3D visibility notifiers each current camera sees, and builds the world that owns
 * this index along with a physics space and a visual scenario. Notifier boxes go into an octree,
 * and new or moved boxes and cameras set a dirty flag. The next pass culls the octree with each
 * camera's frustum, stamps what it found with a pass number, then calls enter for newcomers and
 * exit for those left with an old stamp. Removing a notifier or a camera sends its exit calls at
 * once. The world calls a server only when it exists, so it can be made without one.
 */
#include "scene/resources/world.h"

#include <algorithm>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/project_settings.h"
#include "scene/3d/camera.h"
#include "scene/resources/environment.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// ---- NotifierIndex3D ----

NotifierIndex3D::NotifierIndex3D() :
		octree(1.0) {
	// Without a limit every element is pushed down to octants a quarter of its size, which
	// spreads a box over many octants and makes the cull test it in each.
	octree.set_balance(0.5f);
	cull_buffer.resize(INITIAL_CULL_BUFFER);
}

void NotifierIndex3D::_notifier_add(Notifier *p_notifier, const AABB &p_aabb) {
	ERR_FAIL_COND(notifiers.has(p_notifier));
	NotifierEntry3D entry;
	// The map keeps its own copy of the box to compare later updates with, and the octree id as
	// the handle that moves and erases the element.
	entry.aabb = p_aabb;
	Map<Notifier *, NotifierEntry3D>::Element *E = notifiers.insert(p_notifier, entry);
	E->get().id = octree.create(p_notifier, p_aabb);
	dirty = true;
}

void NotifierIndex3D::_notifier_update(Notifier *p_notifier, const AABB &p_aabb) {
	Map<Notifier *, NotifierEntry3D>::Element *E = notifiers.find(p_notifier);
	ERR_FAIL_COND(!E);
	// An unchanged box leaves the flag alone, so a notifier that reports the same box every frame
	// causes no cull.
	if (E->get().aabb == p_aabb) {
		return;
	}
	E->get().aabb = p_aabb;
	octree.move(E->get().id, p_aabb);
	dirty = true;
}

void NotifierIndex3D::_notifier_remove(Notifier *p_notifier) {
	Map<Notifier *, NotifierEntry3D>::Element *E = notifiers.find(p_notifier);
	ERR_FAIL_COND(!E);
	octree.erase(E->get().id);
	notifiers.erase(E);

	// The notifier is already out of the octree and the map, and each camera forgets it before the
	// first exit call. Collecting the cameras first keeps those calls from running while the map
	// is walked.
	Vector<Camera *> seen_by;
	for (Map<Camera *, CameraEntry>::Element *C = cameras.front(); C; C = C->next()) {
		if (C->get().notifiers.erase(p_notifier)) {
			seen_by.push_back(C->key());
		}
	}
	for (int i = 0; i < seen_by.size(); i++) {
		p_notifier->_exit_camera(seen_by[i]);
	}
	dirty = true;
}

void NotifierIndex3D::_add_camera(Camera *p_camera) {
	ERR_FAIL_COND(cameras.has(p_camera));
	cameras.insert(p_camera, CameraEntry());
	dirty = true;
}

void NotifierIndex3D::_update_camera(Camera *p_camera) {
	Map<Camera *, CameraEntry>::Element *E = cameras.find(p_camera);
	ERR_FAIL_COND(!E);
	// No camera data is stored: the pass asks the camera for its frustum, so a move needs only the
	// flag.
	dirty = true;
}

void NotifierIndex3D::_remove_camera(Camera *p_camera) {
	ERR_FAIL_COND(!cameras.has(p_camera));
	Map<Camera *, CameraEntry>::Element *E = cameras.find(p_camera);
	// Copied out so the calls do not run during the hash map walk, and sorted because that walk
	// has no address order. The entry goes last, so camera_sees still answers true during these
	// calls. The dirty flag is untouched, since losing one camera changes nothing for the others.
	std::vector<Notifier *> seen;
	const HashMap<Notifier *, uint64_t> &entry = E->get().notifiers;
	for (Notifier *const *N = entry.next(nullptr); N; N = entry.next(N)) {
		seen.push_back(*N);
	}
	std::sort(seen.begin(), seen.end());
	for (Notifier *n : seen) {
		n->_exit_camera(p_camera);
	}
	cameras.erase(p_camera);
}

int NotifierIndex3D::_cull(const Vector<Plane> &p_planes) {
	int count = octree.cull_convex(p_planes, cull_buffer.ptrw(), cull_buffer.size());
	// A full buffer may have cut visible notifiers off; cull again with room for all.
	while (count == cull_buffer.size()) {
		// An exact fit looks the same as a cut-off result, so 32768 hits in 32768 slots grow the
		// buffer to 65536 and cull again. The buffer keeps its larger size for later passes.
		cull_buffer.resize(cull_buffer.size() * 2);
		count = octree.cull_convex(p_planes, cull_buffer.ptrw(), cull_buffer.size());
	}
	return count;
}

void NotifierIndex3D::_update_pass(uint64_t p_frame) {
	// A second call for the same frame does nothing. A change made after the first call keeps its
	// flag and waits for the next frame.
	if (p_frame == last_pass_frame) {
		return;
	}
	last_pass_frame = p_frame;
	if (!dirty) {
		return;
	}
	std::vector<Notifier *> added;
	std::vector<Notifier *> removed;
	for (Map<Camera *, CameraEntry>::Element *C = cameras.front(); C; C = C->next()) {
		// A new number for each camera, so stamps left by its earlier passes cannot match.
		pass_number++;
		const int count = _cull(C->key()->get_frustum());
		HashMap<Notifier *, uint64_t> &seen = C->get().notifiers;
		added.clear();
		removed.clear();
		// Taken after the cull, because growing the buffer can move its storage.
		Notifier *const *culled = cull_buffer.ptr();
		for (int i = 0; i < count; i++) {
			uint64_t *stamp = seen.getptr(culled[i]);
			if (stamp) {
				*stamp = pass_number;
			} else {
				seen.set(culled[i], pass_number);
				added.push_back(culled[i]);
			}
		}
		// Everything the camera saw was stamped now or left: one walk finds the leavers.
		if (uint64_t(seen.size()) != uint64_t(count)) {
			for (Notifier *const *N = seen.next(nullptr); N; N = seen.next(N)) {
				if (seen.get(*N) != pass_number) {
					removed.push_back(*N);
				}
			}
			std::sort(removed.begin(), removed.end());
		}
		for (Notifier *n : added) {
			n->_enter_camera(C->key());
		}
		for (Notifier *n : removed) {
			// Erased before the call, so camera_sees already answers false inside the exit
			// callback.
			seen.erase(n);
			n->_exit_camera(C->key());
		}
	}
	dirty = false;
}

// Answers from the last pass and not from the camera's present frustum; an unknown camera sees
// nothing.
bool NotifierIndex3D::camera_sees(Camera *p_camera, Notifier *p_notifier) const {
	const Map<Camera *, CameraEntry>::Element *E = cameras.find(p_camera);
	return E && E->get().notifiers.has(p_notifier);
}

// ---- World ----

void World::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_space", &World::get_space);
	ClassDB::bind_method("get_scenario", &World::get_scenario);
	ClassDB::bind_method("set_environment", &World::set_environment);
	ClassDB::bind_method("get_environment", &World::get_environment);
	ClassDB::bind_method("set_fallback_environment", &World::set_fallback_environment);
	ClassDB::bind_method("get_fallback_environment", &World::get_fallback_environment);
	ClassDB::bind_method("get_direct_space_state", &World::_get_direct_space_state_bind);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_environment", "get_environment");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "fallback_environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_fallback_environment", "get_fallback_environment");
	// This and the next two properties name no setter, so they can be read but not assigned.
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "space", PROPERTY_HINT_NONE, "", 0), StringName(), "get_space");
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "scenario", PROPERTY_HINT_NONE, "", 0), StringName(),
			"get_scenario");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "direct_space_state", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsDirectSpaceState", 0),
			StringName(), "get_direct_space_state");
}

Object *World::_get_direct_space_state_bind() const {
	return space_state;
}

void World::set_environment(const Ref<Environment> &p_environment) {
	if (environment == p_environment) {
		return;
	}
	environment = p_environment;
	// The scenario receives only the RID, while the reference held here keeps the environment
	// alive. A null environment sends an empty RID.
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->scenario_set_environment(scenario, environment.is_valid() ? environment->get_rid() : RID());
	}
	emit_changed();
}

Ref<Environment> World::get_environment() const {
	return environment;
}

void World::set_fallback_environment(const Ref<Environment> &p_environment) {
	if (fallback_environment == p_environment) {
		return;
	}
	fallback_environment = p_environment;
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->scenario_set_fallback_environment(scenario,
				fallback_environment.is_valid() ? fallback_environment->get_rid() : RID());
	}
	emit_changed();
}

Ref<Environment> World::get_fallback_environment() const {
	return fallback_environment;
}

void World::_remove_camera(Camera *p_camera) {
	// Every camera leaves the registry on its way out of the tree; only one that was
	// made current is in the index as well.
	if (cameras.erase(p_camera) && !index->has_camera(p_camera)) {
		return;
	}
	index->_remove_camera(p_camera);
}

World::World() {
	if (PhysicsServer *physics = PhysicsServer::get_singleton()) {
		space = physics->space_create();
	}
	if (VisualServer *vs = VisualServer::get_singleton()) {
		scenario = vs->scenario_create();
	}
	if (PhysicsServer *physics = PhysicsServer::get_singleton()) {
		physics->space_set_active(space, true);
		if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
			physics->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY,
					settings->define_setting_default("physics/3d/default_gravity", 9.8));
			physics->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR,
					settings->define_setting_default("physics/3d/default_gravity_vector", Vector3(0, -1, 0)));
			const char *const damps[2] = { "physics/3d/default_linear_damp", "physics/3d/default_angular_damp" };
			const PhysicsServer::AreaParameter params[2] = { PhysicsServer::AREA_PARAM_LINEAR_DAMP,
				PhysicsServer::AREA_PARAM_ANGULAR_DAMP };
			for (int i = 0; i < 2; i++) {
				physics->area_set_param(space, params[i], settings->define_setting_default(damps[i], 0.1));
				settings->set_custom_property_info(damps[i],
						PropertyInfo(Variant::REAL, damps[i], PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"));
			}
		}
		// A null state from the server selects the built-in object that finds nothing.
		set_direct_space_state(physics->space_get_direct_state(space));
	}
	// Made with or without servers, because the notifier and camera operations use the index
	// without a null check.
	index = new_object<NotifierIndex3D>();
}

World::~World() {
	// The RID test skips a space that was never created; the server test covers a server that is
	// gone before the world.
	if (space.is_valid() && PhysicsServer::get_singleton()) {
		PhysicsServer::get_singleton()->free_rid(space);
	}
	if (scenario.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(scenario);
	}
	// Dropped without telling any notifier or camera.
	free_object(index);
}

void World::register_base_extension() {
	ClassDB::register_resource_extension(StringName("world"), StringName("World"));
}
