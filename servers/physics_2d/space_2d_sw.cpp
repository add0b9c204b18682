#include "servers/physics_2d/space_2d_sw.h"

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"

static real_t _define_real_setting(const char *p_name, double p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return real_t(p_default);
	}
	return real_t(double(settings->define_setting_default(p_name, p_default)));
}

Space2DSW::Space2DSW() {
	body_linear_velocity_sleep_threshold = _define_real_setting("physics/2d/sleep_threshold_linear", 2.0);
	body_angular_velocity_sleep_threshold = _define_real_setting("physics/2d/sleep_threshold_angular", 0.13962634015954636);
	body_time_to_sleep = _define_real_setting("physics/2d/time_before_sleep", 0.5);
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		settings->set_custom_property_info("physics/2d/time_before_sleep",
				PropertyInfo(Variant::REAL, "physics/2d/time_before_sleep", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
	}

	broadphase = BroadPhase2DSW::create_func();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);

	direct_access = new_object<Physics2DDirectSpaceStateSW>();
	direct_access->space = this;
}

Space2DSW::~Space2DSW() {
	free_object(broadphase);
	free_object(direct_access);
	// The server took every object out before; the lists report anything left linked.
}

void *Space2DSW::_broadphase_pair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
		int p_subindex_B, void *p_self) {
	if (!p_object_A->test_collision_mask(p_object_B)) {
		return nullptr;
	}

	CollisionObject2DSW::Type type_A = p_object_A->get_type();
	CollisionObject2DSW::Type type_B = p_object_B->get_type();
	if (type_A > type_B) {
		SWAP(p_object_A, p_object_B);
		SWAP(p_subindex_A, p_subindex_B);
		SWAP(type_A, type_B);
	}

	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs++;

	if (type_A == CollisionObject2DSW::TYPE_AREA) {
		Area2DSW *area = static_cast<Area2DSW *>(p_object_A);
		if (type_B == CollisionObject2DSW::TYPE_AREA) {
			Area2DSW *area_b = static_cast<Area2DSW *>(p_object_B);
			return new_object<Area2Pair2DSW>(area_b, p_subindex_B, area, p_subindex_A);
		}
		Body2DSW *body = static_cast<Body2DSW *>(p_object_B);
		return new_object<AreaPair2DSW>(body, p_subindex_B, area, p_subindex_A);
	}

	return new_object<BodyPair2DSW>(static_cast<Body2DSW *>(p_object_A), p_subindex_A, static_cast<Body2DSW *>(p_object_B),
			p_subindex_B);
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
		int p_subindex_B, void *p_data, void *p_self) {
	(void)p_object_A;
	(void)p_subindex_A;
	(void)p_object_B;
	(void)p_subindex_B;
	if (!p_data) {
		// The layers did not meet when the overlap began: nothing was made or counted.
		return;
	}
	Space2DSW *self = static_cast<Space2DSW *>(p_self);
	self->collision_pairs--;
	free_object(static_cast<Constraint2DSW *>(p_data));
}

void Space2DSW::add_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_bias = p_value;
			break;
		case Physics2DServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			test_motion_min_contact_depth = p_value;
			break;
	}
}

real_t Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_bias;
		case Physics2DServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			return test_motion_min_contact_depth;
	}
	return 0;
}

void Space2DSW::set_debug_contacts(int p_amount) {
	ERR_FAIL_COND_MSG(p_amount > MAX_DEBUG_CONTACTS, "More debug contacts than a space keeps.");
	contact_debug.resize(p_amount);
}
