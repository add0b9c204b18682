// A small 2D game through the real executable in each of the 2D server's thread models:
// rigid boxes on a floor, added and freed as it runs, an area they fall through, a
// kinematic body that slides down onto the floor, a RayCast2D, and rays cast each physics
// frame through the root viewport's World2D. With the server on a thread of its own, that
// thread runs the calls made for the new and freed boxes while the rays are cast. And a
// body whose force integration uses its state while a worker's impulse reaches it, in
// the two models that take calls from other threads.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/headless/zarvo_process.h"

namespace {

const char *const GAME_SCRIPT = R"(extends SceneTree

const FRAMES = 90
# Rays count from the frame after this one: the first sync of a server on a thread of
# its own does not wait for the calls made before it, so the floor may not be in the
# space yet in the first frame.
const SETTLED = 3
const RAYS_PER_FRAME = 4

class Game extends Node2D:
	var frames = 0
	var rays = 0
	var ray_hits = 0
	var cast_hits = 0
	var added = 0
	var freed = 0
	var entered = 0
	var boxes = []
	var floor_body
	var ray_cast
	var player

	func box(extents):
		var s = RectangleShape2D.new()
		s.extents = extents
		var c = CollisionShape2D.new()
		c.shape = s
		return c

	func add_box(at):
		var b = RigidBody2D.new()
		b.position = at
		b.add_child(box(Vector2(5, 5)))
		add_child(b)
		boxes.append(b)
		added += 1

	func _on_body_entered(_body):
		entered += 1

	func _ready():
		floor_body = StaticBody2D.new()
		floor_body.position = Vector2(0, 100)
		floor_body.add_child(box(Vector2(400, 10)))
		add_child(floor_body)
		for i in range(3):
			add_box(Vector2(40 * i, 84))

		var area = Area2D.new()
		area.position = Vector2(150, 40)
		area.add_child(box(Vector2(200, 40)))
		area.connect("body_entered", self, "_on_body_entered")
		add_child(area)

		ray_cast = RayCast2D.new()
		ray_cast.position = Vector2(-300, 0)
		ray_cast.cast_to = Vector2(0, 200)
		ray_cast.enabled = true
		add_child(ray_cast)

		player = KinematicBody2D.new()
		player.position = Vector2(-150, 0)
		player.add_child(box(Vector2(10, 10)))
		add_child(player)

	func _physics_process(_delta):
		frames += 1
		# A box added each frame and the oldest freed once there are more than six: the
		# calls for both reach the server while the rays below are cast.
		add_box(Vector2(20 + (frames * 37) % 260, 20))
		if boxes.size() > 6:
			boxes.pop_front().free()
			freed += 1
		player.move_and_slide(Vector2(0, 200), Vector2(0, -1))
		var space = get_world_2d().direct_space_state
		for i in range(RAYS_PER_FRAME):
			var x = -200 - 10 * i
			var hit = space.intersect_ray(Vector2(x, 0), Vector2(x, 200))
			if frames > SETTLED:
				rays += 1
				if not hit.empty() and hit.collider == floor_body:
					ray_hits += 1
		if frames > SETTLED and ray_cast.is_colliding() and ray_cast.get_collider() == floor_body:
			cast_hits += 1
		if frames == FRAMES:
			print("world rays on the floor: ", ray_hits, " of ", rays)
			print("ray cast on the floor: ", cast_hits, " of ", FRAMES - SETTLED)
			print("player on the floor: ", player.is_on_floor())
			print("area saw boxes: ", entered > 0)
			print("boxes added ", added, ", freed ", freed)
			get_tree().quit()


func _init():
	print("server ", Physics2DServer.get_class(), ", thread model ", ProjectSettings.get_setting("physics/2d/thread_model"))
	get_root().add_child(Game.new())
)";

const char *const EXPECTED_GAME = "world rays on the floor: 348 of 348\n"
								  "ray cast on the floor: 87 of 87\n"
								  "player on the floor: True\n"
								  "area saw boxes: True\n"
								  "boxes added 93, freed 87\n";

// A rigid body whose force integration lets a worker go, reads and writes its state while
// the worker's impulse for the same body reaches the server, and waits for the worker
// before it returns. The callback runs without the servers' lock; the impulse runs under
// it, on the server's own thread in thread model 2 and on the worker in model 1, where
// the worker's getter runs what it queued before.
const char *const PUSHED_SCRIPT = R"(extends SceneTree

const FRAMES = 60
# Fewer than the frames: the first callback may come a frame or two late, and every
# round must still have its callback.
const ROUNDS = 40

class Pushed extends RigidBody2D:
	var go = Semaphore.new()
	var done = Semaphore.new()
	var calls = 0
	var rounds = 0

	func _integrate_forces(state):
		if calls >= rounds:
			return
		calls += 1
		go.post()
		for i in range(8):
			state.linear_velocity = state.linear_velocity * 0.5 + Vector2(1, 0)
			state.angular_velocity = 0
		done.wait()

class Game extends Node2D:
	var frames = 0
	var pushed
	var pusher = Thread.new()

	# On the pusher: an impulse each time the callback lets it go, then a getter, which
	# returns once the server has run the impulse.
	func push(args):
		var rid = args[0]
		var go = args[1]
		var done = args[2]
		for r in range(ROUNDS):
			go.wait()
			Physics2DServer.body_apply_central_impulse(rid, Vector2(0, -1))
			Physics2DServer.body_get_state(rid, Physics2DServer.BODY_STATE_LINEAR_VELOCITY)
			done.post()

	func _ready():
		pushed = Pushed.new()
		pushed.rounds = ROUNDS
		pushed.gravity_scale = 0
		pushed.can_sleep = false
		var s = RectangleShape2D.new()
		s.extents = Vector2(5, 5)
		var c = CollisionShape2D.new()
		c.shape = s
		pushed.add_child(c)
		add_child(pushed)
		pusher.start(self, "push", [pushed.get_rid(), pushed.go, pushed.done])

	func _physics_process(_delta):
		frames += 1
		if frames == FRAMES:
			# A round no callback reached is let go here, so that the pusher ends.
			for i in range(ROUNDS - pushed.calls):
				pushed.go.post()
			pusher.wait_to_finish()
			print("impulses inside the callback: ", pushed.calls, " of ", ROUNDS)
			get_tree().quit()


func _init():
	print("server ", Physics2DServer.get_class(), ", thread model ", ProjectSettings.get_setting("physics/2d/thread_model"))
	get_root().add_child(Game.new())
)";

// Runs p_script as a project of its own in thread model p_model; what it printed, from
// its first line on (the banner before it is left out), or the run's errors.
void expect_game(int p_model, const char *p_script, const std::string &p_expected) {
	const std::string model = std::to_string(p_model);
	SCOPED_TRACE("physics/2d/thread_model=" + model);
	ZarvoSandbox box;
	const std::string project = "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n"
								"\n[physics]\n\n2d/thread_model=";
	box.dir.write("project.zarvo", project + model + "\n");
	box.dir.write("game.zv", p_script);
	const ZarvoRun run = run_zarvo({ "-s", "game.zv", "--fixed-fps", "60" }, box.dir.path(),
			box.env_with_sanitizer_options());
	EXPECT_EQ(run.code, 0) << run.err;
	const size_t at = run.out.find("server ");
	EXPECT_EQ(at == std::string::npos ? run.out : run.out.substr(at), p_expected) << run.err;
	EXPECT_EQ(run.err, "");
}

} // namespace

TEST(Physics2DThreadModelGames, RaysFindTheFloorWhileBodiesComeAndGo) {
	const struct {
		int model;
		const char *server; // The software server alone, or the thread-safe wrapper.
	} cases[] = {
		{ 0, "Physics2DServerSW" }, // "Single-Unsafe"
		{ 1, "Physics2DServer" }, // "Single-Safe"
		{ 2, "Physics2DServer" }, // "Multi-Threaded"
	};
	for (const auto &c : cases) {
		expect_game(c.model, GAME_SCRIPT,
				"server " + std::string(c.server) + ", thread model " + std::to_string(c.model) + "\n" + EXPECTED_GAME);
	}
}

// Without the thread-safe wrapper (model 0) no call may come from another thread at all.
TEST(Physics2DThreadModelGames, IntegrateForcesBesideAWorkersImpulses) {
	for (int model : { 1, 2 }) {
		expect_game(model, PUSHED_SCRIPT,
				"server Physics2DServer, thread model " + std::to_string(model) + "\nimpulses inside the callback: 40 of 40\n");
	}
}
