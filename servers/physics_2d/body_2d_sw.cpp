#include "servers/physics_2d/body_2d_sw.h"

#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

Body2DSW::Body2DSW() :
		CollisionObject2DSW(TYPE_BODY), active_list(this), inertia_update_list(this), direct_state_query_list(this) {
}

Body2DSW::~Body2DSW() {
	if (fi_callback) {
		free_object(fi_callback);
	}
	direct_state_query_list.remove_from_list();
	inertia_update_list.remove_from_list();
	active_list.remove_from_list();
}

void Body2DSW::_update_inertia() {
	if (get_space() && !inertia_update_list.in_list()) {
		get_space()->get_inertia_update_list().add(&inertia_update_list);
	}
}

void Body2DSW::shapes_changed() {
	if (!user_inertia) {
		_update_inertia();
	}
	wake_neighbours();
}

void Body2DSW::wake_neighbours() {
	for (const Map<Constraint2DSW *, int>::Element *E = constraint_map.front(); E; E = E->next()) {
		const Constraint2DSW *c = E->key();
		Body2DSW **n = c->get_body_ptr();
		const int bc = c->get_body_count();
		for (int i = 0; i < bc; i++) {
			if (i == E->value()) {
				continue;
			}
			Body2DSW *b = n[i];
			if (b->mode != Physics2DServer::BODY_MODE_RIGID) {
				continue;
			}
			if (!b->is_active()) {
				b->set_active(true);
			}
		}
	}
}

void Body2DSW::activate() {
	if (active) {
		return;
	}
	active = true;
	if (mode != Physics2DServer::BODY_MODE_STATIC && get_space()) {
		get_space()->get_active_body_list().add(&active_list);
	}
}

void Body2DSW::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	if (!get_space()) {
		return;
	}
	if (active) {
		if (mode != Physics2DServer::BODY_MODE_STATIC) {
			get_space()->get_active_body_list().add(&active_list);
		}
	} else {
		get_space()->get_active_body_list().remove(&active_list);
	}
}

void Body2DSW::set_param(Physics2DServer::BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE:
			bounce = p_value;
			break;
		case Physics2DServer::BODY_PARAM_FRICTION:
			friction = p_value;
			break;
		case Physics2DServer::BODY_PARAM_MASS: {
			ERR_FAIL_COND(p_value <= 0);
			mass = p_value;
			if (!user_inertia) {
				_update_inertia();
			}
		} break;
		case Physics2DServer::BODY_PARAM_INERTIA: {
			if (p_value <= 0) {
				user_inertia = false;
				_update_inertia();
			} else {
				user_inertia = true;
				inertia = p_value;
				_inv_inertia = 1.0f / p_value;
			}
		} break;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			break;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		default:
			break;
	}
}

real_t Body2DSW::get_param(Physics2DServer::BodyParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::BODY_PARAM_BOUNCE:
			return bounce;
		case Physics2DServer::BODY_PARAM_FRICTION:
			return friction;
		case Physics2DServer::BODY_PARAM_MASS:
			return mass;
		case Physics2DServer::BODY_PARAM_INERTIA:
			return inertia;
		case Physics2DServer::BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case Physics2DServer::BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case Physics2DServer::BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default:
			break;
	}
	return 0;
}

void Body2DSW::set_mode(Physics2DServer::BodyMode p_mode) {
	const Physics2DServer::BodyMode prev = mode;
	mode = p_mode;

	switch (p_mode) {
		case Physics2DServer::BODY_MODE_STATIC:
		case Physics2DServer::BODY_MODE_KINEMATIC: {
			_set_inv_transform(get_transform().affine_inverse());
			_inv_mass = 0;
			_inv_inertia = 0;
			_set_static(p_mode == Physics2DServer::BODY_MODE_STATIC);
			// A kinematic body that reports contacts must be stepped to find them.
			set_active(p_mode == Physics2DServer::BODY_MODE_KINEMATIC && !contacts.empty());
			linear_velocity = Vector2();
			angular_velocity = 0;
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC && prev != mode) {
				first_time_kinematic = true;
			}
		} break;
		case Physics2DServer::BODY_MODE_RIGID: {
			_inv_mass = mass > 0 ? (1.0f / mass) : 0;
			_inv_inertia = inertia > 0 ? (1.0f / inertia) : 0;
			_set_static(false);
			activate();
			if (_inv_inertia == 0 && !user_inertia) {
				_update_inertia();
			}
		} break;
		case Physics2DServer::BODY_MODE_CHARACTER: {
			_inv_mass = mass > 0 ? (1.0f / mass) : 0;
			_inv_inertia = 0;
			_set_static(false);
			activate();
			angular_velocity = 0;
		} break;
	}
}

void Body2DSW::set_state(Physics2DServer::BodyState p_state, const Variant &p_variant) {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM: {
			if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				pending_transform = p_variant;
				activate();
				if (first_time_kinematic) {
					_set_transform(p_variant);
					_set_inv_transform(get_transform().affine_inverse());
					first_time_kinematic = false;
				}
			} else if (mode == Physics2DServer::BODY_MODE_STATIC) {
				_set_transform(p_variant);
				_set_inv_transform(get_transform().affine_inverse());
				wake_neighbours();
			} else {
				const Transform2D t = Transform2D(p_variant).orthonormalized();
				pending_transform = get_transform();
				if (pending_transform == t) {
					break;
				}
				_set_transform(t);
				_set_inv_transform(get_transform().inverse());
			}
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY: {
			linear_velocity = p_variant;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY: {
			angular_velocity = p_variant;
			wakeup();
		} break;
		case Physics2DServer::BODY_STATE_SLEEPING: {
			if (mode == Physics2DServer::BODY_MODE_STATIC || mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				break;
			}
			const bool do_sleep = p_variant;
			if (do_sleep) {
				linear_velocity = Vector2();
				angular_velocity = 0;
				set_active(false);
			} else {
				activate();
			}
		} break;
		case Physics2DServer::BODY_STATE_CAN_SLEEP: {
			can_sleep = p_variant;
			if (mode == Physics2DServer::BODY_MODE_RIGID && !active && !can_sleep) {
				activate();
			}
		} break;
	}
}

Variant Body2DSW::get_state(Physics2DServer::BodyState p_state) const {
	switch (p_state) {
		case Physics2DServer::BODY_STATE_TRANSFORM:
			return get_transform();
		case Physics2DServer::BODY_STATE_LINEAR_VELOCITY:
			return linear_velocity;
		case Physics2DServer::BODY_STATE_ANGULAR_VELOCITY:
			return angular_velocity;
		case Physics2DServer::BODY_STATE_SLEEPING:
			return !active;
		case Physics2DServer::BODY_STATE_CAN_SLEEP:
			return can_sleep;
	}
	return Variant();
}

void Body2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		wake_neighbours();
		if (inertia_update_list.in_list()) {
			get_space()->get_inertia_update_list().remove(&inertia_update_list);
		}
		if (active_list.in_list()) {
			get_space()->get_active_body_list().remove(&active_list);
		}
		if (direct_state_query_list.in_list()) {
			get_space()->get_state_query_list().remove(&direct_state_query_list);
		}
	}

	move_to_space(p_space);

	if (get_space()) {
		if (!user_inertia) {
			_update_inertia();
		}
		if (active) {
			get_space()->get_active_body_list().add(&active_list);
		}
	}

	first_integration = false;
}

void Body2DSW::set_max_contacts_reported(int p_size) {
	ERR_FAIL_COND_MSG(p_size > MAX_CONTACTS_REPORTED, "More reported contacts than a body can keep.");
	if (contacts.resize(p_size) != OK) {
		return;
	}
	contact_count = 0;
	if (mode == Physics2DServer::BODY_MODE_KINEMATIC && p_size) {
		set_active(true);
	}
}

void Body2DSW::add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape,
		const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider,
		const Vector2 &p_collider_velocity_at_pos) {
	const int c_max = contacts.size();
	if (c_max == 0) {
		return;
	}

	Contact *c = contacts.ptrw();
	int idx = -1;
	if (contact_count < c_max) {
		idx = contact_count++;
	} else {
		// Full: the new contact replaces the shallowest one, if it is deeper.
		real_t least_depth = 1e20f;
		int least_deep = -1;
		for (int i = 0; i < c_max; i++) {
			if (i == 0 || c[i].depth < least_depth) {
				least_deep = i;
				least_depth = c[i].depth;
			}
		}
		if (least_deep >= 0 && least_depth < p_depth) {
			idx = least_deep;
		}
		if (idx == -1) {
			return;
		}
	}

	c[idx].local_pos = p_local_pos;
	c[idx].local_normal = p_local_normal;
	c[idx].depth = p_depth;
	c[idx].local_shape = p_local_shape;
	c[idx].collider_pos = p_collider_pos;
	c[idx].collider_shape = p_collider_shape;
	c[idx].collider_instance_id = p_collider_instance_id;
	c[idx].collider = p_collider;
	c[idx].collider_velocity_at_pos = p_collider_velocity_at_pos;
}

void Body2DSW::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata) {
	if (fi_callback) {
		free_object(fi_callback);
		fi_callback = nullptr;
	}
	if (p_id != 0) {
		fi_callback = new_object<ForceIntegrationCallback>();
		fi_callback->id = p_id;
		fi_callback->method = p_method;
		fi_callback->udata = p_udata;
	}
}

void Body2DSW::populate_island(uint64_t p_step, Body2DSW **r_island, Constraint2DSW **r_constraint_island) {
	island_step = p_step;
	island_next = *r_island;
	*r_island = this;

	for (const Map<Constraint2DSW *, int>::Element *E = constraint_map.front(); E; E = E->next()) {
		Constraint2DSW *c = E->key();
		if (c->get_island_step() == p_step) {
			continue;
		}
		c->set_island_step(p_step);
		c->set_island_next(*r_constraint_island);
		*r_constraint_island = c;

		for (int i = 0; i < c->get_body_count(); i++) {
			if (i == E->value()) {
				continue;
			}
			Body2DSW *b = c->get_body_ptr()[i];
			// Static and kinematic bodies end an island.
			if (b->get_island_step() == p_step || b->mode == Physics2DServer::BODY_MODE_STATIC ||
					b->mode == Physics2DServer::BODY_MODE_KINEMATIC) {
				continue;
			}
			b->populate_island(p_step, r_island, r_constraint_island);
		}
	}
}

// ---- Direct body state ----

Physics2DDirectBodyStateSW *Physics2DDirectBodyStateSW::singleton = nullptr;

Vector2 Physics2DDirectBodyStateSW::get_contact_local_position(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].local_pos;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].local_normal;
}

int Physics2DDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, -1);
	return body->contacts[p_contact_idx].local_shape;
}

RID Physics2DDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, RID());
	return body->contacts[p_contact_idx].collider;
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_position(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].collider_pos;
}

ObjectID Physics2DDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, 0);
	return body->contacts[p_contact_idx].collider_instance_id;
}

Object *Physics2DDirectBodyStateSW::get_contact_collider_object(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, nullptr);
	const ObjectID id = body->contacts[p_contact_idx].collider_instance_id;
	return id ? ObjectDB::get_instance(id) : nullptr;
}

int Physics2DDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, 0);
	return body->contacts[p_contact_idx].collider_shape;
}

Variant Physics2DDirectBodyStateSW::get_contact_collider_shape_metadata(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Variant());
	const Body2DSW::Contact &contact = body->contacts[p_contact_idx];
	Physics2DServerSW *server = Physics2DServerSW::singletonsw;
	Body2DSW *other = server ? server->get_body_owner().get(contact.collider) : nullptr;
	if (!other || contact.collider_shape < 0 || contact.collider_shape >= other->get_shape_count()) {
		return Variant();
	}
	return other->get_shape_metadata(contact.collider_shape);
}

Vector2 Physics2DDirectBodyStateSW::get_contact_collider_velocity_at_position(int p_contact_idx) const {
	ERR_FAIL_INDEX_V(p_contact_idx, body->contact_count, Vector2());
	return body->contacts[p_contact_idx].collider_velocity_at_pos;
}

Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
	return body->get_space() ? body->get_space()->get_direct_state() : nullptr;
}
