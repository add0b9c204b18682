// Server-simulated 3D particles: what a new node sends, the settings and their checks,
// emitting and one-shot processing, pausing, draw passes and their properties, and the
// configuration warning.

#include "tests/scene/3d/particles_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;
using particles_test::ParticlesFixture;

// Drives Particles nodes and compares the strings in storage().calls with literal lists, next to
// what the node's own getters answer. A test clears the log just before the step it checks, so an
// extra, missing or reordered server call fails the comparison. Nodes made without a parent stay
// outside the tree; pausing, visibility and idle ticks are checked on nodes placed under root,
// which leave it again before they are freed. The usage_of() helper reads the node's live property
// list, whose flags change with the number of draw passes.
class ParticlesNodeTest : public ParticlesFixture {
protected:
	static uint32_t usage_of(Object *p_object, const char *p_name) {
		List<PropertyInfo> props;
		p_object->get_property_list(&props);
		for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return E->get().usage;
			}
		}
		// All bits set means the property is not listed, which keeps it apart from usage 0, the
		// answer for a property that is listed but switched off.
		return 0xffffffffu;
	}
};

TEST_F(ParticlesNodeTest, ANewNodeSendsEveryDefaultInOrder) {
	// Cleared before the node exists, because the list under test begins with the construction
	// itself.
	storage().calls.clear();
	Particles *p = make<Particles>("p");
	EXPECT_EQ(storage().calls,
			(Calls{ "particles_create", "emitting 1", "one_shot 0", "restart", "amount 8", "lifetime 1", "fixed_fps 0",
					"fract 1", "preprocess 0", "explosiveness 0", "randomness 0", "aabb -4 8", "local 1", "passes 1",
					"draw_order 0", "speed 1" }));
	EXPECT_FALSE(p->is_processing_internal());
	EXPECT_TRUE(p->get_base().is_valid());
	EXPECT_TRUE(p->is_emitting());
	EXPECT_FALSE(p->get_one_shot());
	EXPECT_EQ(p->get_amount(), 8);
	// Position -4 and size 8 on each axis: the box runs from -4 to 4 around the origin. It is
	// separate from get_aabb(), which answers an empty box.
	EXPECT_EQ(p->get_visibility_aabb(), AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
	EXPECT_EQ(p->get_aabb(), AABB());
	EXPECT_EQ(p->get_draw_passes(), 1);
	EXPECT_TRUE(p->get_draw_pass_mesh(0).is_null());
	EXPECT_TRUE(p->get_process_material().is_null());
	EXPECT_EQ(p->get_cast_shadows_setting(), GeometryInstance::SHADOW_CASTING_SETTING_ON);
	EXPECT_EQ(int(ClassDB::get_integer_constant("Particles", "MAX_DRAW_PASSES")), 4);
	free_object(p);
	EXPECT_EQ(storage().freed, 1);
}

TEST_F(ParticlesNodeTest, RefusedValuesReachNeitherTheNodeNorTheServer) {
	Particles *p = make<Particles>("p");
	storage().calls.clear();
	{
		ReportCapture capture;
		p->set_amount(0);
		p->set_lifetime(0);
		p->set_draw_passes(0);
		EXPECT_TRUE(p->get_draw_pass_mesh(-1).is_null());
		// With one pass, index 0 is the sole valid one, so -1 and 1 lie just outside either end.
		EXPECT_TRUE(p->get_draw_pass_mesh(1).is_null());
		p->set_draw_pass_mesh(1, Ref<Mesh>());
		// One report for each of the six calls above. An assertion, since the entries are indexed
		// next.
		ASSERT_EQ(capture.count(), 6u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_amount < 1\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"p_lifetime <= 0\" is true.");
		EXPECT_EQ(capture.reports[2].condition, "Condition \"p_count < 1\" is true.");
		EXPECT_NE(capture.reports[3].condition.find("draw_passes.size()"), std::string::npos);
	}
	EXPECT_TRUE(storage().calls.empty());
	EXPECT_EQ(p->get_amount(), 8);
	EXPECT_EQ(p->get_lifetime(), 1.0f);
	EXPECT_EQ(p->get_draw_passes(), 1);
	free_object(p);
}

TEST_F(ParticlesNodeTest, DrawPassesHaveNoUpperBoundButOnlyFourProperties) {
	Particles *p = make<Particles>("p");
	storage().calls.clear();
	p->set_draw_passes(6);
	EXPECT_EQ(storage().calls, (Calls{ "passes 6" }));
	EXPECT_EQ(usage_of(p, "draw_pass_4"), uint32_t(PROPERTY_USAGE_DEFAULT));
	// Six passes exist, yet the fifth has no property: the list ends at draw_pass_4.
	EXPECT_EQ(usage_of(p, "draw_pass_5"), 0xffffffffu);

	p->set_draw_passes(3);
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	p->set_draw_pass_mesh(2, mesh);
	p->set_draw_pass_mesh(0, Ref<Mesh>());
	EXPECT_EQ(storage().calls.back(), "pass_mesh 0 none");
	// Going from 3 passes to 1 drops the slot that held the mesh, so the local reference is the
	// last one and the count is 1.
	p->set_draw_passes(1);
	EXPECT_EQ(mesh->get_reference_count(), 1); // released with pass 3
	EXPECT_EQ(usage_of(p, "draw_pass_1"), uint32_t(PROPERTY_USAGE_DEFAULT));
	// Passes beyond the current count stay in the list with usage 0 instead of vanishing from it.
	EXPECT_EQ(usage_of(p, "draw_pass_2"), 0u);
	EXPECT_EQ(usage_of(p, "draw_pass_4"), 0u);
	EXPECT_EQ(usage_of(p, "draw_passes"), uint32_t(PROPERTY_USAGE_DEFAULT));
	free_object(p);
}

TEST_F(ParticlesNodeTest, EmittingIsKeptByTheNodeAndOnlyOneShotProcesses) {
	Particles *p = make<Particles>("p");
	// The headless server keeps nothing: the node answers from its own flag.
	p->set_emitting(false);
	EXPECT_FALSE(p->is_emitting());
	p->set_emitting(true);
	EXPECT_TRUE(p->is_emitting());
	EXPECT_FALSE(p->is_processing_internal());

	// Internal processing needs both flags. One-shot turns it on here because the node is
	// emitting; below, clearing emitting stops it and setting emitting again resumes it, with
	// one-shot untouched.
	p->set_one_shot(true);
	EXPECT_TRUE(p->is_processing_internal());
	p->set_emitting(false);
	EXPECT_FALSE(p->is_processing_internal());
	p->set_emitting(true);
	EXPECT_TRUE(p->is_processing_internal());

	storage().calls.clear();
	p->set_one_shot(false); // while emitting: the system restarts, processing stops
	EXPECT_EQ(storage().calls, (Calls{ "one_shot 0", "restart" }));
	EXPECT_FALSE(p->is_processing_internal());

	p->set_emitting(false);
	storage().calls.clear();
	// Emission was switched off above, and restart() turns it back on after the restart call.
	// Processing stays off because one-shot is off by now.
	p->restart();
	EXPECT_EQ(storage().calls, (Calls{ "restart", "emitting 1" }));
	EXPECT_TRUE(p->is_emitting());
	EXPECT_FALSE(p->is_processing_internal());

	// A one-shot system stops at the first tick at which the server no longer emits.
	p->set_one_shot(true);
	// The node is emitting again since restart(), and has to be in the tree for the idle tick to
	// reach it.
	root->add_child(p);
	tree->idle(0.016f);
	EXPECT_FALSE(p->is_processing_internal());
	EXPECT_FALSE(p->is_emitting());
	root->remove_child(p);
	free_object(p);
}

TEST_F(ParticlesNodeTest, APauseSendsSpeedZeroAndTheStoredScaleAfterwards) {
	Particles *p = make<Particles>("p", root);
	storage().calls.clear();
	tree->set_pause(true);
	EXPECT_EQ(storage().calls, (Calls{ "speed 0" }));
	p->set_speed_scale(2); // stored only: the paused system must not run
	EXPECT_EQ(storage().calls, (Calls{ "speed 0" }));
	EXPECT_EQ(p->get_speed_scale(), 2.0f);
	tree->set_pause(false);
	// The log was not cleared in between, so the scale set during the pause shows up once, after
	// the pause ends.
	EXPECT_EQ(storage().calls, (Calls{ "speed 0", "speed 2" }));
	root->remove_child(p);
	free_object(p);
}

TEST_F(ParticlesNodeTest, BecomingVisibleAsksAnActiveSystemToProcess) {
	Spatial *parent = make<Spatial>("parent", root);
	Particles *p = make<Particles>("p", parent);
	storage().calls.clear();
	parent->hide();
	EXPECT_TRUE(storage().calls.empty());
	parent->show();
	EXPECT_TRUE(p->is_visible_in_tree());
	EXPECT_EQ(storage().calls, (Calls{ "request_process" }));
	// The log is kept, so finding the same single request after another hide and show proves that
	// an inactive system is not asked again.
	storage().inactive = true;
	parent->hide();
	parent->show();
	EXPECT_EQ(storage().calls, (Calls{ "request_process" }));
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(ParticlesNodeTest, TheWarningNamesTheMissingMeshAndMaterial) {
	Particles *p = make<Particles>("p");
	// Two entries parted by a line break. Setting a mesh and a material below removes both.
	EXPECT_EQ(p->get_configuration_warning(), "- \n- ");
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	p->set_draw_pass_mesh(0, mesh);
	Ref<ParticlesMaterial> material;
	material.create_new();
	p->set_process_material(material);
	EXPECT_EQ(p->get_configuration_warning(), "");
	// Mesh and material are still in place, so the single entry that returns comes from the
	// animation speed alone.
	material->set_param(ParticlesMaterial::PARAM_ANIM_SPEED, 1);
	EXPECT_EQ(p->get_configuration_warning(), "- ");
	free_object(p);
}

} // namespace
