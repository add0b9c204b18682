// The server-side 2D particle node: its own emitting state, the one-shot switch, the 3D
// gravity adapted to 2D, the pause speed, and the CPU node's conversion from it.

#include <gtest/gtest.h>

#include "scene/2d/cpu_particles_2d.h"
#include "scene/2d/particles_2d.h"
#include "scene/resources/particles_material.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

namespace {

class Particles2DTest : public CanvasItemFixture {};

} // namespace

TEST_F(Particles2DTest, EmittingIsTheNodesOwnAndOneShotDrivesProcessing) {
	Particles2D *p = make_node<Particles2D>("Particles");
	EXPECT_TRUE(p->is_emitting()); // Kept by the node, whatever the server keeps.
	EXPECT_FALSE(p->is_processing_internal());
	p->set_one_shot(true);
	EXPECT_TRUE(p->is_processing_internal());
	p->set_one_shot(false); // Restarts and always ends with processing off.
	EXPECT_FALSE(p->is_processing_internal());
	p->set_emitting(false);
	EXPECT_FALSE(p->is_emitting());
	{
		ReportCapture capture;
		p->set_amount(0);
		p->set_lifetime(0);
		EXPECT_EQ(capture.count(), 2u);
	}
	EXPECT_EQ(p->get_amount(), 8);
	EXPECT_EQ(p->get_visibility_rect(), Rect2(-100, -100, 200, 200));
	free_object(p);
}

TEST_F(Particles2DTest, TheDefault3DGravityBecomesThe2DOne) {
	Particles2D *p = make_node<Particles2D>("Particles");
	Ref<ParticlesMaterial> exact;
	exact.create_new();
	exact->set_gravity(Vector3(0, -9.8f, 0));
	p->set_process_material(exact);
	EXPECT_TRUE(exact->get_flag(ParticlesMaterial::FLAG_DISABLE_Z));
	EXPECT_EQ(exact->get_gravity(), Vector3(0, 98, 0));
	Ref<ParticlesMaterial> other;
	other.create_new();
	other->set_gravity(Vector3(0, -9.81f, 0));
	p->set_process_material(other);
	EXPECT_FALSE(other->get_flag(ParticlesMaterial::FLAG_DISABLE_Z));
	free_object(p);
}

TEST_F(Particles2DTest, TheCPUNodeConvertsTheSettings) {
	Particles2D *p = make_node<Particles2D>("Particles");
	p->set_amount(5);
	p->set_lifetime(2.5f);
	p->set_speed_scale(3);
	Ref<ParticlesMaterial> material;
	material.create_new();
	material->set_spread(10);
	p->set_process_material(material);
	CPUParticles2D *cpu = make_node<CPUParticles2D>("CPU");
	cpu->convert_from_particles(p);
	EXPECT_EQ(cpu->get_amount(), 5);
	EXPECT_EQ(cpu->get_lifetime(), 2.5f);
	EXPECT_EQ(cpu->get_speed_scale(), 3.0f);
	EXPECT_EQ(cpu->get_spread(), 10.0f);
	EXPECT_EQ(cpu->get_gravity(), Vector2(0, 98));
	{
		ReportCapture capture;
		cpu->convert_from_particles(cpu);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!particles\" is true.");
	}
	free_object(cpu);
	free_object(p);
}

// The server keeps the simulation: emitting and the one-shot switch are sent as set, a
// pause sends speed 0 and the end of it the node's own speed again, and the draw adds the
// particles to the node's canvas item.
TEST_F(Particles2DTest, ServerCallsForEmittingPauseAndDrawing) {
	Particles2D *p = make_node<Particles2D>("Particles");
	root->add_child(p);
	p->set_speed_scale(2);
	vs->calls.clear();
	p->set_emitting(false);
	p->set_one_shot(true);
	tree->set_pause(true);
	tree->set_pause(false);
	queue->flush();
	ASSERT_FALSE(vs->with("particles_set_emitting").empty());
	const std::string first = vs->with("particles_set_emitting")[0];
	const std::string particles = first.substr(23, first.find(' ', 23) - 23);
	EXPECT_EQ(vs->with("particles_"),
			(std::vector<std::string>{ "particles_set_emitting " + particles + " false",
					"particles_set_one_shot " + particles + " true", "particles_set_speed_scale " + particles + " 0",
					"particles_set_speed_scale " + particles + " 2" }));
	EXPECT_EQ(vs->with("canvas_item_add_particles"),
			(std::vector<std::string>{ "canvas_item_add_particles " + CanvasItemCallLog::str(p->get_canvas_item()) + " " +
					particles + " #- #-" }));
	root->remove_child(p);
	free_object(p);
}
