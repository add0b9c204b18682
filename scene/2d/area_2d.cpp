/*
 * Turns the physics server's overlap reports into one record per object and into signals, and
 * forwards the area's settings to the server. Reports arrive through _body_inout and _area_inout,
 * which share _inout; it finds the record by object id, updates its shape pairs and emits. The
 * tracked node's own tree signals lead to _enter_exit_tree, which emits the same signals while the
 * overlap itself goes on. Switching monitoring off or leaving the tree empties both maps through
 * _clear_kind. The locked flag, raised while _inout works, makes such clearing fail from its
 * handlers.
 */
#include "scene/2d/area_2d.h"

#include "core/class_db.h"
#include "core/math/saturating_int.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"

// Bodies and areas are tracked alike; only the map, the names and the signals differ.
struct Area2D::MonitorKind {
	using Name = StringName SceneStringNames::*;

	bool bodies;
	// The names are kept as pointers to members of SceneStringNames, so these tables can be built
	// before the singleton exists; scene_name resolves them at use.
	Name enter_tree_method;
	Name exit_tree_method;
	Name entered;
	Name exited;
	Name shape_entered;
	Name shape_exited;
};

// The initialisers go by position and the six names share one type, so a swapped pair would still
// compile but emit the wrong signal or connect the wrong method.
const Area2D::MonitorKind Area2D::body_kind = { true, &SceneStringNames::_body_enter_tree,
	&SceneStringNames::_body_exit_tree, &SceneStringNames::body_entered, &SceneStringNames::body_exited,
	&SceneStringNames::body_shape_entered, &SceneStringNames::body_shape_exited };
const Area2D::MonitorKind Area2D::area_kind = { false, &SceneStringNames::_area_enter_tree,
	&SceneStringNames::_area_exit_tree, &SceneStringNames::area_entered, &SceneStringNames::area_exited,
	&SceneStringNames::area_shape_entered, &SceneStringNames::area_shape_exited };

static const StringName &scene_name(StringName SceneStringNames::*p_field) {
	return SceneStringNames::get_singleton()->*p_field;
}

// Bisection in a sorted pair list; r_pos is where the pair is or would go.
template <class P>
static bool find_area_pair(const Vector<P> &p_pairs, const P &p_pair, int &r_pos) {
	// Finds the first pair not less than p_pair, so the list must be sorted. With (0,1) and (2,0)
	// stored and (1,5) wanted, mid 1 is not less and hi becomes 1, then mid 0 is less and lo
	// becomes 1: position 1, not found.
	int lo = 0, hi = p_pairs.size();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (p_pairs[mid] < p_pair) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	r_pos = lo;
	// The bound is tested first: lo equals size() when the list is empty or all its pairs are
	// smaller.
	return lo < p_pairs.size() && p_pairs[lo] == p_pair;
}

Area2D::Area2D() :
		CollisionObject2D(Physics2DServer::get_singleton()->area_create(), true) {
	// A new server area already holds the other overrides' values.
	set_gravity(98);
	set_gravity_vector(Vector2(0, 1));
	// The monitoring and monitorable fields start false, so these calls get past the equality
	// checks and reach the server. With true as the initial value they would return early and no
	// callback would be registered.
	set_monitoring(true);
	set_monitorable(true);
}

Area2D::~Area2D() {}

Map<ObjectID, Area2D::TrackedObject> &Area2D::_map_of(const MonitorKind &p_kind) {
	return p_kind.bodies ? tracked_bodies : tracked_areas;
}

// The number is cast straight to the server's enum, so SpaceOverride has to keep the same values
// as AreaSpaceOverrideMode. Like the setters below, it keeps a copy, and the getters read that
// instead of asking the server.
void Area2D::set_space_override_mode(SpaceOverride p_mode) {
	space_override = p_mode;
	Physics2DServer::get_singleton()->area_set_space_override_mode(get_rid(),
			Physics2DServer::AreaSpaceOverrideMode(p_mode));
}

void Area2D::set_gravity_is_point(bool p_enabled) {
	gravity_point = p_enabled;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

void Area2D::set_gravity_distance_scale(real_t p_scale) {
	gravity_distance_scale = p_scale;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE,
			p_scale);
}

void Area2D::set_gravity_vector(const Vector2 &p_vec) {
	gravity_vec = p_vec;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area2D::set_gravity(real_t p_gravity) {
	gravity = p_gravity;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area2D::set_linear_damp(real_t p_linear_damp) {
	linear_damp = p_linear_damp;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
}

void Area2D::set_angular_damp(real_t p_angular_damp) {
	angular_damp = p_angular_damp;
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_ANGULAR_DAMP,
			p_angular_damp);
}

void Area2D::set_priority(real_t p_priority) {
	// Truncated toward zero; a value beyond the int range (or NaN) saturates instead.
	priority = saturating_int32(p_priority);
	Physics2DServer::get_singleton()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_PRIORITY, p_priority);
}

// Handles one report about one pair of shapes. The first report for an object creates its record;
// the removal that brings report_count to zero erases it. Two shapes of a body touching own shape
// 0 give the pairs (0,0) and (1,0): the count goes to 1, then 2, and after one removal back to 1,
// so the body is still inside and only shape_exited is sent.
void Area2D::_inout(const MonitorKind &p_kind, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
		int p_own_shape) {
	const bool added = p_status == Physics2DServer::AREA_BODY_ADDED;
	Object *obj = ObjectDB::get_instance(p_instance);
	Node *node = Object::cast_to<Node>(obj);
	Map<ObjectID, TrackedObject> &map = _map_of(p_kind);
	Map<ObjectID, TrackedObject>::Element *E = map.find(p_instance);

	if (!added && !E) {
		return; // Forgotten earlier, for instance when monitoring was cleared.
	}
	// From here on each way out has to reset the flag, or monitoring could no longer be switched.
	locked = true;
	const ShapePair pair = { p_other_shape, p_own_shape };

	if (added) {
		if (!E) {
			E = map.insert(p_instance, TrackedObject());
			E->get().rid = p_rid;
			// Without a node there are no tree signals to follow. The record then only counts
			// reports, entered is not emitted, and the shape signal carries a null object.
			if (!node) {
				E->get().in_tree = false;
				E->get().report_count = 1;
				emit_signal(scene_name(p_kind.shape_entered), p_rid, Variant(static_cast<Object *>(nullptr)),
						p_other_shape, p_own_shape);
				locked = false;
				return;
			}
			// A node can be reported while it is outside the tree. Its entered signal then waits
			// for tree_entered, which leads to _enter_exit_tree.
			E->get().in_tree = node->is_inside_tree();
			Vector<Variant> binds;
			// The bound id arrives as p_id in the tree methods, which look up the record with it.
			binds.push_back(Variant(p_instance));
			node->connect(SceneStringNames::get_singleton()->tree_entered, this, scene_name(p_kind.enter_tree_method), binds);
			node->connect(SceneStringNames::get_singleton()->tree_exiting, this, scene_name(p_kind.exit_tree_method), binds);
			if (E->get().in_tree) {
				emit_signal(scene_name(p_kind.entered), Variant(static_cast<Object *>(node)));
			}
			// A handler may have cleared the map.
			E = map.find(p_instance);
			if (!E) {
				locked = false;
				return;
			}
		}
		E->get().report_count++;
		// Stays true for a collider without a node, so its shape signals are sent although its
		// record has in_tree false.
		bool in_tree = true;
		if (node) {
			// A pair reported twice raises the count but is stored once.
			int pos = 0;
			if (!find_area_pair(E->get().shapes, pair, pos)) {
				E->get().shapes.insert(pos, pair);
			}
			in_tree = E->get().in_tree;
		}
		if (in_tree) {
			emit_signal(scene_name(p_kind.shape_entered), p_rid, Variant(static_cast<Object *>(node)), p_other_shape,
					p_own_shape);
		}
		locked = false;
		return;
	}

	E->get().report_count--;
	const bool gone = E->get().report_count == 0;
	if (node) {
		int pos = 0;
		if (find_area_pair(E->get().shapes, pair, pos)) {
			E->get().shapes.remove(pos);
		}
		// Copied before the erase below, after which E must not be read.
		const bool in_tree = E->get().in_tree;
		if (gone) {
			// Erased and disconnected ahead of the signals, so a handler that asks overlaps_body
			// or overlaps_area already gets false.
			map.erase(E);
			node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, scene_name(p_kind.enter_tree_method));
			node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, scene_name(p_kind.exit_tree_method));
			// Here exited comes before the last shape_exited. A node outside the tree gets
			// neither: its exit was announced by _enter_exit_tree, or its entry never was.
			if (in_tree) {
				emit_signal(scene_name(p_kind.exited), Variant(obj));
			}
		}
		if (in_tree) {
			emit_signal(scene_name(p_kind.shape_exited), p_rid, Variant(obj), p_other_shape, p_own_shape);
		}
	} else {
		// With no node there is nothing to disconnect, and the shape signal is sent whatever
		// in_tree says. The object passed is null if it was freed.
		if (gone) {
			map.erase(E);
		}
		emit_signal(scene_name(p_kind.shape_exited), p_rid, Variant(obj), p_other_shape, p_own_shape);
	}
	locked = false;
}

void Area2D::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_area_shape) {
	_inout(body_kind, p_status, p_body, p_instance, p_body_shape, p_area_shape);
}

// The names shift between the two callbacks: p_area_shape is the own shape in _body_inout but the
// other area's shape here. In both, the other shape comes fourth and the own shape last.
void Area2D::_area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_self_shape) {
	_inout(area_kind, p_status, p_area, p_instance, p_area_shape, p_self_shape);
}

// Announces that a tracked node entered or left the tree. It leaves report_count and the stored
// pairs alone, so a node that is taken out and put back, with its record still there, gets its
// signals again for the pairs on record.
void Area2D::_enter_exit_tree(const MonitorKind &p_kind, ObjectID p_id, bool p_enter) {
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	Map<ObjectID, TrackedObject> &map = _map_of(p_kind);
	Map<ObjectID, TrackedObject>::Element *E = map.find(p_id);
	ERR_FAIL_COND(!E);
	// The flag has to change with each call; a second enter or exit in a row stops here with an
	// error and without signals.
	if (p_enter) {
		ERR_FAIL_COND(E->get().in_tree);
	} else {
		ERR_FAIL_COND(!E->get().in_tree);
	}
	// Set ahead of the signals, so overlaps_body and overlaps_area already give the new answer
	// inside a handler.
	E->get().in_tree = p_enter;
	// Copied because the record may be gone once a handler has run.
	const RID rid = E->get().rid;
	const Variant node_v(static_cast<Object *>(node));
	emit_signal(scene_name(p_enter ? p_kind.entered : p_kind.exited), node_v);
	// The record may change while the handlers run: it is read again for every pair.
	for (int i = 0;; i++) {
		E = map.find(p_id);
		if (!E || i >= E->get().shapes.size()) {
			break;
		}
		const ShapePair sp = E->get().shapes[i];
		emit_signal(scene_name(p_enter ? p_kind.shape_entered : p_kind.shape_exited), rid, node_v, sp.other_shape,
				sp.own_shape);
	}
}

void Area2D::_body_enter_tree(ObjectID p_id) {
	_enter_exit_tree(body_kind, p_id, true);
}

void Area2D::_body_exit_tree(ObjectID p_id) {
	_enter_exit_tree(body_kind, p_id, false);
}

void Area2D::_area_enter_tree(ObjectID p_id) {
	_enter_exit_tree(area_kind, p_id, true);
}

void Area2D::_area_exit_tree(ObjectID p_id) {
	_enter_exit_tree(area_kind, p_id, false);
}

// Drops the records of one kind and announces the end of their overlaps. The loop walks a copy, so
// a handler that leads to changes in the live map cannot upset it.
void Area2D::_clear_kind(const MonitorKind &p_kind) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Handlers of the signals below already see no overlaps.
	Map<ObjectID, TrackedObject> copy = _map_of(p_kind);
	_map_of(p_kind).clear();
	for (Map<ObjectID, TrackedObject>::Element *E = copy.front(); E; E = E->next()) {
		// Looked up by id for each record in turn, because an earlier handler may have freed the
		// object.
		Object *obj = ObjectDB::get_instance(E->key());
		Node *node = Object::cast_to<Node>(obj);
		if (!node) {
			continue; // Freed: dropped without signals.
		}
		// _inout connects both signals whether or not the node is in the tree, so they are undone
		// before in_tree is tested.
		node->disconnect(sn->tree_entered, this, scene_name(p_kind.enter_tree_method));
		node->disconnect(sn->tree_exiting, this, scene_name(p_kind.exit_tree_method));
		if (!E->get().in_tree) {
			continue;
		}
		const Variant node_v(static_cast<Object *>(node));
		// The pairs' signals come ahead of exited here, the reverse of the order in _inout and
		// _enter_exit_tree.
		for (int i = 0; i < E->get().shapes.size(); i++) {
			emit_signal(scene_name(p_kind.shape_exited), E->get().rid, node_v, E->get().shapes[i].other_shape,
					E->get().shapes[i].own_shape);
		}
		emit_signal(scene_name(p_kind.exited), Variant(obj));
	}
}

void Area2D::_clear_monitoring() {
	ERR_FAIL_COND(locked);
	_clear_kind(body_kind);
	_clear_kind(area_kind);
}

void Area2D::_notification(int p_what) {
	// The monitoring flag and the server callbacks stay as they are, so reports that come after a
	// return to the tree are tracked anew.
	if (p_what == NOTIFICATION_EXIT_TREE) {
		// Before the base takes the area out of its space.
		_clear_monitoring();
	}
}

void Area2D::set_monitoring(bool p_enable) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Tested ahead of the lock, so setting the current value from a handler returns without an
	// error.
	if (p_enable == monitoring) {
		return;
	}
	ERR_FAIL_COND(locked);
	monitoring = p_enable;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (monitoring) {
		// The server is given method names, so both methods have to stay bound in
		// register_methods.
		ps->area_set_monitor_callback(get_rid(), this, sn->_body_inout);
		ps->area_set_area_monitor_callback(get_rid(), this, sn->_area_inout);
	} else {
		// The callbacks are replaced before the maps are emptied. As monitoring is already false,
		// handlers of the closing signals see the new state.
		ps->area_set_monitor_callback(get_rid(), nullptr, StringName());
		ps->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
		_clear_monitoring();
	}
}

void Area2D::set_monitorable(bool p_enable) {
	// Also refused while the server flushes queries, if the area is in the tree. Unlike in
	// set_monitoring, this comes before the equality test, so even setting the current value
	// fails.
	ERR_FAIL_COND(locked || (is_inside_tree() && Physics2DServer::get_singleton()->is_flushing_queries()));
	if (p_enable == monitorable) {
		return;
	}
	monitorable = p_enable;
	Physics2DServer::get_singleton()->area_set_monitorable(get_rid(), monitorable);
}

// Ids whose object no longer exists are left out, so the array can be shorter than the map.
Array Area2D::_overlapping(const Map<ObjectID, TrackedObject> &p_map) const {
	Array ret;
	for (const Map<ObjectID, TrackedObject>::Element *E = p_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		if (obj) {
			ret.push_back(Variant(obj));
		}
	}
	return ret;
}

Array Area2D::get_overlapping_bodies() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	return _overlapping(tracked_bodies);
}

Array Area2D::get_overlapping_areas() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	return _overlapping(tracked_areas);
}

// Needs no monitoring check, since switching monitoring off empties the map and the answer becomes
// false. A tracked body outside the tree does not count as overlapping.
bool Area2D::overlaps_body(Node *p_body) const {
	ERR_FAIL_NULL_V(p_body, false);
	const Map<ObjectID, TrackedObject>::Element *E = tracked_bodies.find(p_body->get_instance_id());
	return E && E->get().in_tree;
}

bool Area2D::overlaps_area(Node *p_area) const {
	ERR_FAIL_NULL_V(p_area, false);
	const Map<ObjectID, TrackedObject>::Element *E = tracked_areas.find(p_area->get_instance_id());
	return E && E->get().in_tree;
}

StringName Area2D::get_audio_bus_name() const {
	return audio_player_bus_or_master(audio_bus_name);
}

void Area2D::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "audio_bus_name") {
		return;
	}
	// The same list of bus names the players offer for their "bus".
	PropertyInfo as_bus = p_property;
	// The name is changed on a copy, so p_property keeps its own and takes over only the hint
	// string.
	as_bus.name = "bus";
	audio_player_validate_bus_property(as_bus);
	p_property.hint_string = as_bus.hint_string;
}

void Area2D::register_methods() {
	const StringName cls = get_class_static();
	// These four are reached by name through the connections made in _inout, so they have to be
	// bound.
	ClassDB::bind_method("_body_enter_tree", &Area2D::_body_enter_tree);
	ClassDB::bind_method("_body_exit_tree", &Area2D::_body_exit_tree);
	ClassDB::bind_method("_area_enter_tree", &Area2D::_area_enter_tree);
	ClassDB::bind_method("_area_exit_tree", &Area2D::_area_exit_tree);
	ClassDB::bind_method("set_space_override_mode", &Area2D::set_space_override_mode);
	ClassDB::bind_method("get_space_override_mode", &Area2D::get_space_override_mode);
	ClassDB::bind_method("set_gravity_is_point", &Area2D::set_gravity_is_point);
	ClassDB::bind_method("is_gravity_a_point", &Area2D::is_gravity_a_point);
	ClassDB::bind_method("set_gravity_distance_scale", &Area2D::set_gravity_distance_scale);
	ClassDB::bind_method("get_gravity_distance_scale", &Area2D::get_gravity_distance_scale);
	ClassDB::bind_method("set_gravity_vector", &Area2D::set_gravity_vector);
	ClassDB::bind_method("get_gravity_vector", &Area2D::get_gravity_vector);
	ClassDB::bind_method("set_gravity", &Area2D::set_gravity);
	ClassDB::bind_method("get_gravity", &Area2D::get_gravity);
	ClassDB::bind_method("set_linear_damp", &Area2D::set_linear_damp);
	ClassDB::bind_method("get_linear_damp", &Area2D::get_linear_damp);
	ClassDB::bind_method("set_angular_damp", &Area2D::set_angular_damp);
	ClassDB::bind_method("get_angular_damp", &Area2D::get_angular_damp);
	ClassDB::bind_method("set_priority", &Area2D::set_priority);
	ClassDB::bind_method("get_priority", &Area2D::get_priority);
	ClassDB::bind_method("set_monitoring", &Area2D::set_monitoring);
	ClassDB::bind_method("is_monitoring", &Area2D::is_monitoring);
	ClassDB::bind_method("set_monitorable", &Area2D::set_monitorable);
	ClassDB::bind_method("is_monitorable", &Area2D::is_monitorable);
	ClassDB::bind_method("get_overlapping_bodies", &Area2D::get_overlapping_bodies);
	ClassDB::bind_method("get_overlapping_areas", &Area2D::get_overlapping_areas);
	ClassDB::bind_method("overlaps_body", &Area2D::overlaps_body);
	ClassDB::bind_method("overlaps_area", &Area2D::overlaps_area);
	ClassDB::bind_method("set_audio_bus_name", &Area2D::set_audio_bus_name);
	ClassDB::bind_method("get_audio_bus_name", &Area2D::get_audio_bus_name);
	ClassDB::bind_method("set_audio_bus_override", &Area2D::set_audio_bus_override);
	ClassDB::bind_method("is_overriding_audio_bus", &Area2D::is_overriding_audio_bus);
	ClassDB::bind_method("_body_inout", &Area2D::_body_inout);
	ClassDB::bind_method("_area_inout", &Area2D::_area_inout);

	const PropertyInfo body_arg(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
	const PropertyInfo area_arg(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D");
	// The argument order has to match the emit_signal calls: RID, object, other shape, own shape.
	ClassDB::add_signal(cls, MethodSignature("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), body_arg, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ClassDB::add_signal(cls, MethodSignature("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), body_arg, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ClassDB::add_signal(cls, MethodSignature("body_entered", body_arg));
	ClassDB::add_signal(cls, MethodSignature("body_exited", body_arg));
	ClassDB::add_signal(cls, MethodSignature("area_shape_entered", PropertyInfo(Variant::_RID, "area_rid"), area_arg, PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ClassDB::add_signal(cls, MethodSignature("area_shape_exited", PropertyInfo(Variant::_RID, "area_rid"), area_arg, PropertyInfo(Variant::INT, "area_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ClassDB::add_signal(cls, MethodSignature("area_entered", area_arg));
	ClassDB::add_signal(cls, MethodSignature("area_exited", area_arg));

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority",
			"get_priority");
	ClassDB::add_property_group(cls, "Physics Overrides", "");
	// The labels go by position: Combine-Replace is the third, so it stands for 2,
	// SPACE_OVERRIDE_COMBINE_REPLACE. A change to the enum has to be repeated here.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM,
					"Disabled,Combine,Combine-Replace,Replace,Replace-Combine"),
			"set_space_override_mode", "get_space_override_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point",
			"is_gravity_a_point");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_EXP_RANGE, "0,1024,0.001,or_greater"),
			"set_gravity_distance_scale", "get_gravity_distance_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.001"),
			"set_gravity", "get_gravity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
			"set_linear_damp", "get_linear_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
			"set_angular_damp", "get_angular_damp");
	ClassDB::add_property_group(cls, "Audio Bus", "audio_bus_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "audio_bus_override"), "set_audio_bus_override",
			"is_overriding_audio_bus");
	// The hint is left empty because validate_property fills in the bus names.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, ""),
			"set_audio_bus_name", "get_audio_bus_name");

	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_DISABLED", SPACE_OVERRIDE_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_COMBINE", SPACE_OVERRIDE_COMBINE);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_COMBINE_REPLACE", SPACE_OVERRIDE_COMBINE_REPLACE);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_REPLACE", SPACE_OVERRIDE_REPLACE);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_REPLACE_COMBINE", SPACE_OVERRIDE_REPLACE_COMBINE);
}
