// Camera: its defaults and what reaches the server camera, the current-camera hand-over
// between the cameras of one viewport, and the projection queries against glm's
// perspective, orthographic, project and unProject, and the kept projection following every
// value it is made from.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core/class_db.h"
#include "scene/3d/camera.h"
#include "scene/resources/world.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

// Puts the text of each camera call into camera_calls and then forwards it straight to
// VisualServerRaster, so the server still holds real camera state while a test reads the log.
// std::to_string prints a float with six decimals, which is why the expected strings read
// "70.000000" and "0.050000".
class CameraCallLog : public InstanceCallLog {
public:
	std::vector<std::string> camera_calls;
	void camera_set_perspective(RID p_camera, float p_fov, float p_near, float p_far) override {
		camera_calls.push_back("perspective " + std::to_string(p_fov) + " " + std::to_string(p_near) + " " +
				std::to_string(p_far));
		VisualServerRaster::camera_set_perspective(p_camera, p_fov, p_near, p_far);
	}
	void camera_set_orthogonal(RID p_camera, float p_size, float p_near, float p_far) override {
		// Only the size is recorded here; a change of near or far leaves the text the same.
		camera_calls.push_back("orthogonal " + std::to_string(p_size));
		VisualServerRaster::camera_set_orthogonal(p_camera, p_size, p_near, p_far);
	}
	void camera_set_cull_mask(RID p_camera, uint32_t p_mask) override {
		camera_calls.push_back("cull " + std::to_string(p_mask));
		VisualServerRaster::camera_set_cull_mask(p_camera, p_mask);
	}
};

// Records the current-camera notifications each camera receives.
class LoggingCamera : public Camera {
	ZARVO_CLASS(LoggingCamera, Camera);

public:
	std::vector<int> *log = nullptr;
	int id = 0;

protected:
	// One signed number per event keeps the order of gains and losses in a single list: +id for
	// becoming current, -id for losing it. The ids must therefore be nonzero, and nothing is
	// recorded until a test has set log.
	void _notification(int p_what) {
		if (log && (p_what == NOTIFICATION_BECAME_CURRENT || p_what == NOTIFICATION_LOST_CURRENT)) {
			log->push_back(p_what == NOTIFICATION_BECAME_CURRENT ? id : -id);
		}
	}
};

// Builds a fresh server, scene tree and 200x100 root viewport for each test. Cameras made by a
// test belong to that test, which takes them out of the tree and frees them before TearDown runs.
class CameraTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *own_engine = nullptr;
	CameraCallLog *vs = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	static void SetUpTestSuite() {
		ClassDB::register_class<Camera>();
		ClassDB::register_class<LoggingCamera>();
	}
	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// An engine that already exists is reused. own_engine stays null in that case, so TearDown
		// frees only an engine created here.
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		RasterizerDummy::make_current();
		// The server has to exist before the first camera, because a camera sends its perspective
		// and cull mask as soon as it is made.
		vs = new_object<CameraCallLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		// The size gives an aspect of 2, and the pixel and glm expectations in the query tests are
		// worked out from it.
		root->set_size(Size2(200, 100));
	}
	// Takes things down in the reverse order of SetUp, so the tree can still reach the server
	// while it finishes.
	void TearDown() override {
		tree->finish();
		free_object(tree);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
	}
	// Without a parent the node stays outside the tree, which several tests need in order to set
	// values before it enters. The caller has to free the node.
	template <class T = Camera>
	T *make(Node *p_parent = nullptr) {
		T *node = new_object<T>();
		node->post_initialize();
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}
};

void expect_near(const Vector3 &p_got, const Vector3 &p_want, float p_eps = 1e-5f) {
	EXPECT_NEAR(p_got.x, p_want.x, p_eps);
	EXPECT_NEAR(p_got.y, p_want.y, p_eps);
	EXPECT_NEAR(p_got.z, p_want.z, p_eps);
}

TEST_F(CameraTest, DefaultsAndWhatTheServerReceives) {
	vs->camera_calls.clear();
	Camera *c = make();
	// 1048575 is 0xFFFFF, the low 20 layer bits set.
	EXPECT_EQ(vs->camera_calls, (std::vector<std::string>{ "perspective 70.000000 0.050000 100.000000", "cull 1048575" }));
	EXPECT_EQ(c->get_fov(), 70.0f);
	EXPECT_EQ(c->get_znear(), 0.05f);
	EXPECT_EQ(c->get_zfar(), 100.0f);
	EXPECT_EQ(c->get_size(), 1.0f);
	EXPECT_EQ(c->get_projection(), 0);
	EXPECT_EQ(c->get_keep_aspect_mode(), 1);
	EXPECT_EQ(c->get_cull_mask(), 0xFFFFFu);
	EXPECT_FALSE(c->is_current());

	// Same values: nothing; a setter always re-sends.
	vs->camera_calls.clear();
	c->set_perspective(70, 0.05f, 100);
	EXPECT_TRUE(vs->camera_calls.empty());
	c->set_fov(70);
	EXPECT_EQ(vs->camera_calls.size(), 1u);

	ReportCapture capture;
	vs->camera_calls.clear();
	c->set_projection(3);
	EXPECT_EQ(c->get_projection(), 0);
	c->set_fov(0.5f);
	c->set_fov(180);
	EXPECT_EQ(c->get_fov(), 70.0f);
	// The limit is compared as a double: 0.1f widens to about 0.1000000015, which is not below
	// 0.1, so the value is accepted.
	c->set_size(0.1f); // above 0.1 in double precision
	EXPECT_EQ(c->get_size(), 0.1f);
	// 16384.5 is exact in a float and lies above the upper limit, so the size set before it must
	// survive.
	c->set_size(16384.5f);
	EXPECT_EQ(c->get_size(), 0.1f);
	c->set_cull_mask_bit(32, true);
	// Bit 32 is refused and changes nothing, while bit 31 is the highest valid one: 0x80000000 |
	// 0x000FFFFF gives 0x800FFFFF.
	c->set_cull_mask_bit(31, true);
	EXPECT_EQ(c->get_cull_mask(), 0x800FFFFFu);
	EXPECT_FALSE(c->get_cull_mask_bit(-1));
	// Six arguments above are out of range but five reports are expected, so a refusal does not
	// always come with a report.
	EXPECT_EQ(capture.count(), 5u);
	EXPECT_TRUE(capture.has_condition("Condition \"p_fov < 1 || p_fov > 179\" is true."));
	EXPECT_TRUE(capture.has_condition("Condition \"p_size < 0.1 || p_size > 16384\" is true."));

	// In orthogonal mode the perspective-only properties lose their editor flag but are still
	// listed, so their values can still be stored.
	c->set_projection(Camera::PROJECTION_ORTHOGONAL);
	List<PropertyInfo> props;
	c->get_property_list(&props);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		if (p.name == "fov" || p.name == "frustum_offset") {
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_NOEDITOR)) << p.name.utf8().get_data();
		} else if (p.name == "size") {
			EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
		}
	}
	free_object(c);
}

TEST_F(CameraTest, CurrentCameraHandOver) {
	// Declared before the cameras and alive until they are freed, because leaving the tree can
	// still write to it through their log pointers.
	std::vector<int> log;
	LoggingCamera *cams[3];
	for (int i = 0; i < 3; i++) {
		cams[i] = make<LoggingCamera>();
		cams[i]->log = &log;
		cams[i]->id = i + 1;
	}
	root->add_child(cams[0]);
	EXPECT_TRUE(cams[0]->is_current()); // alone: current without asking
	root->add_child(cams[1]);
	EXPECT_FALSE(cams[1]->is_current());
	// Outside the tree this only stores a wish; the camera takes the viewport when it is added on
	// the next line.
	cams[2]->set_current(true);
	root->add_child(cams[2]);
	EXPECT_TRUE(cams[2]->is_current());
	// cams[0] gains the viewport on entering (1), then loses it (-1) before cams[2] gains it (3).
	// cams[1] never appears because it entered while another camera was current.
	EXPECT_EQ(log, (std::vector<int>{ 1, -1, 3 }));
	Ref<World> world = root->find_world();
	EXPECT_TRUE(world->get_index().has_camera(cams[2]));
	EXPECT_FALSE(world->get_index().has_camera(cams[0]));
	// The world lists all three cameras, whereas its index holds the current one and not cams[0].
	EXPECT_EQ(world->get_cameras().size(), 3);

	// Leaving while current hands over to the first other camera by address, and takes
	// the viewport back on re-entering.
	Camera *first_other = std::min<Camera *>(cams[0], cams[1]);
	root->remove_child(cams[2]);
	EXPECT_TRUE(first_other->is_current());
	EXPECT_TRUE(cams[2]->is_current()); // outside: the stored wish
	root->add_child(cams[2]);
	EXPECT_TRUE(cams[2]->is_current());

	// With false no successor is chosen and the viewport is left without a camera. The call
	// without an argument further down does hand over.
	cams[2]->clear_current(false);
	EXPECT_EQ(root->get_camera(), nullptr);
	cams[2]->make_current();
	cams[2]->clear_current();
	EXPECT_EQ(root->get_camera(), first_other);
	for (LoggingCamera *c : cams) {
		root->remove_child(c);
		free_object(c);
	}
}

TEST_F(CameraTest, ProjectionMatricesMatchGlm) {
	CameraMatrix cm;
	cm.set_perspective(90, 1, 1, 100);
	const glm::mat4 gp = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f);
	CameraMatrix co;
	// With the last argument false, 10 is the full height and the aspect of 2 makes the width 20,
	// hence the half extents of 10 and 5 given to glm.
	co.set_orthogonal(10, 2, 0.05f, 100, false);
	const glm::mat4 go = glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.05f, 100.0f);
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 4; r++) {
			EXPECT_NEAR(cm.matrix[c][r], gp[c][r], 1e-6) << c << "," << r;
			EXPECT_NEAR(co.matrix[c][r], go[c][r], 1e-6) << c << "," << r;
		}
	}
	// The Plane serves as a plain four-component vector, with d as w. For a perspective matrix the
	// resulting w is -z, here 3.
	const Plane p = cm.xform4(Plane(1, 2, -3, 1));
	const glm::vec4 g = gp * glm::vec4(1, 2, -3, 1);
	expect_near(p.normal, Vector3(g.x, g.y, g.z));
	EXPECT_NEAR(p.d, g.w, 1e-6);
}

TEST_F(CameraTest, QueriesOnASubViewportAgainstGlm) {
	Camera *c = make(root);
	// glm's window has y up; the viewport's y grows downwards.
	const glm::vec4 window(0, 0, 200, 100);
	const glm::mat4 proj = glm::perspective(glm::radians(70.0f), 2.0f, 0.05f, 100.0f);
	// The top left pixel: tan(35°) is about 0.7002, so the direction is (-1.4004, 0.7002, -1), and
	// dividing by its length of about 1.8578 gives these numbers.
	expect_near(c->project_ray_normal(Vector2(0, 0)), Vector3(-0.753799f, 0.376900f, -0.538269f));
	expect_near(c->project_local_ray_normal(Vector2(100, 50)), Vector3(0, 0, -1));
	expect_near(c->project_ray_origin(Vector2(100, 50)), Vector3());

	const glm::vec3 points[] = { { 1, 2, -5 }, { -3, 0.5f, -20 }, { 0.1f, -0.2f, -0.5f } };
	for (const glm::vec3 &p : points) {
		const glm::vec3 w = glm::project(p, glm::mat4(1), proj, window);
		const Vector2 u = c->unproject_position(Vector3(p.x, p.y, p.z));
		EXPECT_NEAR(u.x, w.x, 1e-3);
		EXPECT_NEAR(u.y, 100 - w.y, 1e-3);
		// Back at the point's depth: the point again.
		const glm::vec3 back = glm::unProject(w, glm::mat4(1), proj, window);
		// The camera sits at the origin looking along -Z, so a point at z = -5 has depth 5.
		expect_near(c->project_position(u, -p.z), Vector3(back.x, back.y, back.z), 1e-3f);
	}
	// At depth 0 a perspective camera answers its own origin, whatever the pixel.
	EXPECT_EQ(c->project_position(Vector2(10, 10), 0), Vector3());
	// A point exactly at the near distance still counts as in front.
	EXPECT_FALSE(c->is_position_behind(Vector3(0, 0, -0.05f)));
	EXPECT_TRUE(c->is_position_behind(Vector3(0, 0, 1)));
	EXPECT_EQ(c->get_frustum().size(), 6);
	EXPECT_EQ(c->get_near_plane_points().size(), 5);

	// h_offset moves the ray origin, not project_position(p, 0).
	c->set_h_offset(1);
	expect_near(c->project_ray_origin(Vector2(100, 50)), Vector3(1, 0, 0));
	EXPECT_EQ(c->project_position(Vector2(10, 10), 0), Vector3());
	// The orthogonal expectations below assume no offset.
	c->set_h_offset(0);

	c->set_orthogonal(10, 0.05f, 100);
	// Orthogonal rays start on the near plane, at the pixel's own place: the view is 20 wide and
	// 10 high, so the top left corner is (-10, 5).
	expect_near(c->project_ray_origin(Vector2(0, 0)), Vector3(-10, 5, -0.05f));
	expect_near(c->project_local_ray_normal(Vector2(37, 12)), Vector3(0, 0, -1));
	const glm::mat4 ortho = glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.05f, 100.0f);
	const glm::vec3 w = glm::project(glm::vec3(3, -2, -7), glm::mat4(1), ortho, window);
	const Vector2 u = c->unproject_position(Vector3(3, -2, -7));
	EXPECT_NEAR(u.x, w.x, 1e-3);
	EXPECT_NEAR(u.y, 100 - w.y, 1e-3);
	// Depth counts from the camera and not from the near plane, so 7 leads back to z = -7.
	expect_near(c->project_position(u, 7), Vector3(3, -2, -7), 1e-3f);
	c->set_keep_aspect_mode(Camera::KEEP_WIDTH);
	// The size of 10 is now the width, and the height becomes 10 / 2 = 5, which halves both
	// coordinates of the corner.
	expect_near(c->project_ray_origin(Vector2(0, 0)), Vector3(-5, 2.5f, -0.05f));
	root->remove_child(c);
	free_object(c);
}

TEST_F(CameraTest, OutsideTheTreeAndDegenerateInputsAnswerZero) {
	Camera *c = make();
	{
		ReportCapture capture;
		EXPECT_EQ(c->project_local_ray_normal(Vector2()), Vector3());
		EXPECT_EQ(c->project_ray_origin(Vector2()), Vector3());
		EXPECT_EQ(c->project_position(Vector2(), 1), Vector3());
		EXPECT_EQ(c->unproject_position(Vector3()), Vector2());
		EXPECT_EQ(c->get_frustum().size(), 0);
		EXPECT_EQ(capture.count(), 5u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!is_inside_tree()\" is true. Returned: Vector3()");
		EXPECT_EQ(capture.reports[4].condition, "Condition \"!is_inside_world()\" is true. Returned: Vector<Plane>()");
		capture.reports.clear();
		EXPECT_EQ(c->project_ray_normal(Vector2()), Vector3());
		// This query reports twice, unlike the five above, so it is counted apart after the
		// reports are cleared.
		EXPECT_EQ(capture.count(), 2u);
	}
	root->add_child(c);
	{
		// A point in the camera's plane and a zero-sized viewport have no answer: zero,
		// reported, never infinities.
		ReportCapture capture;
		// With z = 0 the projected w is 0 as well, and dividing by it would give no finite
		// position.
		EXPECT_EQ(c->unproject_position(Vector3(1, 0, 0)), Vector2());
		EXPECT_EQ(capture.count(), 1u);
		root->set_size(Size2(0, 0));
		root->set_size_override(true, Size2(0, 0));
		EXPECT_EQ(c->project_local_ray_normal(Vector2(1, 1)), Vector3());
		EXPECT_EQ(c->project_position(Vector2(1, 1), 2), Vector3());
		EXPECT_EQ(c->unproject_position(Vector3(0, 0, -3)), Vector2());
		EXPECT_EQ(c->get_frustum().size(), 0);
		// One report from the point in the camera's plane plus one from each of the four queries
		// on the empty viewport.
		EXPECT_EQ(capture.count(), 5u);
	}
	root->remove_child(c);
	free_object(c);
}

// The bit patterns of what the queries answer, the frustum's far plane included.
std::vector<uint32_t> query_bits(const Camera *p_camera) {
	std::vector<float> values;
	const Vector3 points[] = { Vector3(1, 2, -5), Vector3(-3, 0.5f, -20), Vector3(0.1f, -0.2f, -0.5f) };
	for (const Vector3 &p : points) {
		const Vector2 u = p_camera->unproject_position(p);
		values.insert(values.end(), { u.x, u.y });
	}
	const Vector2 pixels[] = { Vector2(0, 0), Vector2(37, 12), Vector2(150, 80) };
	for (const Vector2 &px : pixels) {
		const Vector3 n = p_camera->project_ray_normal(px);
		const Vector3 o = p_camera->project_ray_origin(px);
		const Vector3 at = p_camera->project_position(px, 3);
		values.insert(values.end(), { n.x, n.y, n.z, o.x, o.y, o.z, at.x, at.y, at.z });
	}
	for (const Plane &plane : p_camera->get_frustum()) {
		values.insert(values.end(), { plane.normal.x, plane.normal.y, plane.normal.z, plane.d });
	}
	std::vector<uint32_t> bits(values.size());
	memcpy(bits.data(), values.data(), values.size() * sizeof(float));
	return bits;
}

TEST_F(CameraTest, KeptProjectionFollowsEveryValueItIsMadeFrom) {
	Spatial *parent = make<Spatial>(root);
	Camera *c = make(parent);
	// What a camera that never answered a query gives for the same values.
	auto fresh_bits = [&]() {
		Camera *twin = make();
		twin->set_projection(c->get_projection());
		twin->set_fov(c->get_fov());
		twin->set_size(c->get_size());
		twin->set_znear(c->get_znear());
		twin->set_zfar(c->get_zfar());
		twin->set_keep_aspect_mode(c->get_keep_aspect_mode());
		twin->set_h_offset(c->get_h_offset());
		twin->set_v_offset(c->get_v_offset());
		twin->set_transform(c->get_transform());
		parent->add_child(twin);
		const std::vector<uint32_t> bits = query_bits(twin);
		parent->remove_child(twin);
		free_object(twin);
		return bits;
	};
	// The changes add up, so their order matters: each must alter the answers given the state left
	// by the ones before. The fov is changed while the camera is in perspective and the size only
	// after the switch to orthogonal, where it has an effect. The viewport steps take the aspect
	// from 2 to 3 and then to 1.25.
	const std::pair<const char *, std::function<void()>> changes[] = {
		{ "fov", [&] { c->set_fov(50); } },
		{ "near", [&] { c->set_znear(0.5f); } },
		{ "far", [&] { c->set_zfar(20); } },
		{ "viewport width", [&] { root->set_size(Size2(300, 100)); } },
		{ "viewport height", [&] { root->set_size(Size2(300, 240)); } },
		{ "keep aspect", [&] { c->set_keep_aspect_mode(Camera::KEEP_WIDTH); } },
		{ "own transform", [&] { c->set_translation(Vector3(0.5f, -1, 2)); } },
		{ "parent transform", [&] { parent->set_rotation(Vector3(0.1f, 0.7f, -0.2f)); } },
		{ "parent scale", [&] { parent->set_scale(Vector3(2, 1, 1)); } },
		{ "h offset", [&] { c->set_h_offset(0.25f); } },
		{ "v offset", [&] { c->set_v_offset(-0.75f); } },
		{ "orthogonal", [&] { c->set_projection(Camera::PROJECTION_ORTHOGONAL); } },
		{ "size", [&] { c->set_size(3); } },
		{ "orthogonal near", [&] { c->set_znear(1); } },
		{ "keep aspect, orthogonal", [&] { c->set_keep_aspect_mode(Camera::KEEP_HEIGHT); } },
		{ "perspective again", [&] { c->set_projection(Camera::PROJECTION_PERSPECTIVE); } },
	};
	// This first query also makes c build its projection, so that every later change meets one
	// that is already kept.
	std::vector<uint32_t> before = query_bits(c);
	EXPECT_EQ(before, fresh_bits());
	for (const auto &change : changes) {
		change.second();
		const std::vector<uint32_t> after = query_bits(c);
		// Shows that the change really reaches the answers; without it, a change with no effect
		// would pass the comparison with the twin unnoticed.
		EXPECT_NE(after, before) << change.first;
		EXPECT_EQ(after, fresh_bits()) << change.first;
		// Asked again with nothing changed: the same answer.
		EXPECT_EQ(query_bits(c), after) << change.first;
		// Each step is measured against the one before it, not against the starting state.
		before = after;
	}
	// The parent leaves the tree with c still under it, then the two are separated so that each
	// can be freed on its own.
	root->remove_child(parent);
	parent->remove_child(c);
	free_object(c);
	free_object(parent);
}

} // namespace
