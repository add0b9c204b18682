// The 3D sprites: the four vertex records they write in place, the coalesced rebuild,
// the colour passed down nested sprites, Sprite3D's frames and regions, and
// AnimatedSprite3D's frame advance. A recording back end keeps the vertex regions and
// custom boxes the dummy drops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "core/class_db.h"
#include "scene/3d/sprite_3d.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/servers/visual/recording_rasterizer.h"
#include "tests/test_utils.h"

namespace {

// Checks what the sprites send to the visual server by keeping the raw bytes of each vertex
// upload. Setters on a sprite queue an update, queue->flush() runs the rebuild, and the rebuild
// reaches this storage, where last_quad() finds the bytes again by mesh and decodes them. The
// fixture therefore installs the recording back end before the server starts and puts the dummy
// back at the end. Signals go to a separate log object that keeps their order. Most tests follow
// one pattern: change the sprite, flush, then compare the decoded quad, the boxes or the log.
class SpriteQuadStorage : public recording::Storage {
public:
	// Grows in step with region_meshes: entry i of one belongs to entry i of the other, and
	// last_quad() relies on that.
	std::vector<std::vector<uint8_t>> regions;
	std::vector<RID> region_meshes; // the mesh of each entry of regions
	// Not tied to a mesh, so back() is meaningful only while a single sprite is rebuilding.
	std::vector<AABB> boxes;

	void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset, const PoolByteArray &p_data) override {
		// A sprite writes its whole quad at once, so surface and offset are both 0 and one stored
		// region is enough to decode all four records.
		EXPECT_EQ(p_surface, 0);
		EXPECT_EQ(p_offset, 0);
		PoolByteArray::Read r = p_data.read();
		// The bytes are copied, because the read access ends with this call.
		regions.emplace_back(r.ptr(), r.ptr() + p_data.size());
		region_meshes.push_back(p_mesh);
	}
	void mesh_set_custom_aabb(RID, const AABB &p_aabb) override { boxes.push_back(p_aabb); }
};

class SpriteQuadRasterizer : public recording::Rasterizer {
public:
	SpriteQuadStorage quad_storage;
	// The server creates the back end through a plain function, so the instance is published here
	// for the fixture to reach its storage. It is null outside SetUp() and TearDown().
	static inline SpriteQuadRasterizer *current_quad = nullptr;
	// The leading :: is needed: inside this class the bare name means the recording base class.
	static ::Rasterizer *create() {
		current_quad = new_object<SpriteQuadRasterizer>();
		return current_quad;
	}
	RasterizerStorage *get_storage() override { return &quad_storage; }
};

class SpriteSurfaceLog : public InstanceCallLog {
public:
	int surface_materials = 0;
	// Counts the call and passes it on, so the inherited log still sees it.
	void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) override {
		surface_materials++;
		InstanceCallLog::instance_set_surface_material(p_instance, p_surface, p_material);
	}
};

// Counts the emissions of the sprite signals, in order.
class Sprite3DSignalLog : public Object {
	ZARVO_CLASS(Sprite3DSignalLog, Object);

public:
	// Both signals share one list, which lets a test check which came first.
	std::vector<std::string> seen;
	void on_frame_changed() { seen.push_back("frame_changed"); }
	void on_animation_finished() { seen.push_back("animation_finished"); }
	int count(const std::string &p_name) const { return int(std::count(seen.begin(), seen.end(), p_name)); }

protected:
	// connect() finds its target by name, so the two handlers have to be bound before listen() can
	// use them.
	static void register_methods() {
		ClassDB::bind_method("on_frame_changed", &Sprite3DSignalLog::on_frame_changed);
		ClassDB::bind_method("on_animation_finished", &Sprite3DSignalLog::on_animation_finished);
	}
};

// One decoded vertex record.
struct QuadVertex {
	Vector3 position;
	Vector2 uv;
	// Normals and tangents are signed bytes, where 127 stands for 1 and -127 for -1. Colours are
	// unsigned, from 0 to 255.
	int8_t normal[4];
	int8_t tangent[4];
	uint8_t color[4];
};

class Sprite3DFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	// Set only when this fixture made the engine itself; TearDown() must not free one that was
	// there before.
	Engine *own_engine = nullptr;
	SpriteSurfaceLog *vs = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;
	Sprite3DSignalLog *signals = nullptr;

	// Base classes are registered before the classes derived from them. Those registered as
	// virtual cannot be created by name, which the last test checks for SpriteBase3D.
	static void SetUpTestSuite() {
		ClassDB::register_class<Node>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_virtual_class<VisualInstance>();
		ClassDB::register_virtual_class<GeometryInstance>();
		ClassDB::register_virtual_class<SpriteBase3D>();
		ClassDB::register_class<Sprite3D>();
		ClassDB::register_class<AnimatedSprite3D>();
		ClassDB::register_class<SpriteFrames>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<AtlasTexture>();
		ClassDB::register_virtual_class<Material>();
		ClassDB::register_class<SpatialMaterial>();
		ClassDB::register_class<TriangleMesh>();
		ClassDB::register_class<Sprite3DSignalLog>();
	}

	// Usable only once the server has created its back end, and not after TearDown().
	SpriteQuadStorage &storage() { return SpriteQuadRasterizer::current_quad->quad_storage; }

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		::Rasterizer::set_create_func(SpriteQuadRasterizer::create);
		// The create function above has to be set before the server starts, or the server would
		// come up without the recording storage.
		vs = new_object<SpriteSurfaceLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		signals = new_object<Sprite3DSignalLog>();
	}
	void TearDown() override {
		// Waiting calls run first, while the sprites, the tree and the server they may use still
		// exist.
		queue->flush();
		tree->finish();
		free_object(tree);
		free_object(signals);
		// Comes after the tree has let go of its sprites and before the server finishes.
		SpatialMaterial::finish_shared_sprite_materials();
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
		SpriteQuadRasterizer::current_quad = nullptr;
		// The chosen back end is global state, so the dummy is put back for the suites that run
		// afterwards.
		RasterizerDummy::make_current();
	}

	// With a parent inside the tree the node enters the tree before it is returned, so later
	// setters act on a live node. Without a parent the caller has to free it.
	template <class T>
	T *make(Node *p_parent = nullptr) {
		T *node = new_object<T>();
		node->post_initialize();
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}

	// Only the size matters to the quads. A size of 0 by 0 is used on purpose by one test.
	static Ref<ImageTexture> texture(int p_width, int p_height) {
		Ref<ImageTexture> t(new_object<ImageTexture>());
		t->create(p_width, p_height, Image::FORMAT_RGBA8);
		return t;
	}

	void listen(Object *p_sprite) {
		p_sprite->connect("frame_changed", signals, "on_frame_changed");
		// Asking first lets one helper serve both plain and animated sprites.
		if (p_sprite->has_signal("animation_finished")) {
			p_sprite->connect("animation_finished", signals, "on_animation_finished");
		}
	}

	// The four records of the last region uploaded for this sprite's own mesh (one flush
	// rebuilds every queued sprite), read through the layout the server reports for it.
	std::vector<QuadVertex> last_quad(SpriteBase3D *p_sprite) {
		std::vector<QuadVertex> out;
		const RID mesh = p_sprite->get_base();
		const std::vector<RID> &meshes = storage().region_meshes;
		const auto found = std::find(meshes.rbegin(), meshes.rend(), mesh);
		// A sprite that shows nothing has no valid base. The failure is recorded and an empty list
		// returned, so callers assert the size before they index it.
		if (!mesh.is_valid() || found == meshes.rend()) {
			ADD_FAILURE() << "no region uploaded for the sprite's mesh";
			return out;
		}
		// Turns the reverse iterator into an index: with three entries and the match at index 1,
		// rend - found is 2, and 2 - 1 gives 1.
		const std::vector<uint8_t> &bytes = storage().regions[size_t(meshes.rend() - found) - 1];
		uint32_t offsets[VisualServer::ARRAY_MAX] = {};
		const uint32_t format = vs->mesh_surface_get_format(mesh, 0);
		const uint32_t stride = vs->mesh_surface_make_offsets_from_format(format, 4, 0, offsets);
		EXPECT_EQ(bytes.size(), size_t(stride) * 4);
		// EXPECT_EQ does not stop the function, so the loop repeats the size check and never reads
		// past a short region.
		for (int i = 0; i < 4 && bytes.size() >= size_t(stride) * 4; i++) {
			const uint8_t *rec = bytes.data() + size_t(i) * stride;
			QuadVertex v;
			float p[3];
			// Copied with memcpy because a byte buffer promises no alignment for floats.
			memcpy(p, rec + offsets[VisualServer::ARRAY_VERTEX], sizeof(p));
			v.position = Vector3(p[0], p[1], p[2]);
			float uv[2];
			memcpy(uv, rec + offsets[VisualServer::ARRAY_TEX_UV], sizeof(uv));
			v.uv = Vector2(uv[0], uv[1]);
			memcpy(v.normal, rec + offsets[VisualServer::ARRAY_NORMAL], 4);
			memcpy(v.tangent, rec + offsets[VisualServer::ARRAY_TANGENT], 4);
			memcpy(v.color, rec + offsets[VisualServer::ARRAY_COLOR], 4);
			out.push_back(v);
		}
		return out;
	}
};

void expect_vec3(const Vector3 &p_got, const Vector3 &p_want) {
	EXPECT_NEAR(p_got.x, p_want.x, 1e-6f);
	EXPECT_NEAR(p_got.y, p_want.y, 1e-6f);
	EXPECT_NEAR(p_got.z, p_want.z, 1e-6f);
}

} // namespace

// The property as the object lists it, after its own adjustments.
static PropertyInfo listed_property(Object *p_object, const char *p_name) {
	List<PropertyInfo> props;
	p_object->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return E->get();
		}
	}
	// A missing property fails the test but still returns a blank record, so the caller can go on
	// comparing.
	ADD_FAILURE() << "no property " << p_name;
	return PropertyInfo();
}

TEST_F(Sprite3DFixture, SurfaceIsOneCompressedFanOfFourThirtyTwoByteRecords) {
	Sprite3D *sprite = make<Sprite3D>();
	const RID mesh = sprite->get_base();
	ASSERT_TRUE(mesh.is_valid());
	const uint32_t format = vs->mesh_surface_get_format(mesh, 0);
	EXPECT_EQ(format & 89088u, 89088u);
	// Positions and texture coordinates stay full floats, which is why last_quad() can copy them
	// straight into float arrays.
	EXPECT_EQ(format & uint32_t(VisualServer::ARRAY_COMPRESS_VERTEX | VisualServer::ARRAY_COMPRESS_TEX_UV), 0u);
	EXPECT_EQ(vs->mesh_surface_get_primitive_type(mesh, 0), VisualServer::PRIMITIVE_TRIANGLE_FAN);
	EXPECT_EQ(vs->mesh_surface_get_array_len(mesh, 0), 4);
	uint32_t offsets[VisualServer::ARRAY_MAX] = {};
	// Three position floats, two texture floats and four bytes each for normal, tangent and
	// colour: 12 + 8 + 4 + 4 + 4 = 32.
	EXPECT_EQ(vs->mesh_surface_make_offsets_from_format(format, 4, 0, offsets), 32u);
	EXPECT_EQ(sprite->get_aabb(), AABB());
	free_object(sprite);
}

// The pixel size is set twice before the flush, and only the second value may show up in the quad.
TEST_F(Sprite3DFixture, ChangesInOneFrameCoalesceIntoOneRebuildOfTheFinalValues) {
	Sprite3D *sprite = make<Sprite3D>(root);
	sprite->set_texture(texture(100, 50));
	sprite->set_centered(false);
	sprite->set_pixel_size(0.02f);
	sprite->set_offset(Vector2(10, 0));
	sprite->set_opacity(0.5f);
	sprite->set_pixel_size(0.01f);
	EXPECT_TRUE(sprite->is_update_queued());
	// The setters alone send nothing to the server.
	EXPECT_TRUE(storage().regions.empty());
	queue->flush();
	EXPECT_FALSE(sprite->is_update_queued());
	ASSERT_EQ(storage().regions.size(), 1u);
	std::vector<QuadVertex> q = last_quad(sprite);
	ASSERT_EQ(q.size(), 4u);
	// The offset of 10 pixels gives 10 * 0.01 = 0.1 and the height gives 50 * 0.01 = 0.5. The
	// earlier pixel size of 0.02 would have doubled both.
	expect_vec3(q[0].position, Vector3(0.1f, 0.5f, 0));
	EXPECT_EQ(q[0].color[3], 127); // 0.5 * 255.0 = 127.5, truncated
	ASSERT_EQ(storage().boxes.size(), 1u);
	EXPECT_EQ(sprite->get_aabb(), storage().boxes.back());
	EXPECT_EQ(vs->surface_materials, 1);

	sprite->set_flip_h(true);
	queue->flush();
	EXPECT_EQ(storage().regions.size(), 2u);
}

TEST_F(Sprite3DFixture, EnteringTheTreeRebuildsAtOnceUnlessAnUpdateIsQueued) {
	Sprite3D *idle = make<Sprite3D>();
	Ref<ImageTexture> t = texture(20, 20);
	idle->set_texture(t);
	// Clears the waiting update, so that the upload counted next can come only from entering the
	// tree.
	queue->flush();
	const size_t before = storage().regions.size();
	root->add_child(idle);
	EXPECT_EQ(storage().regions.size(), before + 1);

	// This one enters with its update still waiting. Rebuilding on entry as well would upload the
	// same quad twice.
	Sprite3D *queued = make<Sprite3D>();
	queued->set_texture(t);
	root->add_child(queued);
	EXPECT_EQ(storage().regions.size(), before + 1);
	queue->flush();
	EXPECT_EQ(storage().regions.size(), before + 2);

	// Freed after leaving the tree, the sprite's instance never looks at its freed mesh.
	ReportCapture capture;
	root->remove_child(queued);
	free_object(queued);
	EXPECT_EQ(capture.count(), 0u);
}

// A sprite built on a loading thread, outside the tree, keeps its rebuild until it enters
// the tree on the main thread: queued at once, the main thread's flush would rebuild it
// while the loading thread still set it up, or after that thread freed it.
TEST_F(Sprite3DFixture, SpriteBuiltOnAWorkerRebuildsOnceInTheTree) {
	Ref<ImageTexture> t = texture(20, 10);
	Sprite3D *sprite = nullptr;
	std::thread worker([&]() {
		sprite = make<Sprite3D>();
		sprite->set_texture(t);
		sprite->set_flip_h(true);
		// Freed on the worker with a rebuild still due. The flush below must not touch it, and the
		// capture would show a report if it did.
		Sprite3D *dropped = make<Sprite3D>();
		dropped->set_texture(t);
		free_object(dropped);
	});
	// The join has to come before the main thread reads the sprite pointer that the worker wrote.
	worker.join();
	const size_t before = storage().regions.size();
	ReportCapture capture;
	queue->flush();
	EXPECT_EQ(storage().regions.size(), before);
	// The flush leaves the request standing, since the sprite is not in the tree yet.
	EXPECT_TRUE(sprite->is_update_queued());
	root->add_child(sprite);
	queue->flush();
	EXPECT_EQ(storage().regions.size(), before + 1);
	EXPECT_FALSE(sprite->is_update_queued());
	EXPECT_EQ(capture.count(), 0u);
	root->remove_child(sprite);
	free_object(sprite);
}

// The 100 by 50 texture at 0.01 per pixel gives a quad of 1 by 0.5. Its corners run top left, top
// right, bottom right, bottom left, and the same order holds for the texture coordinates.
TEST_F(Sprite3DFixture, CornersNormalsAndTangentsFollowTheAxis) {
	struct Case {
		Vector3::Axis axis;
		Vector3 corners[4];
		int8_t normal[4];
		int8_t tangent[3];
	};
	const Case cases[] = {
		{ Vector3::AXIS_X, { Vector3(0, 0.5f, 0), Vector3(0, 0.5f, -1), Vector3(0, 0, -1), Vector3(0, 0, 0) },
				{ 127, 0, 0, 0 }, { 0, 0, -127 } },
		{ Vector3::AXIS_Y, { Vector3(0, 0, -0.5f), Vector3(1, 0, -0.5f), Vector3(1, 0, 0), Vector3(0, 0, 0) },
				{ 0, 127, 0, 0 }, { 127, 0, 0 } },
		{ Vector3::AXIS_Z, { Vector3(0, 0.5f, 0), Vector3(1, 0.5f, 0), Vector3(1, 0, 0), Vector3(0, 0, 0) },
				{ 0, 0, 127, 0 }, { 127, 0, 0 } },
	};
	Ref<ImageTexture> t = texture(100, 50);
	Ref<SpriteFrames> frames(new_object<SpriteFrames>());
	frames->add_frame("default", t);
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.axis));
		Sprite3D *plain = make<Sprite3D>(root);
		AnimatedSprite3D *animated = make<AnimatedSprite3D>(root);
		plain->set_texture(t);
		animated->set_sprite_frames(frames);
		SpriteBase3D *both[2] = { plain, animated };
		// The two sprite classes differ only in the sign of the tangent's fourth byte: positive
		// for Sprite3D, negative for AnimatedSprite3D.
		const int8_t signs[2] = { 127, -127 };
		for (int s = 0; s < 2; s++) {
			both[s]->set_centered(false);
			both[s]->set_axis(c.axis);
			queue->flush();
			std::vector<QuadVertex> q = last_quad(both[s]);
			ASSERT_EQ(q.size(), 4u);
			for (int i = 0; i < 4; i++) {
				expect_vec3(q[i].position, c.corners[i]);
				EXPECT_EQ(0, memcmp(q[i].normal, c.normal, 4));
				EXPECT_EQ(q[i].tangent[0], c.tangent[0]);
				EXPECT_EQ(q[i].tangent[1], c.tangent[1]);
				EXPECT_EQ(q[i].tangent[2], c.tangent[2]);
				EXPECT_EQ(q[i].tangent[3], signs[s]);
			}
			// Growing the box from the corners keeps its size positive where an axis runs
			// backwards: on the X axis z goes from 0 to -1, so the box starts at z = -1 and is 1
			// deep.
			AABB box(c.corners[0], Vector3());
			for (int i = 1; i < 4; i++) {
				box.expand_to(c.corners[i]);
			}
			expect_vec3(both[s]->get_aabb().position, box.position);
			expect_vec3(both[s]->get_aabb().size, box.size);
		}
	}
}

// A horizontal flip exchanges the u values of corners 0 and 1 and of corners 2 and 3, so corner 0
// goes from 0.5 to 1. A vertical flip does the same with the t values of 0 and 3 and of 1 and 2.
TEST_F(Sprite3DFixture, FlipsSwapTheCornerUvs) {
	struct Case {
		bool h, v;
		Vector2 uv[4];
	};
	// Frame 1 of 2 columns on a 100 x 50 texture: u from 0.5 to 1, t from 0 to 1.
	const Case cases[] = {
		{ false, false, { Vector2(0.5f, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0.5f, 1) } },
		{ true, false, { Vector2(1, 0), Vector2(0.5f, 0), Vector2(0.5f, 1), Vector2(1, 1) } },
		{ false, true, { Vector2(0.5f, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0.5f, 0) } },
		{ true, true, { Vector2(1, 1), Vector2(0.5f, 1), Vector2(0.5f, 0), Vector2(1, 0) } },
	};
	Sprite3D *sprite = make<Sprite3D>(root);
	sprite->set_texture(texture(100, 50));
	sprite->set_hframes(2);
	// Comes after the column count, because frame 1 is out of range in a grid of one.
	sprite->set_frame(1);
	for (const Case &c : cases) {
		sprite->set_flip_h(c.h);
		sprite->set_flip_v(c.v);
		queue->flush();
		std::vector<QuadVertex> q = last_quad(sprite);
		ASSERT_EQ(q.size(), 4u);
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(q[i].uv, c.uv[i]) << c.h << c.v << " corner " << i;
		}
	}
}

TEST_F(Sprite3DFixture, FrameOfASheetGivesFractionalQuadAndIntegralItemRect) {
	Sprite3D *sprite = make<Sprite3D>(root);
	sprite->set_texture(texture(100, 60));
	sprite->set_hframes(3);
	sprite->set_vframes(2);
	// In three columns, frame 4 is column 4 % 3 = 1 and row 4 / 3 = 1.
	sprite->set_frame(4);
	queue->flush();
	// The item rect is cut to whole pixels: 100 / 3 gives 33, and half of that gives 16. The quad
	// keeps the fraction.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-16, -15, 33, 30));
	EXPECT_EQ(sprite->get_frame_coords(), Vector2(1, 1));
	std::vector<QuadVertex> q = last_quad(sprite);
	ASSERT_EQ(q.size(), 4u);
	const float fw = 100.0f / 3.0f;
	// Destination (-16.667, -15, 33.333, 30) at 0.01 per pixel; source one third across.
	EXPECT_NEAR(q[0].position.x, -fw * 0.5f * 0.01f, 1e-6f);
	EXPECT_NEAR(q[0].position.y, 0.15f, 1e-6f);
	EXPECT_NEAR(q[2].position.x, fw * 0.5f * 0.01f, 1e-6f);
	EXPECT_NEAR(q[2].position.y, -0.15f, 1e-6f);
	// Column 1 of 3 starts at u = 1/3 and row 1 of 2 starts at 0.5.
	EXPECT_NEAR(q[0].uv.x, fw / 100.0f, 1e-6f);
	EXPECT_NEAR(q[0].uv.y, 0.5f, 1e-6f);
	EXPECT_NEAR(q[2].uv.x, 2.0f * fw / 100.0f, 1e-6f);
	EXPECT_NEAR(q[2].uv.y, 1.0f, 1e-6f);

	// With a region the quad shows one frame of it, the item rect the whole region.
	sprite->set_frame(0);
	// The frame went back to 0 first, since 4 would lie outside the new grid of two.
	sprite->set_vframes(1);
	sprite->set_hframes(2);
	sprite->set_region(true);
	sprite->set_region_rect(Rect2(10, 10, 40, 40));
	queue->flush();
	q = last_quad(sprite);
	ASSERT_EQ(q.size(), 4u);
	// One of two columns of the 40 pixel region is 20 pixels wide, so 20 * 0.01 = 0.2, while the
	// full height gives 0.4.
	EXPECT_NEAR(q[1].position.x - q[0].position.x, 0.2f, 1e-6f);
	EXPECT_NEAR(q[0].position.y - q[3].position.y, 0.4f, 1e-6f);
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-20, -20, 40, 40));
}

TEST_F(Sprite3DFixture, TextureAndRegionSettersQueueOnlyOnRealChanges) {
	Sprite3D *sprite = make<Sprite3D>(root);
	Ref<ImageTexture> a = texture(10, 10);
	Ref<ImageTexture> b = texture(10, 10);
	sprite->set_texture(a);
	queue->flush();
	sprite->set_texture(a);
	EXPECT_FALSE(sprite->is_update_queued());
	sprite->set_region_rect(Rect2(1, 1, 2, 2)); // region disabled: stored only
	EXPECT_FALSE(sprite->is_update_queued());
	EXPECT_EQ(sprite->get_region_rect(), Rect2(1, 1, 2, 2));
	sprite->set_region(false);
	EXPECT_FALSE(sprite->is_update_queued());
	sprite->set_region(true);
	EXPECT_TRUE(sprite->is_update_queued());
	queue->flush();
	// The region is enabled now, so it is the equal value that keeps this call from queueing.
	sprite->set_region_rect(Rect2(1, 1, 2, 2));
	EXPECT_FALSE(sprite->is_update_queued());

	// The "changed" signal follows the texture.
	a->emit_signal("changed");
	EXPECT_TRUE(sprite->is_update_queued());
	queue->flush();
	sprite->set_texture(b);
	queue->flush();
	// The old texture must be disconnected when it is replaced, otherwise its changes would still
	// trigger rebuilds.
	a->emit_signal("changed");
	EXPECT_FALSE(sprite->is_update_queued());
	b->emit_signal("changed");
	EXPECT_TRUE(sprite->is_update_queued());
	queue->flush();

	// Without a texture the instance shows nothing; a texture brings the quad back.
	sprite->set_texture(Ref<Texture>());
	queue->flush();
	EXPECT_FALSE(sprite->get_base().is_valid());
	// With nothing to show, the item rect falls back to a unit square.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));
	sprite->set_texture(a);
	queue->flush();
	EXPECT_TRUE(sprite->get_base().is_valid());
}

// An empty texture differs from none at all: the rebuild uploads nothing and leaves mesh, box and
// base as they were, while a null texture clears the base.
TEST_F(Sprite3DFixture, ZeroSizedTextureKeepsThePreviousQuad) {
	Sprite3D *sprite = make<Sprite3D>(root);
	sprite->set_texture(texture(10, 10));
	queue->flush();
	const size_t uploads = storage().regions.size();
	const AABB box = sprite->get_aabb();
	sprite->set_texture(texture(0, 0));
	queue->flush();
	EXPECT_EQ(storage().regions.size(), uploads);
	EXPECT_EQ(sprite->get_aabb(), box);
	EXPECT_TRUE(sprite->get_base().is_valid());
}

TEST_F(Sprite3DFixture, FrameSettersCheckAndAlwaysEmit) {
	Sprite3D *sprite = make<Sprite3D>(root);
	listen(sprite);
	sprite->set_hframes(3);
	sprite->set_vframes(2);
	sprite->set_frame(2);
	sprite->set_frame(2);
	// Setting the same frame again still emits, unlike AnimatedSprite3D, which stays silent when
	// the frame does not change.
	EXPECT_EQ(signals->count("frame_changed"), 2);
	// The coordinates are truncated, so 1.9 means column 1, and row 0 makes that frame 0 * 3 + 1 =
	// 1.
	sprite->set_frame_coords(Vector2(1.9f, 0));
	EXPECT_EQ(sprite->get_frame(), 1);

	struct Case {
		std::function<void()> call;
		const char *condition;
	};
	// Each call must be refused with exactly one report. The text is compared in full, so renaming
	// a parameter or rewording a check in the sprite code also means changing it here.
	const Case cases[] = {
		{ [&] { sprite->set_frame(6); }, "Index p_frame = 6 is out of bounds (int64_t(vframes) * hframes = 6)." },
		{ [&] { sprite->set_frame(-1); }, "Index p_frame = -1 is out of bounds (int64_t(vframes) * hframes = 6)." },
		{ [&] { sprite->set_frame_coords(Vector2(3, 0)); }, "Index int(p_coord.x) = 3 is out of bounds (hframes = 3)." },
		{ [&] { sprite->set_frame_coords(Vector2(0, 2)); }, "Index int(p_coord.y) = 2 is out of bounds (vframes = 2)." },
		{ [&] { sprite->set_vframes(0); }, "Condition \"p_amount < 1\" is true." },
		{ [&] { sprite->set_hframes(-3); }, "Condition \"p_amount < 1\" is true." },
		{ [&] { sprite->set_axis(Vector3::Axis(-1)); }, "Index p_axis = -1 is out of bounds (3 = 3)." },
		{ [&] { sprite->set_billboard_mode(SpatialMaterial::BillboardMode(3)); },
				"Index p_mode = 3 is out of bounds (3 = 3)." },
		{ [&] { sprite->set_alpha_cut_mode(SpriteBase3D::AlphaCutMode(3)); },
				"Index p_mode = 3 is out of bounds (3 = 3)." },
		{ [&] { sprite->set_draw_flag(SpriteBase3D::FLAG_MAX, false); },
				"Index p_flag = 3 is out of bounds (FLAG_MAX = 3)." },
		{ [&] { EXPECT_FALSE(sprite->get_draw_flag(SpriteBase3D::DrawFlags(-1))); },
				"Index p_flag = -1 is out of bounds (FLAG_MAX = 3)." },
	};
	// Starts from a clean state, so that a queued update afterwards could come only from a refused
	// call.
	queue->flush();
	const int emitted = signals->count("frame_changed");
	for (const Case &c : cases) {
		ReportCapture capture;
		c.call();
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
		// The report has to come from the sprite's own check and not from a layer further down.
		EXPECT_NE(capture.last().file.find("scene/3d/sprite_3d"), std::string::npos);
	}
	EXPECT_EQ(signals->count("frame_changed"), emitted);
	EXPECT_FALSE(sprite->is_update_queued());
	EXPECT_EQ(sprite->get_frame(), 1);
	EXPECT_EQ(sprite->get_vframes(), 2);
	EXPECT_EQ(sprite->get_hframes(), 3);
	EXPECT_EQ(sprite->get_axis(), Vector3::AXIS_Z);
	EXPECT_EQ(sprite->get_billboard_mode(), SpatialMaterial::BILLBOARD_DISABLED);
	EXPECT_EQ(sprite->get_alpha_cut_mode(), SpriteBase3D::ALPHA_CUT_DISABLED);
}

TEST_F(Sprite3DFixture, FrameCoordinatesOutsideTheNumbersAndGridsBeyondAnInt) {
	Sprite3D *sprite = make<Sprite3D>();
	sprite->set_hframes(3);
	sprite->set_vframes(2);
	sprite->set_frame(4);
	struct Case {
		Vector2 coord;
		int frame; // after the call
		const char *condition; // of the report, or nullptr for none
	};
	// Values outside the int range stop at its ends and are then refused, so frame 4 stays. In the
	// last row NaN counts as column 0, and row 1 gives 1 * 3 + 0 = 3.
	const Case cases[] = {
		{ Vector2(3e9f, 0), 4, "Index int(p_coord.x) = 2147483647 is out of bounds (hframes = 3)." },
		{ Vector2(0, -1e20f), 4, "Index int(p_coord.y) = -2147483648 is out of bounds (vframes = 2)." },
		{ Vector2(NAN, 1), 3, nullptr }, // NaN truncates to 0, as everywhere
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.frame);
		ReportCapture capture;
		sprite->set_frame_coords(c.coord);
		EXPECT_EQ(sprite->get_frame(), c.frame);
		if (c.condition) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.condition);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}

	// The product of these counts does not fit in 32 bits, so the bounds check has to multiply in
	// 64.
	sprite->set_hframes(2147483647);
	sprite->set_vframes(2147483647);
	sprite->set_frame_coords(Vector2(2147483520.0f, 0)); // the largest float below 2^31
	EXPECT_EQ(sprite->get_frame(), 2147483520);
	{
		ReportCapture capture;
		// Row 1, column 1 would be frame 2147483647 + 1, one past the largest int. The call is
		// refused and the old frame stays.
		sprite->set_frame_coords(Vector2(1, 1));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(sprite->get_frame(), 2147483520);

	// A region larger than an int: the item rect saturates.
	sprite->set_texture(texture(10, 10));
	sprite->set_centered(false);
	sprite->set_region(true);
	sprite->set_region_rect(Rect2(0, 0, 1e30f, NAN));
	// The width stops at the largest int and the NaN height becomes 0.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 2147483647.0f, 0));
	free_object(sprite);
}

TEST_F(Sprite3DFixture, FrameHintFollowsTheCounts) {
	Sprite3D *sprite = make<Sprite3D>();
	EXPECT_EQ(listed_property(sprite, "frame").hint_string, "0,0,1");
	sprite->set_vframes(4);
	sprite->set_hframes(3);
	const PropertyInfo frame = listed_property(sprite, "frame");
	EXPECT_EQ(frame.hint, PROPERTY_HINT_RANGE);
	// Four rows of three give 12 frames, so the last valid index is 11.
	EXPECT_EQ(frame.hint_string, "0,11,1");
	EXPECT_TRUE(frame.usage & (1u << 25));
	free_object(sprite);
}

TEST_F(Sprite3DFixture, ModulatePassesDownNestedSpritesAndOpacityDoesNot) {
	Ref<ImageTexture> t = texture(8, 8);
	Sprite3D *grand = make<Sprite3D>(root);
	Sprite3D *parent = make<Sprite3D>(grand);
	Sprite3D *child = make<Sprite3D>(parent);
	for (Sprite3D *s : { grand, parent, child }) {
		s->set_texture(t);
	}
	grand->set_modulate(Color(1, 0, 1, 1));
	parent->set_modulate(Color(0.5f, 0.5f, 0.5f, 1));
	parent->set_opacity(0.25f);
	queue->flush();
	std::vector<QuadVertex> q = last_quad(child);
	ASSERT_EQ(q.size(), 4u);
	// Each channel is the product down the chain: red is 1 * 0.5 * 1 = 0.5, and 127.5 is cut to
	// 127. Had the parent's opacity been passed on, alpha would be 63 instead of 255.
	const uint8_t want[4] = { 127, 0, 127, 255 };
	EXPECT_EQ(0, memcmp(q[0].color, want, 4)) << int(q[0].color[0]) << " " << int(q[0].color[1]) << " "
											  << int(q[0].color[2]) << " " << int(q[0].color[3]);

	// A new modulate on the grandparent marks and queues both descendants.
	grand->set_modulate(Color(0, 1, 0, 0.5f));
	EXPECT_TRUE(parent->is_update_queued());
	EXPECT_TRUE(child->is_update_queued());
	queue->flush();
	q = last_quad(child);
	// Unlike opacity, the alpha of a modulate colour is passed down: 0.5 * 1 * 1 gives 127.
	const uint8_t want2[4] = { 0, 127, 0, 127 };
	EXPECT_EQ(0, memcmp(q[0].color, want2, 4));

	// Opacity scales only the drawing sprite's alpha, and clamps at packing time, whatever
	// real a script gave: past the int range, infinite or not a number.
	const struct {
		float opacity;
		uint8_t alpha;
	} opacities[] = { { 4.0f, 255 }, { 9.223372e18f, 255 }, { 1e30f, 255 }, { INFINITY, 255 }, { -INFINITY, 0 },
		{ -1e30f, 0 }, { NAN, 0 } };
	for (const auto &o : opacities) {
		child->set_opacity(o.opacity);
		queue->flush();
		EXPECT_EQ(int(last_quad(child)[0].color[3]), int(o.alpha)) << o.opacity;
	}
}

TEST_F(Sprite3DFixture, StaleSpriteStopsTheColourDescent) {
	Sprite3D *parent = make<Sprite3D>(root);
	Sprite3D *child = make<Sprite3D>(parent);
	queue->flush();
	// Neither has computed its colour: no texture, so no rebuild reached the colour step.
	parent->set_modulate(Color(0.5f, 1, 1, 1));
	EXPECT_FALSE(child->is_update_queued());
	// The child is queued before its parent, yet it has to end up with the parent's new colour.
	child->set_texture(texture(4, 4));
	parent->set_texture(texture(4, 4));
	queue->flush();
	const uint8_t want[4] = { 127, 255, 255, 255 };
	EXPECT_EQ(0, memcmp(last_quad(child)[0].color, want, 4));
	// Both fresh now: the parent's change reaches the child.
	parent->set_modulate(Color(1, 1, 1, 1));
	EXPECT_TRUE(child->is_update_queued());
	// Leaving the tree unlinks the child from its parent.
	parent->remove_child(child);
	// Works off the child's waiting update, so the check below starts with nothing queued.
	queue->flush();
	parent->set_modulate(Color(0, 0, 0, 1));
	EXPECT_FALSE(child->is_update_queued());
	free_object(child);
}

TEST_F(Sprite3DFixture, TriangleMeshIsCachedUntilAnyChange) {
	Sprite3D *sprite = make<Sprite3D>(root);
	sprite->set_texture(texture(100, 50));
	queue->flush();
	Ref<TriangleMesh> first = sprite->generate_triangle_mesh();
	ASSERT_TRUE(first.is_valid());
	// The same object must come back, not merely an equal one.
	EXPECT_EQ(sprite->generate_triangle_mesh(), first);
	PoolVector<Face3> faces = first->get_faces();
	ASSERT_EQ(faces.size(), 2);
	// Centred, the quad of 1 by 0.5 has its top left corner at (-0.5, 0.25).
	expect_vec3(faces[0].vertex[0], Vector3(-0.5f, 0.25f, 0));
	expect_vec3(faces[1].vertex[2], Vector3(-0.5f, -0.25f, 0));

	sprite->set_offset(Vector2(10, 0));
	Ref<TriangleMesh> second = sprite->generate_triangle_mesh();
	EXPECT_NE(second, first);
	// A change while the update is still waiting also drops the picking mesh, which
	// would otherwise keep the rectangle from before it.
	sprite->set_pixel_size(0.02f);
	Ref<TriangleMesh> third = sprite->generate_triangle_mesh();
	EXPECT_NE(third, second);
	// At 0.02 per pixel the quad is 2 by 1 and the offset is 10 * 0.02 = 0.2, so the left edge is
	// at -1 + 0.2 = -0.8 and the top at 0.5. No flush has run, so the mesh must use the current
	// values.
	expect_vec3(third->get_faces()[0].vertex[0], Vector3(-0.8f, 0.5f, 0));

	sprite->set_region(true);
	// A region without width has no area to pick, so no mesh is returned.
	sprite->set_region_rect(Rect2(0, 0, 0, 5));
	EXPECT_TRUE(sprite->generate_triangle_mesh().is_null());
}

TEST_F(Sprite3DFixture, AnimatedFrameAdvanceUsesTheWholeIdleFrame) {
	Ref<SpriteFrames> frames(new_object<SpriteFrames>());
	// Ten frames a second make each frame last 0.1 s.
	frames->set_animation_speed("default", 10);
	for (int i = 0; i < 4; i++) {
		frames->add_frame("default", texture(8, 8));
	}
	AnimatedSprite3D *sprite = make<AnimatedSprite3D>(root);
	sprite->set_sprite_frames(frames);
	listen(sprite);
	sprite->play();
	EXPECT_FLOAT_EQ(sprite->get_frame_time_left(), 0.1f);
	// 0.25 s uses up two whole frames and 0.05 s of the third, which leaves 0.05 s on the timer.
	tree->idle(0.25f);
	EXPECT_EQ(sprite->get_frame(), 2);
	EXPECT_NEAR(sprite->get_frame_time_left(), 0.05f, 1e-6f);
	EXPECT_EQ(signals->count("frame_changed"), 2);

	// Looping wrap: finished, then changed. An idle frame that exactly uses up the timer
	// does not advance yet; the advance comes with the next idle time.
	sprite->set_frame(3);
	// Setting the frame also restarts its timer.
	EXPECT_FLOAT_EQ(sprite->get_frame_time_left(), 0.1f);
	// set_frame() emitted a signal of its own, which must not be counted below.
	signals->seen.clear();
	tree->idle(0.1f);
	EXPECT_EQ(sprite->get_frame(), 3);
	EXPECT_TRUE(signals->seen.empty());
	tree->idle(0.05f);
	EXPECT_EQ(sprite->get_frame(), 0);
	ASSERT_EQ(signals->seen.size(), 2u);
	EXPECT_EQ(signals->seen[0], "animation_finished");
	EXPECT_EQ(signals->seen[1], "frame_changed");

	// Not looping: stays on the last frame, signalling at every frame duration.
	frames->set_animation_loop("default", false);
	sprite->set_frame(3);
	signals->seen.clear();
	tree->idle(0.25f);
	EXPECT_EQ(sprite->get_frame(), 3);
	// The timer runs out after 0.1 s and again after 0.2 s, and both signals are sent each time.
	EXPECT_EQ(signals->count("animation_finished"), 2);
	EXPECT_EQ(signals->count("frame_changed"), 2);

	sprite->stop();
	sprite->stop();
	EXPECT_FALSE(sprite->is_playing());
	EXPECT_EQ(sprite->get_frame(), 3);
}

// At 1e12 frames a second one idle second would mean 1e12 steps. A single call has to stop early,
// and the test accepts at most 4096 signals.
TEST_F(Sprite3DFixture, UnusableSpeedsAdvanceNothingAndTinyFramesStayBounded) {
	struct Case {
		double speed;
		bool advances;
	};
	// SpriteFrames refuses negative, NaN and infinite speeds (also a double past the
	// float range) itself, so a sprite never sees them.
	const Case cases[] = {
		{ 0.0, false },
		{ 1e12, true }, // far more frames than one call may count
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.speed);
		Ref<SpriteFrames> frames(new_object<SpriteFrames>());
		frames->add_frame("default", texture(8, 8));
		frames->add_frame("default", texture(8, 8));
		frames->set_animation_speed("default", c.speed);
		// 5 is the value a refused speed would leave behind, so this shows that the case really
		// tests the sprite.
		EXPECT_NE(frames->get_animation_speed("default"), 5.0) << "the speed was refused";
		AnimatedSprite3D *sprite = make<AnimatedSprite3D>(root);
		sprite->set_sprite_frames(frames);
		listen(sprite);
		// The log is shared by all cases of the loop.
		signals->seen.clear();
		sprite->play();
		tree->idle(1.0f);
		if (c.advances) {
			EXPECT_GT(signals->count("frame_changed"), 0);
			EXPECT_LE(signals->count("frame_changed"), 4096);
		} else {
			EXPECT_EQ(signals->count("frame_changed"), 0);
			EXPECT_EQ(sprite->get_frame(), 0);
		}
		// Taken out of the tree so that the next idle call advances only the next case's sprite.
		root->remove_child(sprite);
		free_object(sprite);
	}
}

TEST_F(Sprite3DFixture, AnimatedFramesClampAndSwitchAnimations) {
	Ref<SpriteFrames> frames(new_object<SpriteFrames>());
	for (int i = 0; i < 4; i++) {
		frames->add_frame("default", texture(8, 8));
	}
	frames->add_animation("walk");
	frames->add_frame("walk", texture(8, 8));
	frames->add_frame("walk", texture(8, 8));
	AnimatedSprite3D *sprite = make<AnimatedSprite3D>(root);
	listen(sprite);
	sprite->set_frame(2); // no frames yet: ignored
	EXPECT_EQ(sprite->get_frame(), 0);
	sprite->set_sprite_frames(frames);
	// Out of range frames are pulled to the nearest end instead of being refused: 99 becomes 3 and
	// -5 becomes 0.
	sprite->set_frame(99);
	EXPECT_EQ(sprite->get_frame(), 3);
	sprite->set_frame(-5);
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_EQ(signals->count("frame_changed"), 2);
	sprite->set_frame(0);
	// Still 2: repeating the current frame does not emit.
	EXPECT_EQ(signals->count("frame_changed"), 2);

	sprite->set_frame(2);
	// Playing another animation switches to it and starts at frame 0, whatever frame was shown
	// before.
	sprite->play("walk");
	EXPECT_EQ(sprite->get_animation(), StringName("walk"));
	EXPECT_EQ(sprite->get_frame(), 0);
	EXPECT_TRUE(sprite->is_playing());
	sprite->set_frame(1);
	sprite->play("walk"); // the current one: no restart
	// Without a name, play() goes on with the current animation and keeps its frame.
	sprite->play();
	EXPECT_EQ(sprite->get_frame(), 1);

	// The item rect is the whole texture, halved with integer division.
	frames->add_animation("odd");
	frames->add_frame("odd", texture(33, 31));
	sprite->set_animation("odd");
	// 33 / 2 gives 16 and 31 / 2 gives 15, so the corner is whole while the size stays odd.
	EXPECT_EQ(sprite->get_item_rect(), Rect2(-16, -15, 33, 31));
	// A name the frames do not hold is accepted, but there is nothing to measure, so the unit
	// square is returned.
	sprite->set_animation("missing");
	EXPECT_EQ(sprite->get_item_rect(), Rect2(0, 0, 1, 1));

	const PropertyInfo animation = listed_property(sprite, "animation");
	EXPECT_EQ(animation.hint, PROPERTY_HINT_ENUM);
	// The current name comes first because the frames do not list it; without it the editor could
	// not show the value. The others follow in alphabetical order.
	EXPECT_EQ(animation.hint_string, "missing,default,odd,walk");
}

TEST_F(Sprite3DFixture, EmptyAnimationClearsTheBaseOrStopsEverything) {
	Ref<SpriteFrames> frames(new_object<SpriteFrames>());
	frames->add_frame("default", texture(8, 8));
	AnimatedSprite3D *sprite = make<AnimatedSprite3D>(root);
	sprite->set_sprite_frames(frames);
	queue->flush();
	EXPECT_TRUE(sprite->get_base().is_valid());
	// An animation can exist without frames, so a name that is found does not mean there is a
	// texture to draw.
	frames->add_animation("empty");
	sprite->set_animation("empty");
	queue->flush();
	// Frame 0 of an empty list has no texture: nothing is shown.
	EXPECT_FALSE(sprite->get_base().is_valid());
	// Going back to a filled animation must restore the base that the empty one cleared.
	sprite->set_animation("default");
	queue->flush();
	EXPECT_TRUE(sprite->get_base().is_valid());
}

TEST_F(Sprite3DFixture, CreatedByNameWithTheirDefaults) {
	EXPECT_FALSE(ClassDB::can_instance("SpriteBase3D"));
	// Created through the class registry, so the properties below are read by name, as a script or
	// a scene file would do.
	Object *made = ClassDB::instance("Sprite3D");
	ASSERT_NE(made, nullptr);
	struct Row {
		const char *name;
		Variant value;
	};
	// Checked on both sprite classes, since these properties come from their common base. The axis
	// value 2 is AXIS_Z.
	const Row base_rows[] = {
		{ "centered", true },
		{ "offset", Vector2() },
		{ "flip_h", false },
		{ "flip_v", false },
		{ "modulate", Color(1, 1, 1, 1) },
		{ "opacity", 1.0f },
		{ "pixel_size", 0.01f },
		{ "axis", 2 },
		{ "billboard", 0 },
		{ "transparent", true },
		{ "shaded", false },
		{ "double_sided", true },
		{ "alpha_cut", 0 },
	};
	const Row sprite_rows[] = {
		{ "texture", Variant(Ref<Texture>()) },
		{ "region_enabled", false },
		{ "region_rect", Rect2() },
		{ "frame", 0 },
		{ "vframes", 1 },
		{ "hframes", 1 },
		{ "frame_coords", Vector2() },
	};
	Object *animated = ClassDB::instance("AnimatedSprite3D");
	ASSERT_NE(animated, nullptr);
	for (Object *o : { made, animated }) {
		EXPECT_TRUE(o->is_class("SpriteBase3D"));
		EXPECT_TRUE(o->is_class("GeometryInstance"));
		for (const Row &r : base_rows) {
			EXPECT_EQ(o->get(r.name), r.value) << o->get_class().utf8().get_data() << "." << r.name;
		}
	}
	for (const Row &r : sprite_rows) {
		EXPECT_EQ(made->get(r.name), r.value) << r.name;
	}
	EXPECT_TRUE(static_cast<AnimatedSprite3D *>(animated)->get_sprite_frames().is_null());
	EXPECT_EQ(String(animated->get("animation")), String("default"));
	EXPECT_EQ(animated->get("frame"), Variant(0));
	EXPECT_EQ(animated->get("playing"), Variant(false));
	// The timer is still zero because nothing has been played.
	EXPECT_EQ(static_cast<AnimatedSprite3D *>(animated)->get_frame_time_left(), 0.0f);
	free_object(made);
	free_object(animated);
}
