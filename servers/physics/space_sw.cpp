#include "servers/physics/space_sw.h"

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics/area_pair_sw.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"

void SpaceSW::add_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

void *SpaceSW::_broadphase_pair(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
		int p_subindex_B, void *p_self) {
	if (!(p_object_A->get_collision_mask() & p_object_B->get_collision_layer()) &&
			!(p_object_A->get_collision_layer() & p_object_B->get_collision_mask())) {
		return nullptr;
	}
	// Areas first: a body pair keeps the broad phase's order.
	if (p_object_A->get_type() > p_object_B->get_type()) {
		SWAP(p_object_A, p_object_B);
		SWAP(p_subindex_A, p_subindex_B);
	}
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs++;

	if (p_object_A->get_type() == CollisionObjectSW::TYPE_BODY) {
		return new_object<BodyPairSW>(static_cast<BodySW *>(p_object_A), p_subindex_A, static_cast<BodySW *>(p_object_B),
				p_subindex_B);
	}
	if (p_object_B->get_type() == CollisionObjectSW::TYPE_BODY) {
		return new_object<AreaPairSW>(static_cast<BodySW *>(p_object_B), p_subindex_B, static_cast<AreaSW *>(p_object_A),
				p_subindex_A);
	}
	return new_object<Area2PairSW>(static_cast<AreaSW *>(p_object_B), p_subindex_B, static_cast<AreaSW *>(p_object_A),
			p_subindex_A);
}

void SpaceSW::_broadphase_unpair(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
		int p_subindex_B, void *p_data, void *p_self) {
	(void)p_object_A;
	(void)p_subindex_A;
	(void)p_object_B;
	(void)p_subindex_B;
	if (!p_data) {
		return;
	}
	SpaceSW *self = static_cast<SpaceSW *>(p_self);
	self->collision_pairs--;
	free_object(static_cast<ConstraintSW *>(p_data));
}

void SpaceSW::set_param(PhysicsServer::SpaceParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			contact_recycle_radius = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			contact_max_separation = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			contact_max_allowed_penetration = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			body_linear_velocity_sleep_threshold = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			body_angular_velocity_sleep_threshold = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			body_time_to_sleep = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO:
			body_angular_velocity_damp_ratio = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			constraint_bias = p_value;
			break;
		case PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			test_motion_min_contact_depth = p_value;
			break;
	}
}

real_t SpaceSW::get_param(PhysicsServer::SpaceParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
			return contact_recycle_radius;
		case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
			return contact_max_separation;
		case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
			return contact_max_allowed_penetration;
		case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
			return body_linear_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
			return body_angular_velocity_sleep_threshold;
		case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
			return body_time_to_sleep;
		case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO:
			return body_angular_velocity_damp_ratio;
		case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
			return constraint_bias;
		case PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH:
			return test_motion_min_contact_depth;
	}
	return 0;
}

// Read as the space is made, so a changed setting reaches the spaces made after it.
static real_t sleep_setting(const char *p_name, double p_default) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return real_t(p_default);
	}
	return real_t(double(settings->define_setting_default(p_name, p_default)));
}

SpaceSW::SpaceSW() {
	body_linear_velocity_sleep_threshold = sleep_setting("physics/3d/sleep_threshold_linear", 0.1);
	body_angular_velocity_sleep_threshold = sleep_setting("physics/3d/sleep_threshold_angular", 0.13962634015954636);
	body_time_to_sleep = sleep_setting("physics/3d/time_before_sleep", 0.5);
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		settings->set_custom_property_info("physics/3d/time_before_sleep",
				PropertyInfo(Variant::REAL, "physics/3d/time_before_sleep", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
	}
	broadphase = BroadPhaseSW::create_function();
	broadphase->set_pair_callback(_broadphase_pair, this);
	broadphase->set_unpair_callback(_broadphase_unpair, this);
}

SpaceSW::~SpaceSW() {
	free_object(broadphase);
}
