/*
 * Checks the material a tree hands out for drawing collision shapes, and that stepping a tree
 * flushes materials waiting for their shader. The tests build trees with new_tree() and end them
 * with free_tree(), which calls finish() before freeing. Waiting materials are not tied to one
 * tree: idle() on the first tree also serves the material of the second.
 */
#include <gtest/gtest.h>

#include "scene/main/scene_tree.h"
#include "tests/scene/resources/spatial_material_test_support.h"

namespace {

class SceneTreeCollisionMaterialTest : public spatial_material_test::SpatialFixture {
protected:
	// This static function hides the base one, so the base setup has to be called by name, and
	// before any tree is built.
	static void SetUpTestSuite() {
		spatial_material_test::SpatialFixture::SetUpTestSuite();
		// A first tree interns the names every tree uses; made here, no test is charged.
		SceneTree *warm_up = new_object<SceneTree>();
		warm_up->post_initialize();
		warm_up->init();
		warm_up->idle(0.0f);
		warm_up->finish();
		free_object(warm_up);
	}

	SceneTree *new_tree() {
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		return tree;
	}
	static void free_tree(SceneTree *p_tree) {
		p_tree->finish();
		free_object(p_tree);
	}
};

TEST_F(SceneTreeCollisionMaterialTest, OneUnshadedTransparentMaterialPerTree) {
	// Set before the trees are built so that both pick it up.
	settings->set_setting("debug/shapes/collision/shape_color", Color(0.25, 0.5, 0.75, 0.5));
	SceneTree *first = new_tree();
	SceneTree *second = new_tree();

	const Ref<SpatialMaterial> a = first->collision_debug_material();
	ASSERT_TRUE(a.is_valid());
	// A repeated call returns the same material, not a fresh copy.
	EXPECT_EQ(first->collision_debug_material(), Ref<Material>(a));
	const Ref<SpatialMaterial> b = second->collision_debug_material();
	ASSERT_TRUE(b.is_valid());
	EXPECT_NE(a, b);

	for (const Ref<SpatialMaterial> &m : { a, b }) {
		EXPECT_TRUE(m->get_flag(SpatialMaterial::FLAG_UNSHADED));
		EXPECT_TRUE(m->get_feature(SpatialMaterial::FEATURE_TRANSPARENT));
		EXPECT_TRUE(m->get_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR));
		EXPECT_TRUE(m->get_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR));
		EXPECT_EQ(m->get_albedo(), Color(0.25, 0.5, 0.75, 0.5));
		EXPECT_EQ(vs->material_get_param(m->get_rid(), "albedo"), Variant(Color(0.25, 0.5, 0.75, 0.5)));
	}

	// The tree's own idle step gives both their one shared shader.
	EXPECT_TRUE(a->is_queued());
	first->idle(0.0f);
	EXPECT_FALSE(a->is_queued());
	EXPECT_FALSE(b->is_queued());
	// Equal settings give equal keys, so both materials count as users of one shader.
	EXPECT_EQ(SpatialMaterial::get_cached_users(a->get_applied_key()), 2);
	const std::string code = code_of(a);
	EXPECT_NE(code.find(",unshaded;\n"), std::string::npos);
	EXPECT_NE(code.find("\talbedo_tex *= COLOR;\n"), std::string::npos);
	EXPECT_NE(code.find("\tALPHA = albedo.a * albedo_tex.a;\n"), std::string::npos);

	free_tree(first);
	free_tree(second);
	// Only the references here keep the materials now.
	EXPECT_EQ(a->get_reference_count(), 1);
	EXPECT_EQ(b->get_reference_count(), 1);
}

TEST_F(SceneTreeCollisionMaterialTest, PhysicsStepsFlushToo) {
	SceneTree *tree = new_tree();
	const Ref<SpatialMaterial> m = make();
	EXPECT_TRUE(m->is_queued());
	// A step of zero length still flushes.
	tree->iteration(0.0f);
	EXPECT_FALSE(m->is_queued());
	EXPECT_NE(m->get_applied_key(), SpatialMaterial::INVALID_KEY);
	free_tree(tree);
}

} // namespace
