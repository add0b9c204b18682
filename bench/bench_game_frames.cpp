// Whole games, each timed as a whole: a scene built through the public node API in a
// project started as the runtime starts one (Main::setup, Main::start), then 600 frames
// of the program's own frame (Main::iteration: physics steps, the tree's process and
// idle passes, the message queue, the servers' sync), at a fixed 60 frames a second so
// that every frame is one physics step and one idle step and none sleeps.
// - 2D level: 2,000 nodes (a TileMap with collision, 200 RigidBody2D, 50 scripted
//   KinematicBody2D walkers under move_and_slide, 100 Area2D, 500 Sprites, 100 Labels,
//   20 AnimationPlayers; a scripted _process on 300 nodes, the walkers' in
//   _physics_process besides);
// - 3D level: 500 RigidBody boxes falling on a StaticBody floor, 300 MeshInstances under
//   30 Spatial chains whose scripted roots turn, 20 skinned Skeletons played by an
//   AnimationTree state machine; once on the default 3D server and once on the built-in
//   one ("physics/3d/physics_engine" set to "ZarvoPhysics");
// - menu screen: 300 controls (containers, buttons, labels, a Tree of 500 items, a
//   TextEdit of 2,000 lines, a RichTextLabel page); each frame mouse and key events go
//   through Input to the viewport, and the screen is resized, so all of it is laid out
//   and redrawn;
// - server: the tree on an ENet server with 32 ENet clients on the loopback in the same
//   process, each with its own MultiplayerAPI, sending one reliable RPC a frame.
// Every run is a process of its own (forked before the engine starts, so each run starts
// from the same heap) and checks its result: bodies came to rest above the floor, every
// RPC arrived, the screen laid out to the size it was given. The time is the CPU time
// (user and system, every thread) of the 600 frames, reported as the row's time (the CPU
// column is the benchmark's own, which only waits); building the scene is a counter.
//
// Run with --benchmark_enable_random_interleaving=true and take the medians (CPU time;
// the repetitions are the seven runs):
//   build-bench/bench/bench_game_frames --benchmark_enable_random_interleaving=true
// To measure another build in the same set, name its bench_game_frames in
// ZARVO_BENCH_GAME_OTHER: each run is then paired with one of the other build, and the
// counters other_ms and ratio_to_other (this build's time over the other's) follow.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/image.h"
#include "core/io/multiplayer_api.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "main/main.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/zvscript/zvscript.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/sprite.h"
#include "scene/2d/tile_map.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/label.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_container.h"
#include "scene/gui/split_container.h"
#include "scene/gui/text_edit.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/mesh.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"
#include "scene/resources/tile_set.h"
#include "servers/physics_server.h"

namespace {

const int FRAMES = 600;
// Seven runs of each judge unless ZARVO_BENCH_GAME_RUNS says otherwise.
int runs() {
	const char *runs = getenv("ZARVO_BENCH_GAME_RUNS");
	return runs && atoi(runs) > 0 ? atoi(runs) : 7;
}

// What a run sends back to the benchmark through its pipe.
struct Outcome {
	double build_seconds = 0.0;
	double frame_seconds = 0.0;
	double extra_seconds = 0.0; // A part of the frames the game times on its own.
	double values[4] = { 0, 0, 0, 0 };
	int nodes = 0;
	bool ok = false;
	char why[240] = {};
};

void fail(Outcome &r_out, const std::string &p_why) {
	if (!r_out.why[0]) {
		snprintf(r_out.why, sizeof(r_out.why), "%s", p_why.c_str());
	}
}

double process_cpu_seconds() {
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double thread_cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A script is attached before the node enters the tree: entering, the node starts the
// processing its script's callbacks ask for.
template <class T>
T *add(Node *p_parent, const String &p_name, const Ref<ZVScript> &p_script = Ref<ZVScript>()) {
	T *node = new_object<T>();
	node->post_initialize();
	node->set_name(p_name);
	if (p_script.is_valid()) {
		node->set_script(RefPtr::share(p_script.ptr()));
	}
	p_parent->add_child(node);
	return node;
}

String numbered(const char *p_prefix, int p_index) {
	return String(p_prefix) + String::from_int64(p_index);
}

int count_subtree(const Node *p_node) {
	int n = 1;
	for (int i = 0; i < p_node->get_child_count(); i++) {
		n += count_subtree(p_node->get_child(i));
	}
	return n;
}

// A compiled script to attach, or null after a report.
Ref<ZVScript> script(const char *p_source, Outcome &r_out) {
	Ref<ZVScript> s;
	s.create_new();
	s->set_source_code(String(p_source));
	if (s->reload() != OK) {
		fail(r_out, std::string("a script did not compile: ") + p_source);
		return Ref<ZVScript>();
	}
	return s;
}

Ref<ImageTexture> solid_texture(int p_size) {
	Ref<Image> image;
	image.create_new();
	image->create(p_size, p_size, false, Image::FORMAT_RGBA8);
	image->fill(Color(0.8f, 0.4f, 0.2f, 1.0f));
	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(image);
	return texture;
}

// Counts the signals it is connected to.
class SignalCounter : public Object {
	ZARVO_CLASS(SignalCounter, Object);

public:
	int count = 0;
	void on_body(Node *) { count++; }
	void on_signal() { count++; }
	static void register_methods() {
		ClassDB::bind_method("on_body", &SignalCounter::on_body);
		ClassDB::bind_method("on_signal", &SignalCounter::on_signal);
	}
};

// One game: builds its scene, drives its frames from outside (input, the network's
// clients) and checks where it ended.
class Game {
public:
	virtual ~Game() {}
	virtual void build(SceneTree *p_tree, Node *p_main, Outcome &r_out) = 0;
	virtual void before_frame(int) {}
	// After the timed frames, before the frames that only wait.
	virtual void after_frames() {}
	// Frames run after the timed ones until the game has what it waits for (packets in
	// flight); none by default.
	virtual bool settled() const { return true; }
	virtual void check(Outcome &r_out) = 0;
	virtual void take_down() {}
};

// ---- 2D level ----

const char *const WALKER_SCRIPT = "extends KinematicBody2D\n"
								  "var velocity = Vector2()\n"
								  "var dir = 1.0\n"
								  "func _physics_process(delta):\n"
								  "\tvelocity.y += 980.0 * delta\n"
								  "\tvelocity.x = dir * 120.0\n"
								  "\tvelocity = move_and_slide(velocity, Vector2(0, -1))\n"
								  "\tif is_on_wall():\n"
								  "\t\tdir = -dir\n";

const char *const SPINNER_SCRIPT = "extends Sprite\n"
								   "var t = 0.0\n"
								   "func _process(delta):\n"
								   "\tt += delta\n"
								   "\trotation = t\n"
								   "\tscale = Vector2(1.0, 1.0) * (1.0 + 0.25 * sin(t))\n";

const char *const SCORE_SCRIPT = "extends Label\n"
								 "var frames = 0\n"
								 "func _process(delta):\n"
								 "\tframes += 1\n"
								 "\ttext = \"Score \" + str(frames)\n";

const char *const TORCH_SCRIPT = "extends Node2D\n"
								 "var t = 0.0\n"
								 "func _process(delta):\n"
								 "\tt += delta\n"
								 "\tmodulate = Color(1.0, 0.8 + 0.2 * sin(t * 7.0), 0.6, 1.0)\n";

class Level2D : public Game {
	static constexpr float TILE = 32.0f;
	static constexpr int COLUMNS = 64;
	static constexpr int FLOOR_ROW = 18;
	static constexpr int LEVEL_NODES = 2000;

	std::vector<RigidBody2D *> rigid;
	std::vector<KinematicBody2D *> walkers;
	std::vector<Label *> labels;
	std::vector<AnimationPlayer *> players;
	std::vector<Sprite *> animated;
	std::vector<Node2D *> torches;
	SignalCounter *entries = nullptr;
	Node2D *level = nullptr;

public:
	void build(SceneTree *, Node *p_main, Outcome &r_out) override {
		entries = new_object<SignalCounter>();
		entries->post_initialize();
		const Ref<ZVScript> walker = script(WALKER_SCRIPT, r_out);
		const Ref<ZVScript> spinner = script(SPINNER_SCRIPT, r_out);
		const Ref<ZVScript> score = script(SCORE_SCRIPT, r_out);
		const Ref<ZVScript> torch = script(TORCH_SCRIPT, r_out);
		if (walker.is_null() || spinner.is_null() || score.is_null() || torch.is_null()) {
			return;
		}
		const Ref<ImageTexture> texture = solid_texture(16);
		level = add<Node2D>(p_main, "Level");

		// The ground, two walls and eight platforms: one solid tile with a square shape.
		Ref<TileSet> tiles;
		tiles.create_new();
		tiles->create_tile(0);
		tiles->tile_set_texture(0, solid_texture(32));
		tiles->tile_set_region(0, Rect2(0, 0, TILE, TILE));
		Ref<RectangleShape2D> square;
		square.create_new();
		square->set_extents(Vector2(TILE / 2, TILE / 2));
		tiles->tile_add_shape(0, square, Transform2D(0, Vector2(TILE / 2, TILE / 2)));
		TileMap *map = add<TileMap>(level, "TileMap");
		map->set_cell_size(Vector2(TILE, TILE));
		map->set_tileset(tiles);
		// Layer 1 for the boxes, layer 3 for the walkers, which leave the boxes alone.
		map->set_collision_layer(1 | 4);
		for (int x = -1; x <= COLUMNS; x++) {
			map->set_cell(x, FLOOR_ROW, 0);
		}
		for (int y = 0; y < FLOOR_ROW; y++) {
			map->set_cell(-1, y, 0);
			map->set_cell(COLUMNS, y, 0);
		}
		for (int p = 0; p < 8; p++) {
			for (int x = 0; x < 3; x++) {
				map->set_cell(4 + p * 8 + x, 12 - (p % 3) * 2, 0);
			}
		}

		Node2D *bodies = add<Node2D>(level, "Bodies");
		Ref<RectangleShape2D> box;
		box.create_new();
		box->set_extents(Vector2(10, 10));
		for (int i = 0; i < 200; i++) {
			RigidBody2D *body = add<RigidBody2D>(bodies, numbered("Box", i));
			body->set_position(Vector2(60 + (i % 20) * 100 + (i / 20 % 2) * 15, 40 + (i / 20) * 30));
			CollisionShape2D *shape = add<CollisionShape2D>(body, "Shape");
			shape->set_shape(box);
			rigid.push_back(body);
		}

		Node2D *walking = add<Node2D>(level, "Walkers");
		Ref<RectangleShape2D> small;
		small.create_new();
		small->set_extents(Vector2(8, 12));
		for (int i = 0; i < 50; i++) {
			KinematicBody2D *body = add<KinematicBody2D>(walking, numbered("Walker", i), walker);
			body->set_position(Vector2(40 + i * 40, FLOOR_ROW * TILE - 14));
			body->set_collision_layer(2);
			body->set_collision_mask(4);
			CollisionShape2D *shape = add<CollisionShape2D>(body, "Shape");
			shape->set_shape(small);
			walkers.push_back(body);
		}

		Node2D *areas = add<Node2D>(level, "Areas");
		Ref<CircleShape2D> circle;
		circle.create_new();
		circle->set_radius(24);
		for (int i = 0; i < 100; i++) {
			Area2D *area = add<Area2D>(areas, numbered("Coin", i));
			area->set_position(Vector2(10 + i * 20, FLOOR_ROW * TILE - 24));
			area->set_collision_mask(1 | 2);
			CollisionShape2D *shape = add<CollisionShape2D>(area, "Shape");
			shape->set_shape(circle);
			area->connect("body_entered", entries, "on_body");
		}

		// 500 sprites: 150 turning by script, 20 moved by animation players, 330 props of
		// which 50 are torches flickering by script.
		Node2D *decor = add<Node2D>(level, "Decor");
		for (int i = 0; i < 150; i++) {
			Sprite *sprite = add<Sprite>(decor, numbered("Spinner", i), spinner);
			sprite->set_texture(texture);
			sprite->set_position(Vector2(13 * i % 2048, 100 + 3 * (i % 100)));
		}
		Ref<Animation> bob;
		bob.create_new();
		bob->set_length(1.5f);
		bob->set_loop(true);
		const int position_track = bob->add_track(Animation::TYPE_VALUE);
		bob->track_set_path(position_track, NodePath("Sprite:position"));
		bob->track_insert_key(position_track, 0.0f, Vector2(0, 0));
		bob->track_insert_key(position_track, 0.75f, Vector2(0, -32));
		bob->track_insert_key(position_track, 1.5f, Vector2(0, 0));
		const int modulate_track = bob->add_track(Animation::TYPE_VALUE);
		bob->track_set_path(modulate_track, NodePath("Sprite:modulate"));
		bob->track_insert_key(modulate_track, 0.0f, Color(1, 1, 1, 1));
		bob->track_insert_key(modulate_track, 1.5f, Color(1, 0.5f, 0.5f, 1));
		for (int i = 0; i < 20; i++) {
			Node2D *prop = add<Node2D>(decor, numbered("Platform", i));
			prop->set_position(Vector2(50 + i * 100, 200));
			Sprite *sprite = add<Sprite>(prop, "Sprite");
			sprite->set_texture(texture);
			AnimationPlayer *player = add<AnimationPlayer>(prop, "Player");
			player->add_animation("bob", bob);
			player->play("bob");
			players.push_back(player);
			animated.push_back(sprite);
		}
		for (int i = 0; i < 330; i++) {
			Node2D *prop = add<Node2D>(decor, numbered("Prop", i), i < 50 ? torch : Ref<ZVScript>());
			prop->set_position(Vector2(7 * i % 2048, 500 - (i % 7) * 40));
			add<Sprite>(prop, "Sprite")->set_texture(texture);
			if (i < 50) {
				torches.push_back(prop);
			}
		}

		Node2D *hud = add<Node2D>(level, "Hud");
		for (int i = 0; i < 100; i++) {
			Label *label = add<Label>(hud, numbered("Score", i), score);
			label->set_position(Vector2(20 * (i % 10), 20 * (i / 10)));
			labels.push_back(label);
		}

		// Spawn points, to the level's 2,000 nodes.
		Node2D *markers = add<Node2D>(level, "Markers");
		for (int i = 0, left = LEVEL_NODES - count_subtree(level); i < left; i++) {
			add<Node2D>(markers, numbered("Spawn", i))->set_position(Vector2(i % 64 * TILE, 64));
		}
		r_out.nodes = count_subtree(level);
	}

	void check(Outcome &r_out) override {
		const float floor_top = FLOOR_ROW * TILE;
		int resting = 0;
		for (RigidBody2D *body : rigid) {
			const Vector2 at = body->get_global_position();
			if (!std::isfinite(at.x) || !std::isfinite(at.y) || at.y > floor_top || at.x < 0 || at.x > COLUMNS * TILE) {
				fail(r_out, "a box left the level");
			}
			if (body->is_sleeping() || body->get_linear_velocity().length() < 5.0f) {
				resting++;
			}
		}
		int on_floor = 0;
		for (KinematicBody2D *body : walkers) {
			if (body->get_global_position().y > floor_top) {
				fail(r_out, "a walker fell through the floor");
			}
			on_floor += body->is_on_floor() ? 1 : 0;
		}
		for (Label *label : labels) {
			if (label->get_text() != "Score " + String::from_int64(FRAMES)) {
				fail(r_out, "a score label missed frames: " + std::string(label->get_text().utf8().get_data()));
			}
		}
		for (Node2D *torch : torches) {
			// 600 idle steps of a 60th of a second.
			if (std::fabs(double(torch->get("t")) - FRAMES / 60.0) > 1e-3) {
				fail(r_out, "a torch missed frames");
			}
		}
		for (size_t i = 0; i < players.size(); i++) {
			if (!players[i]->is_playing() || animated[i]->get_position().y > -1.0f) {
				fail(r_out, "a platform stopped moving");
			}
		}
		if (resting < int(rigid.size()) * 9 / 10) {
			fail(r_out, "the boxes did not come to rest: " + std::to_string(resting) + " of " + std::to_string(rigid.size()));
		}
		if (on_floor != int(walkers.size())) {
			fail(r_out, "walkers off the floor: " + std::to_string(walkers.size() - on_floor));
		}
		if (entries->count == 0) {
			fail(r_out, "no body entered an area");
		}
		if (r_out.nodes != LEVEL_NODES) {
			fail(r_out, "the level has " + std::to_string(r_out.nodes) + " nodes");
		}
		r_out.values[0] = resting;
		r_out.values[1] = entries->count;
	}

	void take_down() override {
		if (entries) {
			free_object(entries);
		}
	}
};

// ---- 3D level ----

const char *const TURNING_SCRIPT = "extends Spatial\n"
								   "func _process(delta):\n"
								   "\trotate_y(0.5 * delta)\n";

class Level3D : public Game {
	static constexpr int BONES = 16;

	// The server the project's setting should have picked.
	const char *server_class;

	std::vector<RigidBody *> rigid;
	std::vector<Spatial *> chain_roots;
	std::vector<Spatial *> chain_ends;
	std::vector<Skeleton *> skeletons;
	std::vector<Ref<AnimationNodeStateMachinePlayback>> playbacks;
	std::vector<AnimationTree *> trees;

	static Ref<Animation> bone_animation(float p_swing, float p_length) {
		Ref<Animation> a;
		a.create_new();
		a->set_length(p_length);
		a->set_loop(true);
		for (int b = 0; b < BONES; b++) {
			const int track = a->add_track(Animation::TYPE_TRANSFORM);
			a->track_set_path(track, NodePath("Skeleton:" + numbered("b", b)));
			for (int k = 0; k <= 4; k++) {
				const float angle = p_swing * std::sin(float(k) * 1.5708f + b * 0.3f);
				Quat turn;
				turn.set_axis_angle(Vector3(0, 0, 1), angle);
				a->transform_track_insert_key(track, p_length * float(k) / 4.0f, Vector3(0, 0, 0), turn, Vector3(1, 1, 1));
			}
		}
		return a;
	}

	static Ref<ArrayMesh> skinned_mesh() {
		// A column of rings around the bone chain, each ring weighted to the two bones
		// nearest its height.
		PoolVector3Array vertices, normals;
		PoolIntArray bones, indices;
		PoolRealArray weights;
		const int rings = BONES * 2, sides = 8;
		for (int r = 0; r < rings; r++) {
			const float y = float(r) * 0.5f;
			const int lower = r / 2, upper = lower + 1 < BONES ? lower + 1 : lower;
			const float blend = float(r % 2) * 0.5f;
			for (int s = 0; s < sides; s++) {
				const float a = float(s) * 6.2831853f / sides;
				vertices.push_back(Vector3(0.3f * std::cos(a), y, 0.3f * std::sin(a)));
				normals.push_back(Vector3(std::cos(a), 0, std::sin(a)));
				const int b[4] = { lower, upper, 0, 0 };
				const float w[4] = { 1.0f - blend, blend, 0, 0 };
				for (int k = 0; k < 4; k++) {
					bones.push_back(b[k]);
					weights.push_back(w[k]);
				}
			}
		}
		for (int r = 0; r + 1 < rings; r++) {
			for (int s = 0; s < sides; s++) {
				const int a = r * sides + s, b = r * sides + (s + 1) % sides;
				const int quad[6] = { a, b, a + sides, b, b + sides, a + sides };
				for (int q : quad) {
					indices.push_back(q);
				}
			}
		}
		Array arrays;
		arrays.resize(Mesh::ARRAY_MAX);
		arrays[Mesh::ARRAY_VERTEX] = vertices;
		arrays[Mesh::ARRAY_NORMAL] = normals;
		arrays[Mesh::ARRAY_BONES] = bones;
		arrays[Mesh::ARRAY_WEIGHTS] = weights;
		arrays[Mesh::ARRAY_INDEX] = indices;
		Ref<ArrayMesh> mesh;
		mesh.create_new();
		mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
		return mesh;
	}

public:
	explicit Level3D(const char *p_server_class) :
			server_class(p_server_class) {}

	void build(SceneTree *, Node *p_main, Outcome &r_out) override {
		if (!PhysicsServer::get_singleton() || !PhysicsServer::get_singleton()->is_class(server_class)) {
			fail(r_out, std::string("the 3D server is not ") + server_class);
			return;
		}
		const Ref<ZVScript> turning = script(TURNING_SCRIPT, r_out);
		if (turning.is_null()) {
			return;
		}
		Spatial *level = add<Spatial>(p_main, "Level");

		StaticBody *floor = add<StaticBody>(level, "Floor");
		floor->set_translation(Vector3(0, -1, 0));
		Ref<BoxShape> slab;
		slab.create_new();
		slab->set_extents(Vector3(60, 1, 60));
		add<CollisionShape>(floor, "Shape")->set_shape(slab);

		// 500 boxes in five layers of 10 by 10, two metres apart.
		Spatial *crates = add<Spatial>(level, "Crates");
		Ref<BoxShape> cube;
		cube.create_new();
		cube->set_extents(Vector3(0.5f, 0.5f, 0.5f));
		for (int i = 0; i < 500; i++) {
			RigidBody *body = add<RigidBody>(crates, numbered("Crate", i));
			body->set_translation(Vector3(float(i % 10) * 2.0f - 9.0f, 1.0f + float(i / 100) * 2.0f, float(i / 10 % 10) * 2.0f - 9.0f));
			add<CollisionShape>(body, "Shape")->set_shape(cube);
			rigid.push_back(body);
		}

		// 30 chains of ten, each link a Spatial holding a mesh; the roots turn.
		Ref<CubeMesh> mesh;
		mesh.create_new();
		mesh->set_size(Vector3(0.4f, 0.4f, 0.4f));
		Spatial *props = add<Spatial>(level, "Props");
		for (int c = 0; c < 30; c++) {
			Spatial *link = add<Spatial>(props, numbered("Chain", c), turning);
			link->set_translation(Vector3(float(c) * 3.0f - 45.0f, 0, 30));
			chain_roots.push_back(link);
			for (int k = 0; k < 10; k++) {
				add<MeshInstance>(link, "Mesh")->set_mesh(mesh);
				if (k + 1 < 10) {
					link = add<Spatial>(link, numbered("Link", k));
					link->set_translation(Vector3(0.5f, 0.5f, 0));
					link->set_rotation(Vector3(0, 0.3f, 0));
				}
			}
			chain_ends.push_back(link);
		}

		// 20 characters: a skeleton of 16 bones, its skinned body, an animation player
		// with two clips and a tree whose state machine moves between them.
		const Ref<ArrayMesh> body_mesh = skinned_mesh();
		const Ref<Animation> idle = bone_animation(0.1f, 2.0f);
		const Ref<Animation> walk = bone_animation(0.5f, 1.0f);
		Spatial *cast = add<Spatial>(level, "Characters");
		for (int i = 0; i < 20; i++) {
			Spatial *character = add<Spatial>(cast, numbered("Character", i));
			character->set_translation(Vector3(float(i) * 4.0f - 40.0f, 0, -30));
			Skeleton *skeleton = add<Skeleton>(character, "Skeleton");
			for (int b = 0; b < BONES; b++) {
				skeleton->add_bone(numbered("b", b));
				skeleton->set_bone_parent(b, b - 1);
				skeleton->set_bone_rest(b, Transform(Basis(), Vector3(0, b == 0 ? 0.0f : 1.0f, 0)));
			}
			MeshInstance *body = add<MeshInstance>(skeleton, "Body");
			body->set_mesh(body_mesh);
			body->set_skeleton_path(NodePath(".."));
			AnimationPlayer *player = add<AnimationPlayer>(character, "Player");
			player->add_animation("idle", idle);
			player->add_animation("walk", walk);

			Ref<AnimationNodeStateMachine> machine;
			machine.create_new();
			const char *states[2] = { "idle", "walk" };
			for (int s = 0; s < 2; s++) {
				Ref<AnimationNodeAnimation> clip;
				clip.create_new();
				clip->set_animation(states[s]);
				machine->add_node(states[s], clip, Vector2(float(s) * 200.0f, 0));
			}
			for (int s = 0; s < 2; s++) {
				Ref<AnimationNodeStateMachineTransition> t;
				t.create_new();
				t->set_xfade_time(0.2f);
				machine->add_transition(states[s], states[1 - s], t);
			}
			machine->set_start_node("idle");
			AnimationTree *tree = add<AnimationTree>(character, "Tree");
			tree->set_animation_player(NodePath("../Player"));
			tree->set_tree_root(machine);
			tree->set_active(true);
			trees.push_back(tree);
			skeletons.push_back(skeleton);
		}
		r_out.nodes = count_subtree(level);
	}

	void before_frame(int p_frame) override {
		// Each character changes its gait every two seconds, the twenty out of step.
		for (size_t i = 0; i < trees.size(); i++) {
			if (playbacks.size() < trees.size()) {
				playbacks.push_back(Ref<AnimationNodeStateMachinePlayback>::from_variant(trees[i]->get("parameters/playback")));
			}
			if ((p_frame + int(i) * 6) % 120 == 60 && playbacks[i].is_valid()) {
				playbacks[i]->travel((p_frame + int(i) * 6) / 120 % 2 ? "idle" : "walk");
			}
		}
	}

	void check(Outcome &r_out) override {
		int resting = 0;
		for (RigidBody *body : rigid) {
			const Vector3 at = body->get_global_transform().origin;
			if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z) || at.y < 0.0f || at.y > 12.0f) {
				fail(r_out, "a crate left the floor");
			}
			if (body->is_sleeping() || body->get_linear_velocity().length() < 0.1f) {
				resting++;
			}
		}
		if (resting < int(rigid.size()) * 9 / 10) {
			fail(r_out, "the crates did not come to rest: " + std::to_string(resting) + " of " + std::to_string(rigid.size()));
		}
		// 600 frames at half a radian a second turn each root five radians, and the mesh at
		// the end of each chain stands where the chain's own transforms put it.
		const Vector3 turned_x(std::cos(5.0f), 0.0f, -std::sin(5.0f));
		for (size_t c = 0; c < chain_roots.size(); c++) {
			if ((chain_roots[c]->get_transform().basis.xform(Vector3(1, 0, 0)) - turned_x).length() > 1e-3f) {
				fail(r_out, "a chain did not turn");
			}
			const Spatial *mesh = Object::cast_to<Spatial>(chain_ends[c]->get_node(NodePath("Mesh")));
			Transform expected;
			for (const Node *n = mesh; n; n = n->get_parent()) {
				if (const Spatial *s = Object::cast_to<Spatial>(n)) {
					expected = s->get_transform() * expected;
				}
			}
			const Transform global = mesh->get_global_transform();
			if ((global.origin - expected.origin).length() > 1e-3f || (global.basis.xform(Vector3(1, 2, 3)) - expected.basis.xform(Vector3(1, 2, 3))).length() > 1e-3f) {
				fail(r_out, "a chain's end is not where its transforms put it");
			}
		}
		int walking = 0;
		for (size_t i = 0; i < playbacks.size(); i++) {
			if (playbacks[i].is_null() || !playbacks[i]->is_playing()) {
				fail(r_out, "a state machine stopped");
				continue;
			}
			walking += playbacks[i]->get_current_node() == StringName("walk") ? 1 : 0;
		}
		for (Skeleton *skeleton : skeletons) {
			if (skeleton->get_bone_pose(BONES - 1).basis.is_equal_approx(Basis())) {
				fail(r_out, "a skeleton stood still");
			}
		}
		r_out.values[0] = resting;
		r_out.values[1] = walking;
	}

	// The playbacks belong to the trees; let go of them before the engine goes down.
	void take_down() override { playbacks.clear(); }
};

// ---- Menu screen ----

class Menu : public Game {
	static constexpr int CONTROLS = 300;

	int made = 0;
	Control *screen = nullptr;
	Button *play = nullptr;
	Label *clock = nullptr;
	TextEdit *editor = nullptr;
	Tree *list = nullptr;
	RichTextLabel *page = nullptr;
	SignalCounter *presses = nullptr;
	SignalCounter *draws = nullptr;
	int clicks = 0;
	int draws_before = 0;
	int enters = 0;
	Size2 last_size;

	// Every control takes the width its container gives it, as in a screen that scales
	// with its window; each redraw is counted.
	template <class T>
	T *control(Node *p_parent, const String &p_name) {
		made++;
		T *made_control = add<T>(p_parent, p_name);
		made_control->set_h_size_flags(Control::SIZE_EXPAND_FILL);
		made_control->connect("draw", draws, "on_signal");
		return made_control;
	}

	static void send(const Ref<InputEvent> &p_event) {
		Input::get_singleton()->parse_input_event(p_event);
	}

	static void mouse_button(const Vector2 &p_at, int p_button, bool p_pressed) {
		Ref<InputEventMouseButton> e;
		e.create_new();
		e->set_position(p_at);
		e->set_global_position(p_at);
		e->set_button_index(p_button);
		e->set_pressed(p_pressed);
		e->set_button_mask(p_pressed && p_button == BUTTON_LEFT ? BUTTON_MASK_LEFT : 0);
		send(e);
	}

public:
	void build(SceneTree *, Node *p_main, Outcome &) override {
		presses = new_object<SignalCounter>();
		presses->post_initialize();
		draws = new_object<SignalCounter>();
		draws->post_initialize();
		screen = control<Control>(p_main, "Menu");
		screen->set_anchors_and_margins_preset(Control::PRESET_WIDE);
		MarginContainer *margins = control<MarginContainer>(screen, "Margins");
		margins->set_anchors_and_margins_preset(Control::PRESET_WIDE);
		VBoxContainer *column = control<VBoxContainer>(margins, "Column");

		HBoxContainer *header = control<HBoxContainer>(column, "Header");
		control<Label>(header, "Title")->set_text("Zarvo: the menu");
		clock = control<Label>(header, "Clock");
		for (int i = 0; i < 8; i++) {
			Button *tab = control<Button>(header, numbered("Tab", i));
			tab->set_text(numbered("Section ", i));
			tab->set_focus_mode(Control::FOCUS_NONE);
			if (i == 0) {
				play = tab;
				tab->connect("pressed", presses, "on_signal");
			}
		}

		HSplitContainer *body = control<HSplitContainer>(column, "Body");
		body->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		ScrollContainer *scroll = control<ScrollContainer>(body, "Side");
		VBoxContainer *rows = control<VBoxContainer>(scroll, "Rows");
		for (int i = 0; i < 50; i++) {
			HBoxContainer *row = control<HBoxContainer>(rows, numbered("Row", i));
			control<Label>(row, "Name")->set_text(numbered("Save slot ", i));
			control<Button>(row, "Load")->set_text("Load");
		}
		VBoxContainer *center = control<VBoxContainer>(body, "Center");
		list = control<Tree>(center, "Levels");
		list->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		TreeItem *top = list->create_item();
		top->set_text(0, "Levels");
		TreeItem *world = nullptr;
		for (int i = 0; i < 499; i++) {
			if (i % 25 == 0) {
				world = list->create_item(top);
				world->set_text(0, numbered("World ", i / 25));
				continue;
			}
			list->create_item(world)->set_text(0, numbered("Level ", i));
		}
		editor = control<TextEdit>(center, "Notes");
		editor->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		String text;
		for (int i = 0; i < 2000; i++) {
			text += "line " + String::from_int64(i) + ": the quick brown fox jumps over the lazy dog\n";
		}
		editor->set_text(text.substr(0, text.length() - 1));
		page = control<RichTextLabel>(center, "Help");
		page->set_v_size_flags(Control::SIZE_EXPAND_FILL);
		page->set_use_bbcode(true);
		String bbcode;
		for (int i = 0; i < 40; i++) {
			bbcode += "[b]Chapter " + String::from_int64(i) + "[/b] [i]in which[/i] the hero walks [color=#ff8000]east[/color], " +
					"finds a [u]door[/u] and opens it.\n";
		}
		page->set_bbcode(bbcode);

		PanelContainer *panel = control<PanelContainer>(column, "Options");
		GridContainer *grid = control<GridContainer>(panel, "Grid");
		grid->set_columns(6);
		for (int i = 0; made < CONTROLS - 10; i++) {
			if (i % 2) {
				control<Button>(grid, numbered("Option", i))->set_text(numbered("Option ", i));
			} else {
				control<Label>(grid, numbered("Caption", i))->set_text(numbered("Caption ", i));
			}
		}
		HBoxContainer *footer = control<HBoxContainer>(column, "Footer");
		while (made < CONTROLS) {
			control<Button>(footer, numbered("Footer", made))->set_text("Back");
		}
	}

	void before_frame(int p_frame) override {
		if (p_frame == 0) {
			draws_before = draws->count;
			editor->grab_focus();
			editor->cursor_set_line(0);
		}
		// A window being resized: everything is laid out and drawn again.
		last_size = p_frame % 2 ? Size2(1000.0f, 580.0f) : Size2(1024.0f, 600.0f);
		screen->set_size(last_size);
		clock->set_text("Frame " + String::from_int64(p_frame));

		// The mouse sweeps the screen.
		Ref<InputEventMouseMotion> motion;
		motion.create_new();
		const Vector2 at(float(p_frame * 17 % 1000), float(p_frame * 7 % 600));
		motion->set_position(at);
		motion->set_global_position(at);
		motion->set_relative(Vector2(17, 7));
		send(motion);

		if (p_frame % 30 == 15) {
			const Vector2 on = play->get_global_rect().position + play->get_size() * 0.5f;
			mouse_button(on, BUTTON_LEFT, true);
			mouse_button(on, BUTTON_LEFT, false);
			clicks++;
		}
		if (p_frame % 10 == 5) {
			const Vector2 on = list->get_global_rect().position + list->get_size() * 0.5f;
			mouse_button(on, BUTTON_WHEEL_DOWN, true);
			mouse_button(on, BUTTON_WHEEL_DOWN, false);
		}

		// A key typed into the notes each frame; every fortieth is Enter.
		Ref<InputEventKey> key;
		key.create_new();
		key->set_pressed(true);
		if (p_frame % 40 == 39) {
			key->set_scancode(KEY_ENTER);
			enters++;
		} else {
			key->set_scancode(uint32_t('A' + p_frame % 26));
			key->set_unicode(uint32_t('a' + p_frame % 26));
		}
		send(key);
		Ref<InputEventKey> release;
		release.create_new();
		release->set_scancode(key->get_scancode());
		send(release);
	}

	void check(Outcome &r_out) override {
		if (made != CONTROLS) {
			fail(r_out, "the menu has " + std::to_string(made) + " controls");
		}
		if (presses->count != clicks) {
			fail(r_out, "clicks lost: " + std::to_string(presses->count) + " of " + std::to_string(clicks));
		}
		if (editor->get_line_count() != 2000 + enters) {
			fail(r_out, "the notes have " + std::to_string(editor->get_line_count()) + " lines");
		}
		if (screen->get_size() != last_size) {
			fail(r_out, "the screen was not laid out to its size");
		}
		// The column fills the screen; the body takes what the header, the options and
		// the footer leave.
		const Control *column = Object::cast_to<Control>(screen->get_node(NodePath("Margins/Column")));
		if (!column || column->get_size() != last_size) {
			fail(r_out, "the column does not fill the screen");
		}
		if (draws->count - draws_before < CONTROLS * FRAMES) {
			fail(r_out, "the screen was not redrawn every frame");
		}
		if (page->get_content_height() <= 0 || list->get_size().y <= 0) {
			fail(r_out, "the help page or the list has no height");
		}
		r_out.nodes = made;
		r_out.values[2] = double(draws->count - draws_before) / FRAMES;
		r_out.values[0] = presses->count;
		r_out.values[1] = editor->get_line_count();
	}

	void take_down() override {
		if (presses) {
			free_object(presses);
			free_object(draws);
		}
	}
};

// ---- Server ----

const char *const GAME_SCRIPT = "extends Node\n"
								"var calls = 0\n"
								"var last = {}\n"
								"remote func ping(frame):\n"
								"\tcalls += 1\n"
								"\tlast[get_tree().get_rpc_sender_id()] = frame\n";

// The clients' side, in the same process: each client's MultiplayerAPI polled and one
// RPC sent to the server each frame, the time it takes counted apart.
class ClientDriver : public Node {
	ZARVO_CLASS(ClientDriver, Node);

public:
	std::vector<Ref<MultiplayerAPI>> apis;
	std::vector<Ref<NetworkedMultiplayerENet>> peers;
	std::vector<Node *> senders;
	bool sending = false;
	int sent = 0;
	double seconds = 0.0;

	bool connected() const {
		for (const Ref<NetworkedMultiplayerENet> &peer : peers) {
			if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
				return false;
			}
		}
		return true;
	}

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		const double begin = thread_cpu_seconds();
		const Variant frame = sent;
		const Variant *args[1] = { &frame };
		for (size_t i = 0; i < apis.size(); i++) {
			apis[i]->poll();
			if (sending) {
				senders[i]->rpcp(1, false, "ping", args, 1);
			}
		}
		if (sending) {
			sent++;
		}
		seconds += thread_cpu_seconds() - begin;
	}
};

class Server : public Game {
	static constexpr int CLIENTS = 32;

	Ref<NetworkedMultiplayerENet> host;
	Node *game = nullptr;
	ClientDriver *clients = nullptr;
	SceneTree *tree = nullptr;
	double clients_seconds = 0.0;

public:
	void build(SceneTree *p_tree, Node *p_main, Outcome &r_out) override {
		tree = p_tree;
		const Ref<ZVScript> game_script = script(GAME_SCRIPT, r_out);
		if (game_script.is_null()) {
			return;
		}
		int port = 0;
		host.create_new();
		for (int attempt = 0; attempt < 50 && !port; attempt++) {
			const int candidate = 20000 + int((getpid() * 7 + attempt * 131) % 30000);
			if (host->create_server(candidate, CLIENTS) == OK) {
				port = candidate;
			}
		}
		if (!port) {
			fail(r_out, "no free port on the loopback");
			return;
		}
		p_tree->set_network_peer(host);
		// The server's node is /root/Game; each client's is Game under its own root.
		game = add<Node>(p_tree->get_root(), "Game", game_script);

		clients = add<ClientDriver>(p_main, "Clients");
		clients->set_process(true);
		for (int i = 0; i < CLIENTS; i++) {
			Node *root = add<Node>(clients, numbered("Client", i));
			Node *sender = add<Node>(root, "Game", game_script);
			Ref<NetworkedMultiplayerENet> peer;
			peer.create_new();
			if (peer->create_client("127.0.0.1", port) != OK) {
				fail(r_out, "a client could not start");
				return;
			}
			Ref<MultiplayerAPI> api;
			api.create_new();
			api->set_root_node(root);
			api->set_network_peer(peer);
			sender->set_custom_multiplayer(api);
			clients->apis.push_back(api);
			clients->peers.push_back(peer);
			clients->senders.push_back(sender);
		}
		r_out.nodes = count_subtree(p_main) + 1;
		// Connecting is not part of the frames: loopback handshakes, bounded.
		for (int i = 0; i < 5000 && !(clients->connected() && int(p_tree->get_network_connected_peers().size()) == CLIENTS); i++) {
			Main::iteration();
			usleep(1000);
		}
		if (!clients->connected()) {
			fail(r_out, "the clients did not connect");
			return;
		}
		clients->sending = true;
		clients->seconds = 0.0;
	}

	int calls() const { return game ? int(game->get("calls")) : 0; }

	bool settled() const override { return calls() >= CLIENTS * clients->sent; }

	// The frames after the timed ones only deliver what is in flight.
	void after_frames() override {
		clients->sending = false;
		clients_seconds = clients->seconds;
	}

	void check(Outcome &r_out) override {
		const int expected = CLIENTS * FRAMES;
		if (clients->sent != FRAMES || calls() != expected) {
			fail(r_out, "RPCs: " + std::to_string(calls()) + " of " + std::to_string(expected));
		}
		const Dictionary last = game->get("last");
		if (last.size() != CLIENTS) {
			fail(r_out, "RPCs came from " + std::to_string(last.size()) + " clients");
		}
		r_out.values[0] = calls();
		r_out.extra_seconds = clients_seconds;
	}

	void take_down() override {
		if (clients) {
			for (Ref<NetworkedMultiplayerENet> &peer : clients->peers) {
				peer->close_connection();
			}
		}
		if (tree) {
			tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
		}
		if (host.is_valid()) {
			host->close_connection();
			host.unref();
		}
	}
};

// ---- Running one game in a process of its own ----

std::string make_project(const std::string &p_settings) {
	char dir[] = "/tmp/zarvo_bench_game_XXXXXX";
	if (!mkdtemp(dir)) {
		return std::string();
	}
	std::ofstream(std::string(dir) + "/project.zarvo")
			<< "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n"
			<< p_settings;
	std::ofstream(std::string(dir) + "/main.tscn") << "[zv_scene format=2]\n\n[node name=\"Main\" type=\"Node\"]\n";
	return dir;
}

void register_bench_classes() {
	ClassDB::register_class<SignalCounter>();
	ClassDB::register_class<ClientDriver>();
}

// The child's whole life: the engine up as the runtime brings it up, the game built,
// 600 frames, the check, the engine down.
void run_game(Game *p_game, const std::string &p_project, Outcome &r_out) {
	std::vector<std::string> options = { "--path", p_project, "--fixed-fps", "60", "--quiet" };
	std::vector<char *> argv;
	for (std::string &option : options) {
		argv.push_back(&option[0]);
	}
	argv.push_back(nullptr);
	if (Main::setup("zarvo", int(options.size()), argv.data()) != OK) {
		fail(r_out, "the engine did not start");
		return;
	}
	if (!Main::start()) {
		fail(r_out, "the main loop did not start");
		return;
	}
	register_bench_classes();
	MainLoop *loop = OS::get_singleton()->get_main_loop();
	SceneTree *tree = Object::cast_to<SceneTree>(loop);
	loop->init();
	Node *main = tree ? tree->get_root()->get_node_or_null(NodePath("Main")) : nullptr;
	if (!main) {
		fail(r_out, "the main scene is missing");
	} else {
		const double build_begin = process_cpu_seconds();
		p_game->build(tree, main, r_out);
		r_out.build_seconds = process_cpu_seconds() - build_begin;
	}
	if (!r_out.why[0]) {
		const double begin = process_cpu_seconds();
		for (int frame = 0; frame < FRAMES; frame++) {
			p_game->before_frame(frame);
			Main::iteration();
		}
		r_out.frame_seconds = process_cpu_seconds() - begin;
		p_game->after_frames();
		for (int extra = 0; extra < 5000 && !p_game->settled(); extra++) {
			Main::iteration();
			usleep(1000);
		}
		p_game->check(r_out);
	}
	p_game->take_down();
	loop->finish();
	Main::cleanup();
	r_out.ok = !r_out.why[0];
}

enum GameKind {
	LEVEL_2D,
	LEVEL_3D,
	LEVEL_3D_BUILT_IN,
	MENU,
	SERVER,
};

Outcome run_in_child(GameKind p_kind) {
	Outcome out;
	int fds[2];
	if (pipe(fds) != 0) {
		fail(out, "no pipe");
		return out;
	}
	const pid_t child = fork();
	if (child == 0) {
		close(fds[0]);
		Outcome mine;
		const std::string project = make_project(p_kind == LEVEL_3D_BUILT_IN ? "\n[physics]\n\n3d/physics_engine=\"ZarvoPhysics\"\n" : "");
		Game *game = nullptr;
		switch (p_kind) {
			case LEVEL_2D:
				game = new Level2D;
				break;
			case LEVEL_3D:
				game = new Level3D("BulletPhysicsServer");
				break;
			case LEVEL_3D_BUILT_IN:
				game = new Level3D("PhysicsServerSW");
				break;
			case MENU:
				game = new Menu;
				break;
			case SERVER:
				game = new Server;
				break;
		}
		if (project.empty()) {
			fail(mine, "no temporary project");
		} else {
			run_game(game, project, mine);
			// The runtime writes its logs into the project.
			std::error_code ignored;
			std::filesystem::remove_all(project, ignored);
		}
		delete game;
		ssize_t written = write(fds[1], &mine, sizeof(mine));
		(void)written;
		close(fds[1]);
		_exit(0);
	}
	close(fds[1]);
	Outcome got;
	const ssize_t n = child > 0 ? read(fds[0], &got, sizeof(got)) : -1;
	close(fds[0]);
	int status = 0;
	if (child > 0) {
		waitpid(child, &status, 0);
	}
	if (n != ssize_t(sizeof(got))) {
		fail(out, "the run ended before reporting (status " + std::to_string(status) + ")");
		return out;
	}
	return got;
}

const char *const JUDGE_NAMES[] = { "BM_Level2D", "BM_Level3DDefaultServer", "BM_Level3DBuiltInServer", "BM_MenuScreen",
	"BM_Server32Clients" };

// Another build of this benchmark (the tree before a change, say), named by
// ZARVO_BENCH_GAME_OTHER, runs the same game once beside each run of this one, the two in
// turns, so that both builds are measured in one set on a machine whose load drifts. It
// reports its run through the pipe named by ZARVO_BENCH_GAME_REPORT_FD.
bool run_other(const char *p_other, GameKind p_kind, double &r_seconds, std::string &r_why) {
	int fds[2];
	if (pipe(fds) != 0) {
		r_why = "no pipe";
		return false;
	}
	const pid_t child = fork();
	if (child == 0) {
		close(fds[0]);
		const int null_fd = open("/dev/null", O_WRONLY);
		// Its own table and its exit are not this run's; a failure comes back in the report.
		dup2(null_fd, 1);
		dup2(null_fd, 2);
		unsetenv("ZARVO_BENCH_GAME_OTHER");
		setenv("ZARVO_BENCH_GAME_RUNS", "1", 1);
		setenv("ZARVO_BENCH_GAME_REPORT_FD", std::to_string(fds[1]).c_str(), 1);
		const std::string filter = std::string("--benchmark_filter=^") + JUDGE_NAMES[p_kind] + "/";
		execl(p_other, p_other, filter.c_str(), (char *)nullptr);
		_exit(127);
	}
	close(fds[1]);
	std::string report;
	char buf[512];
	ssize_t n;
	while (child > 0 && (n = read(fds[0], buf, sizeof(buf))) > 0) {
		report.append(buf, size_t(n));
	}
	close(fds[0]);
	int status = 0;
	if (child > 0) {
		waitpid(child, &status, 0);
	}
	if (sscanf(report.c_str(), "ok %lf", &r_seconds) == 1) {
		return true;
	}
	r_why = "the other build: " + (report.empty() ? "no report (status " + std::to_string(status) + ")" : report);
	return false;
}

void run_judge(benchmark::State &p_state, GameKind p_kind) {
	const char *other = getenv("ZARVO_BENCH_GAME_OTHER");
	const char *report_fd = getenv("ZARVO_BENCH_GAME_REPORT_FD");
	static int turns[5] = {};
	for (auto _ : p_state) {
		double other_seconds = 0.0;
		std::string other_why;
		const bool other_first = other && *other && turns[p_kind]++ % 2;
		if (other_first && !run_other(other, p_kind, other_seconds, other_why)) {
			p_state.SkipWithError(other_why.c_str());
			return;
		}
		const Outcome out = run_in_child(p_kind);
		if (report_fd) {
			const std::string line = out.ok ? "ok " + std::to_string(out.frame_seconds) + "\n" : std::string(out.why) + "\n";
			ssize_t written = write(atoi(report_fd), line.data(), line.size());
			(void)written;
		}
		if (!out.ok) {
			p_state.SkipWithError(out.why);
			return;
		}
		if (other && *other && !other_first && !run_other(other, p_kind, other_seconds, other_why)) {
			p_state.SkipWithError(other_why.c_str());
			return;
		}
		if (other && *other) {
			p_state.counters["other_ms"] = other_seconds * 1000.0;
			p_state.counters["ratio_to_other"] = out.frame_seconds / other_seconds;
		}
		p_state.SetIterationTime(out.frame_seconds);
		p_state.counters["build_ms"] = out.build_seconds * 1000.0;
		p_state.counters["nodes"] = out.nodes;
		switch (p_kind) {
			case LEVEL_2D:
				p_state.counters["boxes_resting"] = out.values[0];
				p_state.counters["area_entries"] = out.values[1];
				break;
			case LEVEL_3D:
			case LEVEL_3D_BUILT_IN:
				p_state.counters["crates_resting"] = out.values[0];
				p_state.counters["walking"] = out.values[1];
				break;
			case MENU:
				p_state.counters["clicks"] = out.values[0];
				p_state.counters["lines"] = out.values[1];
				p_state.counters["draws_per_frame"] = out.values[2];
				break;
			case SERVER:
				p_state.counters["rpcs"] = out.values[0];
				// The clients' share of the frames, on the main thread: polls and sends.
				p_state.counters["clients_ms"] = out.extra_seconds * 1000.0;
				break;
		}
	}
}

void BM_Level2D(benchmark::State &p_state) {
	run_judge(p_state, LEVEL_2D);
}
void BM_Level3DDefaultServer(benchmark::State &p_state) {
	run_judge(p_state, LEVEL_3D);
}
void BM_Level3DBuiltInServer(benchmark::State &p_state) {
	run_judge(p_state, LEVEL_3D_BUILT_IN);
}
void BM_MenuScreen(benchmark::State &p_state) {
	run_judge(p_state, MENU);
}
void BM_Server32Clients(benchmark::State &p_state) {
	run_judge(p_state, SERVER);
}

} // namespace

BENCHMARK(BM_Level2D)->Iterations(1)->Repetitions(runs())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level3DDefaultServer)->Iterations(1)->Repetitions(runs())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level3DBuiltInServer)->Iterations(1)->Repetitions(runs())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuScreen)->Iterations(1)->Repetitions(runs())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Server32Clients)->Iterations(1)->Repetitions(runs())->UseManualTime()->Unit(benchmark::kMillisecond);
