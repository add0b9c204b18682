/*
 * Builds a fresh server for each test and lets the test work on it from two sides. The builders go
 * through the abstract interface in ps, while sw points at the same object and opens its owner
 * tables, so a test can turn a RID into the internal body, area or space and inspect it. The
 * settings store is created before the server and freed after it. RIDs handed out by the builders
 * are not tracked here, so freeing them is left to the test.
 */
#ifndef ZARVO_TESTS_PHYSICS_2D_SERVER_FIXTURE_H
#define ZARVO_TESTS_PHYSICS_2D_SERVER_FIXTURE_H

// A software 2D server with a settings store, reached through the singleton, plus the
// small builders the server tests share.

#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// Lets a test stand where the query flush delivers its callbacks.
class FlushingPhysics2DServerSW : public Physics2DServerSW {
public:
	void set_flushing(bool p_flushing) { flushing_queries = p_flushing; }
};

class Physics2DServerSWFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	FlushingPhysics2DServerSW *sw = nullptr;
	Physics2DServer *ps = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		make_server();
	}

	void TearDown() override {
		drop_server();
		free_object(settings);
	}

	// Overwrites sw, so a test that wants a second server calls drop_server first.
	void make_server() {
		sw = new_object<FlushingPhysics2DServerSW>();
		sw->init();
		ps = Physics2DServer::get_singleton();
		// A mismatch returns from this function only; when SetUp made the call, gtest then skips
		// the test body.
		ASSERT_EQ(ps, sw);
	}

	void drop_server() {
		// Null once dropped, so a test may drop the server itself and TearDown does not free it
		// twice.
		if (sw) {
			sw->finish();
			free_object(sw);
			sw = nullptr;
			ps = nullptr;
		}
	}

	Body2DSW *body_of(RID p_rid) const { return sw->get_body_owner().get(p_rid); }
	Area2DSW *area_of(RID p_rid) const { return sw->get_area_owner().get(p_rid); }
	Space2DSW *space_of(RID p_rid) const { return sw->get_space_owner().get(p_rid); }

	RID circle(real_t p_radius) {
		RID shape = ps->circle_shape_create();
		ps->shape_set_data(shape, p_radius);
		return shape;
	}

	RID active_space() {
		RID space = ps->space_create();
		ps->space_set_active(space, true);
		return space;
	}

	RID body_at(RID p_space, const Vector2 &p_origin, RID p_shape) {
		RID body = ps->body_create();
		ps->body_add_shape(body, p_shape);
		ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, p_origin));
		// Joins the space last, already carrying its shape and transform.
		ps->body_set_space(body, p_space);
		return body;
	}

	RID area_at(RID p_space, const Vector2 &p_origin, RID p_shape) {
		RID area = ps->area_create();
		ps->area_add_shape(area, p_shape);
		ps->area_set_transform(area, Transform2D(0, p_origin));
		ps->area_set_space(area, p_space);
		return area;
	}

	static bool in(const IntrusiveList<Body2DSW>::List &p_list, const Body2DSW *p_body) {
		for (const IntrusiveList<Body2DSW> *e = p_list.first(); e; e = e->next()) {
			if (e->self() == p_body) {
				return true;
			}
		}
		return false;
	}

	static bool in(const IntrusiveList<Area2DSW>::List &p_list, const Area2DSW *p_area) {
		for (const IntrusiveList<Area2DSW> *e = p_list.first(); e; e = e->next()) {
			if (e->self() == p_area) {
				return true;
			}
		}
		return false;
	}

	// Registered broad-phase elements of an object.
	static int registered(const CollisionObject2DSW *p_object) {
		int count = 0;
		for (int i = 0; i < p_object->get_shape_count(); i++) {
			// Adds one per nonzero id, as 0 marks a shape without an element: ids 3, 0, 5 give 2.
			count += p_object->get_shape_broad_phase_id(i) != 0;
		}
		return count;
	}
};

#endif // ZARVO_TESTS_PHYSICS_2D_SERVER_FIXTURE_H
