// Visual instances and immediate geometry against a logging raster visual server: what is
// sent on entering and leaving the world, on moves while shown or hidden, the geometry
// settings, the world-space box, and the vertex stream with its bounds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/3d/immediate_geometry.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/texture.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;

class BoxGeometry : public GeometryInstance {
	ZARVO_CLASS(BoxGeometry, GeometryInstance);

public:
	AABB box = AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6));
	AABB get_aabb() const override { return box; }
	PoolVector<Face3> get_faces(uint32_t) const override { return PoolVector<Face3>(); }
};

class VisualInstanceTest : public SpatialNodeFixture {
protected:
	static void SetUpTestSuite() { BoxGeometry::register_class_entry(); }
};

TEST_F(VisualInstanceTest, TransformsGoOutOnlyWhileShown) {
	Spatial *parent = make<Spatial>("parent", root);
	BoxGeometry *g = make<BoxGeometry>("g");
	vs->calls.clear();
	parent->add_child(g);
	const std::string scenario = InstanceCallLog::rid(root->find_world()->get_scenario());
	EXPECT_EQ(vs->calls, (Calls{ "scenario " + scenario, "visible true" }));
	vs->calls.clear();
	tree->flush_transform_changes(); // queued on entry
	EXPECT_EQ(vs->calls, (Calls{ "transform (0 0 0)" }));

	// Hidden above: moves are not sent; showing sends the current place, then visibility.
	vs->calls.clear();
	parent->hide();
	g->set_translation(Vector3(1, 2, 3));
	tree->flush_transform_changes();
	EXPECT_EQ(vs->calls, (Calls{ "visible false" }));
	vs->calls.clear();
	parent->show();
	EXPECT_EQ(vs->calls, (Calls{ "transform (1 2 3)", "visible true" }));

	// Leaving clears the scenario and the skeleton; coming back sends the transform again.
	vs->calls.clear();
	parent->remove_child(g);
	EXPECT_EQ(vs->calls, (Calls{ "scenario #-", "skeleton #-" }));
	vs->calls.clear();
	parent->add_child(g);
	EXPECT_EQ(vs->calls, (Calls{ "scenario " + scenario, "transform (1 2 3)", "visible true" }));
	root->remove_child(parent);
	free_object(parent);
}

// The transform a move sends is the node's global, whichever way it is brought up to date:
// copied from the local one (no spatial parent followed, basis current, scale kept) or
// composed (a parent, a basis to rebuild, a scale to drop). Each case moves twice, so that
// a global left stale by the first refresh shows.
TEST_F(VisualInstanceTest, SentTransformIsTheGlobalOfEveryKindOfNode) {
	const Transform parent_place(Basis(Vector3(0, 1, 0), 0.3f), Vector3(10, 0, 0));
	const Basis turned(Vector3(0, 1, 0), 0.5f);
	struct Case {
		const char *what;
		bool under_parent;
		std::function<void(BoxGeometry *)> prepare;
		// The global expected with the node's last translation p_at.
		std::function<Transform(const Vector3 &p_at)> expected;
	};
	const Case cases[] = {
		{ "under the root", false, [](BoxGeometry *) {}, [](const Vector3 &p_at) { return Transform(Basis(), p_at); } },
		{ "under the root, turned", false, [](BoxGeometry *p_g) { p_g->set_rotation(Vector3(0, 0.5f, 0)); },
				[&](const Vector3 &p_at) { return Transform(turned, p_at); } },
		{ "under the root, scale dropped", false,
				[](BoxGeometry *p_g) {
					p_g->set_disable_scale(true);
					p_g->set_transform(Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3()));
				},
				[](const Vector3 &p_at) { return Transform(Basis(), p_at); } },
		{ "under a spatial parent", true, [](BoxGeometry *) {},
				[&](const Vector3 &p_at) { return parent_place * Transform(Basis(), p_at); } },
		{ "top level under a spatial parent", true,
				[](BoxGeometry *p_g) {
					p_g->set_as_toplevel(true);
					p_g->set_transform(Transform());
				},
				[](const Vector3 &p_at) { return Transform(Basis(), p_at); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Spatial *parent = make<Spatial>("parent", root);
		parent->set_transform(parent_place);
		BoxGeometry *g = make<BoxGeometry>("g", c.under_parent ? static_cast<Node *>(parent) : root);
		tree->flush_transform_changes();
		c.prepare(g);
		// The last move with a child, which then reads the global of g through g, as a
		// fresh reader would; the first without, as a leaf.
		Spatial *child = nullptr;
		for (const Vector3 &at : { Vector3(1, 2, 3), Vector3(-4, 5, 0.5f) }) {
			if (at.x < 0) {
				child = make<Spatial>("child", g);
				child->set_translation(Vector3(0, 1, 0));
			}
			vs->calls.clear();
			g->set_translation(at);
			tree->flush_transform_changes();
			ASSERT_EQ(vs->with("transform").size(), 1u);
			const Transform want = c.expected(at);
			const Transform sent = vs->last_transform;
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++) {
					EXPECT_NEAR(sent.basis[i][j], want.basis[i][j], 1e-5f) << i << " " << j;
				}
				EXPECT_NEAR(sent.origin[i], want.origin[i], 1e-5f) << i;
			}
			if (child) {
				EXPECT_TRUE(child->get_global_transform() == sent * Transform(Basis(), Vector3(0, 1, 0)));
			}
			EXPECT_TRUE(g->get_global_transform() == sent);
		}
		// Freeing the parent frees a child with it.
		if (!c.under_parent) {
			root->remove_child(g);
			free_object(g);
		}
		root->remove_child(parent);
		free_object(parent);
	}
}

// Whether a node follows its spatial parent changes with the top-level switch and with
// where the node is in the tree; each step moves it and checks what the move sends.
TEST_F(VisualInstanceTest, SentTransformFollowsTheParentAsTheNodeChangesPlace) {
	const Transform parent_place(Basis(Vector3(0, 1, 0), 0.3f), Vector3(10, 0, 0));
	Spatial *parent = make<Spatial>("parent", root);
	parent->set_transform(parent_place);
	Node *plain = make<Node>("plain", parent);
	BoxGeometry *g = make<BoxGeometry>("g", parent);
	tree->flush_transform_changes();
	auto moved_sends = [&](const Vector3 &p_at, const Transform &p_want) {
		vs->calls.clear();
		g->set_translation(p_at);
		tree->flush_transform_changes();
		ASSERT_EQ(vs->with("transform").size(), 1u);
		const Transform sent = vs->last_transform;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				EXPECT_NEAR(sent.basis[i][j], p_want.basis[i][j], 1e-5f) << i << " " << j;
			}
			EXPECT_NEAR(sent.origin[i], p_want.origin[i], 1e-5f) << i;
		}
	};
	const Vector3 at(1, 2, 3);
	{
		SCOPED_TRACE("under the parent");
		moved_sends(at, parent_place * Transform(Basis(), at));
	}
	{
		// Switching keeps the global: the basis is the parent's from then on.
		SCOPED_TRACE("top level, then back");
		g->set_as_toplevel(true);
		moved_sends(at, Transform(parent_place.basis, at));
		g->set_as_toplevel(false);
		moved_sends(at, parent_place * Transform(Basis(), at));
	}
	{
		SCOPED_TRACE("moved to the root");
		parent->remove_child(g);
		// Outside the tree it follows no one: a global given is its local.
		g->set_global_transform(Transform(Basis(), Vector3(7, 0, 0)));
		EXPECT_TRUE(g->get_transform() == Transform(Basis(), Vector3(7, 0, 0)));
		root->add_child(g);
		moved_sends(at, Transform(Basis(), at));
	}
	{
		SCOPED_TRACE("under a plain node under the parent");
		root->remove_child(g);
		plain->add_child(g);
		moved_sends(at, Transform(Basis(), at));
	}
	{
		SCOPED_TRACE("back under the parent");
		plain->remove_child(g);
		parent->add_child(g);
		moved_sends(at, parent_place * Transform(Basis(), at));
	}
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(VisualInstanceTest, GeometrySettingsAndTheirServerCalls) {
	BoxGeometry *g = make<BoxGeometry>("g");
	EXPECT_EQ(g->get_layer_mask(), 1u);
	EXPECT_EQ(g->get_cast_shadows_setting(), GeometryInstance::SHADOW_CASTING_SETTING_ON);
	EXPECT_TRUE(g->get_generate_lightmap());
	EXPECT_FALSE(g->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT));
	EXPECT_TRUE(vs->with("layers").empty()); // the initial mask is not sent

	struct Case {
		const char *what;
		std::function<void()> call;
		Calls expected;
	};
	const Case cases[] = {
		{ "flag unchanged", [&] { g->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, false); }, {} },
		{ "flag on", [&] { g->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true); }, { "flag 0 true" } },
		{ "min distance", [&] { g->set_lod_min_distance(5); }, { "range 5 0 0 0" } },
		{ "max distance", [&] { g->set_lod_max_distance(20); }, { "range 5 20 0 0" } },
		{ "max hysteresis", [&] { g->set_lod_max_hysteresis(2); }, { "range 5 20 0 2" } },
		{ "margin 0", [&] { g->set_extra_cull_margin(0); }, { "margin 0" } },
		{ "top layer", [&] { g->set_layer_mask_bit(31, true); }, { "layers 2147483649" } },
		{ "lightmap scale", [&] { g->set_lightmap_scale(GeometryInstance::LIGHTMAP_SCALE_8X); }, {} },
		{ "no material twice", [&] {
			 g->set_material_override(Ref<Material>());
			 g->set_material_override(Ref<Material>());
		 },
				{ "material #-", "material #-" } },
	};
	for (const Case &c : cases) {
		vs->calls.clear();
		c.call();
		EXPECT_EQ(vs->calls, c.expected) << c.what;
	}

	ReportCapture capture;
	vs->calls.clear();
	g->set_layer_mask_bit(32, true);
	EXPECT_EQ(capture.last().condition, "Index p_layer = 32 is out of bounds (32 = 32).");
	g->set_layer_mask_bit(-1, true);
	EXPECT_FALSE(g->get_layer_mask_bit(32));
	g->set_extra_cull_margin(-0.01f);
	EXPECT_EQ(capture.last().condition, "Condition \"p_margin < 0\" is true.");
	g->set_lightmap_scale(GeometryInstance::LIGHTMAP_SCALE_MAX);
	g->set_flag(GeometryInstance::FLAG_MAX, true);
	EXPECT_EQ(capture.count(), 6u);
	EXPECT_TRUE(vs->calls.empty());
	EXPECT_EQ(g->get_layer_mask(), 0x80000001u);
	EXPECT_EQ(g->get_lightmap_scale(), GeometryInstance::LIGHTMAP_SCALE_8X);
	free_object(g);
}

TEST_F(VisualInstanceTest, TransformedBoxEnclosesTheTurnedBox) {
	BoxGeometry *g = make<BoxGeometry>("g", root);
	g->rotate_z(float(Math_PI) / 2);
	g->set_translation(Vector3(10, 0, 0));
	const AABB box = g->get_transformed_aabb();
	EXPECT_NEAR(box.position.x, 8.0f, 1e-5f);
	EXPECT_NEAR(box.position.y, -1.0f, 1e-5f);
	EXPECT_NEAR(box.position.z, -3.0f, 1e-5f);
	EXPECT_NEAR(box.size.x, 4.0f, 1e-5f);
	EXPECT_NEAR(box.size.y, 2.0f, 1e-5f);
	EXPECT_NEAR(box.size.z, 6.0f, 1e-5f);
	root->remove_child(g);
	free_object(g);
}

TEST_F(VisualInstanceTest, ImmediateGeometryBoundsAndTextures) {
	vs->calls.clear();
	ImmediateGeometry *im = make<ImmediateGeometry>("im");
	EXPECT_EQ(im->get_aabb(), AABB());
	EXPECT_EQ(vs->with("base").size(), 1u); // the immediate object becomes the base
	Ref<ImageTexture> tex;
	tex.create_new();
	vs->calls.clear();
	im->begin(Mesh::PRIMITIVE_TRIANGLES, tex);
	im->begin(Mesh::PRIMITIVE_TRIANGLES, tex);
	im->begin(Mesh::PRIMITIVE_TRIANGLES, tex);
	im->begin(Mesh::PRIMITIVE_LINES);
	EXPECT_EQ(tex->get_reference_count(), 1 + 3);
	EXPECT_EQ(vs->with("begin").back(), "begin 1 #-");
	im->add_vertex(Vector3(1, 2, 3));
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
	im->add_vertex(Vector3(0, 5, 3));
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(0, 2, 3), Vector3(1, 3, 0)));
	im->end();
	im->clear();
	EXPECT_EQ(tex->get_reference_count(), 1);
	// The box lasts until the next vertex starts a new one.
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(0, 2, 3), Vector3(1, 3, 0)));
	im->add_vertex(Vector3(-1, -1, -1));
	EXPECT_EQ(im->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3()));
	free_object(im);
}

TEST_F(VisualInstanceTest, SphereStreamOrderAndBounds) {
	ImmediateGeometry *im = make<ImmediateGeometry>("im");
	vs->calls.clear();
	im->add_sphere(0, 8, 1.0f);
	im->add_sphere(8, 0, 1.0f);
	EXPECT_TRUE(vs->calls.empty());
	im->add_sphere(2, 3, 1.0f);
	EXPECT_EQ(vs->with("vertex").size(), 36u);
	EXPECT_EQ(vs->with("uv").size(), 36u);
	EXPECT_EQ(vs->with("tangent").size(), 36u);
	// Each vertex is preceded by its UV, tangent and normal.
	EXPECT_EQ(vs->calls[0].substr(0, 2), "uv");
	EXPECT_EQ(vs->calls[1].substr(0, 7), "tangent");
	EXPECT_EQ(vs->calls[2].substr(0, 6), "normal");
	EXPECT_EQ(vs->calls[3].substr(0, 6), "vertex");
	const AABB box = im->get_aabb();
	EXPECT_NEAR(box.position.x, -0.5f, 1e-6f);
	EXPECT_FLOAT_EQ(box.position.y, -1.0f);
	EXPECT_NEAR(box.position.z, -0.8660254f, 1e-6f);
	EXPECT_NEAR(box.size.x, 1.5f, 1e-6f);
	EXPECT_FLOAT_EQ(box.size.y, 2.0f);
	EXPECT_NEAR(box.size.z, 1.7320508f, 1e-6f);

	vs->calls.clear();
	im->clear();
	im->add_sphere(2, 3, 0.0f, false);
	EXPECT_TRUE(vs->with("uv").empty());
	EXPECT_TRUE(vs->with("tangent").empty());
	EXPECT_EQ(im->get_aabb(), AABB());
	free_object(im);
}

TEST_F(VisualInstanceTest, SphereWithMoreVerticesThanAnArrayHoldsIsRefused) {
	// Six vertices a cell, twelve bytes each: past 2^31 bytes the sphere is refused with a
	// report before its first vertex, whatever the product wraps to in 32 bits.
	struct Case {
		int lats;
		int lons;
	};
	const Case cases[] = {
		{ INT32_MAX, INT32_MAX },
		{ INT32_MAX, 1 },
		{ 1, INT32_MAX },
		{ 1 << 16, 1 << 16 }, // 2^32 cells: 0 in 32 bits
		{ 29826162, 1 }, // 178956972 vertices, just past the bound
	};
	ImmediateGeometry *im = make<ImmediateGeometry>("im");
	for (const Case &c : cases) {
		vs->calls.clear();
		ReportCapture capture;
		im->add_sphere(c.lats, c.lons, 1.0f);
		EXPECT_TRUE(vs->calls.empty()) << c.lats << "x" << c.lons;
		EXPECT_EQ(capture.count(), 1u) << c.lats << "x" << c.lons;
		EXPECT_EQ(im->get_aabb(), AABB());
	}
	// Negative counts emit nothing, as zero does, and the call returns at once with the
	// other count at its largest: its loop must not run 2^31 rows of no cell each, nor
	// count past the largest int.
	vs->calls.clear();
	ReportCapture capture;
	im->add_sphere(-1, INT32_MAX, 1.0f);
	im->add_sphere(INT32_MIN, -1, 1.0f);
	im->add_sphere(INT32_MAX, -1, 1.0f);
	im->add_sphere(INT32_MAX, 0, 1.0f);
	im->add_sphere(INT32_MAX, INT32_MIN, 1.0f);
	EXPECT_TRUE(vs->calls.empty());
	EXPECT_EQ(capture.count(), 0u);
	free_object(im);
}

} // namespace
