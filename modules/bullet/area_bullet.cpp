/*
 * Implements a physics area as a Bullet ghost object that tracks which objects overlap it and
 * reports entries and exits to script monitors. One round of detection calls mark_all_dirty, then
 * mark_overlapping for each object found, then mark_remaining_exited; dispatch_callbacks
 * afterwards turns the resulting states into events. The list of overlap records is shared by
 * these steps, and each object in it is told when the area lets go of it, so that the links on
 * both sides agree. The gravity, damping and priority parameters are stored here for others to
 * read.
 */
#include "modules/bullet/area_bullet.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "core/error_macros.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "servers/server_lock.h"

AreaBullet::AreaBullet() :
		RigidCollisionObjectBullet(KIND_AREA) {
	ghost = new btGhostObject;
	bt_object = ghost;
	rebuild_shapes();
	setup_bullet_object(ghost);
	set_collisions_enabled(false);
	// Object::call takes an array of pointers to its arguments. They are set once, as event_args
	// lives as long as the area; send_event just refills the values.
	for (int i = 0; i < 5; i++) {
		event_arg_pointers[i] = &event_args[i];
	}
}

AreaBullet::~AreaBullet() {
	// Objects still inside hold a link to this area and must drop it before the area is gone. No
	// monitor is called.
	for (int i = overlaps.size() - 1; i >= 0; i--) {
		overlaps[i].object->on_exit_area(this);
	}
	overlaps.clear();
}

void AreaBullet::add_to_space() {
	space->flush_pending_shapes();
	space->add_area(this);
	space->get_dynamics_world()->addCollisionObject(ghost, collision_layer, collision_mask);
}

void AreaBullet::remove_from_space() {
	space->flush_pending_shapes();
	space->remove_area(this);
	space->get_dynamics_world()->removeCollisionObject(ghost);
}

void AreaBullet::on_collision_filters_changed() {
	if (!space) {
		return;
	}
	// The proxy keeps its own copy of layer and mask from the time the ghost joined the world. The
	// new values are written there first, and the refresh then lets the broadphase pair by them.
	btBroadphaseProxy *proxy = ghost->getBroadphaseHandle();
	if (proxy) {
		proxy->m_collisionFilterGroup = collision_layer;
		proxy->m_collisionFilterMask = collision_mask;
		space->get_dynamics_world()->refreshBroadphaseProxy(ghost);
	}
}

// Leaves and rejoins the same world while keeping the overlap records, so no object is reported as
// entering again; set_space, by contrast, drops them.
void AreaBullet::reload_in_space() {
	if (!space) {
		return;
	}
	remove_from_space();
	add_to_space();
}

void AreaBullet::set_space(SpaceBullet *p_space) {
	// Rejoining the same space would forget every overlap and report each object as
	// entering again without its exit.
	if (p_space == space) {
		return;
	}
	if (space) {
		// The records belong to the old space. They are dropped without exit events, and the reset
		// flag keeps dispatch_callbacks from working on changes of that space.
		clear_overlaps();
		overlaps_changed = false;
		remove_from_space();
	}
	// Leaving the pending list happens while space still names the old space, entering it once
	// space names the new one.
	leave_pending_list();
	space = p_space;
	if (space) {
		add_to_space();
	}
	enter_pending_list();
}

void AreaBullet::main_shape_changed() {
	if (!main_shape) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"!get_main_shape()\" is true.");
		return;
	}
	ghost->setCollisionShape(main_shape);
	// Shapes are built when first needed, often after the area joined its world: the
	// broadphase must see the new bounds.
	if (space && ghost->getBroadphaseHandle()) {
		space->get_dynamics_world()->updateSingleAabb(ghost);
	}
}

void AreaBullet::set_monitor_callback(int p_index, ObjectID p_id, const StringName &p_method) {
	ERR_FAIL_INDEX(p_index, 2);
	monitor_callbacks[p_index].id = p_id;
	monitor_callbacks[p_index].method = p_method;
	const int flags = ghost->getUserIndex2();
	// The user index holds other flags as well, so just the monitoring bit is changed. One
	// callback with a non-zero id is enough to set it; clearing both ids removes it.
	if (is_monitoring()) {
		ghost->setUserIndex2(flags | MONITORING_FLAG);
	} else {
		ghost->setUserIndex2(flags & ~MONITORING_FLAG);
	}
}

bool AreaBullet::is_monitoring() const {
	return monitor_callbacks[0].id != 0 || monitor_callbacks[1].id != 0;
}

void AreaBullet::send_event(CollisionObjectBullet *p_object, PhysicsServer::AreaBodyStatus p_status) {
	// The object's kind doubles as the index into the two callbacks; kinds other than 0 and 1 have
	// no monitor.
	const int index = p_object->get_kind();
	if (index < 0 || index > 1) {
		return;
	}
	MonitorCallback &callback = monitor_callbacks[index];
	Object *receiver = ObjectDB::get_instance(callback.id);
	if (!receiver) {
		// The receiver no longer exists: forgetting its id spares later events the lookup. The
		// caller still updates the overlap record.
		callback.id = 0;
		return;
	}
	event_args[0] = int64_t(p_status);
	event_args[1] = p_object->get_self();
	event_args[2] = int64_t(p_object->get_instance_id());
	event_args[3] = 0;
	event_args[4] = 0;
	Variant::CallError error;
	// The overlap is read again once the monitor returns: neither the area's node nor the
	// body's may go before that.
	Object::WorkScope work(receiver);
	Object::WorkScope body_work(ObjectDB::get_instance(p_object->get_instance_id()));
	// Declared last and so destroyed first: it ends before the two work scopes do, while receiver
	// and body are still held.
	ServerLock::Released unlocked;
	receiver->call(callback.method, event_arg_pointers, 5, error);
}

void AreaBullet::dispatch_callbacks() {
	if (!overlaps_changed) {
		return;
	}
	// Cleared before the loop, so that a change made while a monitor runs sets it again and is
	// seen by the next dispatch.
	overlaps_changed = false;
	// Runs backwards because an exit removes its entry: taking out entry 2 shifts those after it,
	// which have had their turn, and leaves 1 and 0 in place.
	for (int i = overlaps.size() - 1; i >= 0; i--) {
		// A monitor may free things; the list is read afresh at every turn.
		if (i >= overlaps.size()) {
			continue;
		}
		OverlapRecord &record = overlaps.ptrw()[i];
		CollisionObjectBullet *object = record.object;
		switch (record.state) {
			case OVERLAP_ENTERED:
				// Set before the event is sent; the monitor may change the list, after which the
				// reference to the record can no longer be relied on.
				record.state = OVERLAP_INSIDE;
				send_event(object, PhysicsServer::AREA_BODY_ADDED);
				object->on_enter_area(this);
				break;
			case OVERLAP_EXITED: {
				send_event(object, PhysicsServer::AREA_BODY_REMOVED);
				object->on_exit_area(this);
				// The monitor or on_exit_area may already have removed this entry. Comparing the
				// object again avoids removing whatever has moved into its place.
				const int at = i < overlaps.size() && overlaps[i].object == object ? i : -1;
				if (at != -1) {
					overlaps.remove(at);
				}
			} break;
			default:
				break;
		}
	}
}

// Starts a round by doubting each known overlap. With A and B inside and then A and C found, A
// returns to inside, B is left dirty and becomes exited, and C is added as entered. Records still
// waiting for their enter event keep that state, or the event would be lost.
void AreaBullet::mark_all_dirty() {
	OverlapRecord *records = overlaps.ptrw();
	for (int i = 0; i < overlaps.size(); i++) {
		if (records[i].state != OVERLAP_ENTERED) {
			records[i].state = OVERLAP_DIRTY;
		}
	}
}

bool AreaBullet::has_overlap_with(const CollisionObjectBullet *p_object) const {
	for (int i = 0; i < overlaps.size(); i++) {
		if (overlaps[i].object == p_object) {
			return true;
		}
	}
	return false;
}

// An object found through several contacts gets one record, since a known object returns early. A
// dirty record goes back to inside without an event; a new one also gives the object its link to
// this area.
void AreaBullet::mark_overlapping(CollisionObjectBullet *p_object) {
	OverlapRecord *records = overlaps.ptrw();
	for (int i = 0; i < overlaps.size(); i++) {
		if (records[i].object == p_object) {
			if (records[i].state == OVERLAP_DIRTY) {
				records[i].state = OVERLAP_INSIDE;
			}
			return;
		}
	}
	OverlapRecord record;
	record.object = p_object;
	record.state = OVERLAP_ENTERED;
	overlaps.push_back(record);
	overlaps_changed = true;
	p_object->add_overlapped_area(this);
}

// Must follow the last mark_overlapping of the round: whatever is still dirty by then was not
// found and is taken as having left.
void AreaBullet::mark_remaining_exited() {
	OverlapRecord *records = overlaps.ptrw();
	for (int i = 0; i < overlaps.size(); i++) {
		if (records[i].state == OVERLAP_DIRTY) {
			records[i].state = OVERLAP_EXITED;
			overlaps_changed = true;
		}
	}
}

void AreaBullet::clear_overlaps() {
	for (int i = overlaps.size() - 1; i >= 0; i--) {
		overlaps[i].object->on_exit_area(this);
	}
	overlaps.clear();
}

// Drops the record without calling the object back, unlike clear_overlaps. Stopping at the first
// match is enough, as mark_overlapping keeps one record per object.
void AreaBullet::forget_overlap(CollisionObjectBullet *p_object) {
	for (int i = overlaps.size() - 1; i >= 0; i--) {
		if (overlaps[i].object == p_object) {
			overlaps.remove(i);
			return;
		}
	}
}

// Most values are simply stored. The point flag is different: rigid bodies inside are told of it,
// and just when it really changes, so setting the same value twice is not counted twice.
void AreaBullet::set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY:
			gravity = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
			gravity_vector = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT: {
			const bool is_point = p_value;
			if (is_point != gravity_is_point) {
				gravity_is_point = is_point;
				// Bodies inside counted the area by the old flag.
				for (int i = 0; i < overlaps.size(); i++) {
					if (overlaps[i].object->get_kind() == KIND_RIGID_BODY) {
						// The kind check above is what makes this cast valid, as the records hold
						// other kinds of object too.
						static_cast<RigidBodyBullet *>(overlaps[i].object)->on_area_gravity_point_changed(this, is_point);
					}
				}
			}
		} break;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			gravity_distance_scale = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			gravity_point_attenuation = p_value;
			break;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		case PhysicsServer::AREA_PARAM_PRIORITY:
			priority = p_value;
			break;
		default:
			WARN_PRINT("Area doesn't support this parameter in the Bullet backend: " + String::from_int64(p_param));
			break;
	}
}

Variant AreaBullet::get_param(PhysicsServer::AreaParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY:
			return gravity;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
			return gravity_vector;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
			return gravity_is_point;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			return gravity_distance_scale;
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			return gravity_point_attenuation;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
			return linear_damp;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
			return angular_damp;
		case PhysicsServer::AREA_PARAM_PRIORITY:
			return priority;
		default:
			WARN_PRINT("Area doesn't support this parameter in the Bullet backend: " + String::from_int64(p_param));
			// An unsupported parameter gives an empty Variant after the warning.
			return Variant();
	}
}
