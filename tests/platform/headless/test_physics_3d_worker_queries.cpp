// A small 3D game through the real executable on each 3D server, with two workers beside
// its frames. One casts rays and a shape query through the world's query state, down
// through the boxes the main thread adds and frees each frame while it steps the space.
// The other applies an impulse to a body while that body's force integration reads and
// writes its direct state: the callback runs without the servers' lock, and lets the
// worker in.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/headless/zarvo_process.h"

namespace {

// Both workers are paced by semaphores. A frame posts cast_go before it changes the boxes, so a
// caster round can overlap the frees and the step; 70 posts serve 50 rounds, so wait_to_finish in
// the last frame never lacks one. The pushed body posts go and then blocks on done inside the
// physics step, so the pusher's impulse has to get through meanwhile: a server that held its lock
// across the callback would stop both for good. After 50 calls the callback returns early, because
// no pusher round is left to post done.
const char *const GAME_SCRIPT = R"(extends SceneTree

const FRAMES = 70
# Each worker's rounds, fewer than the frames: the pushed body's first callback may come a
# frame or two late, and every round must still have its frame.
const ROUNDS = 50
const RAYS_PER_ROUND = 4

# Its force integration lets the pusher go, reads and writes its state while the worker's
# impulse reaches the same body, and waits for the worker before it returns.
class Pushed extends RigidBody:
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
			state.linear_velocity = state.linear_velocity * 0.5 + Vector3(0, 0, 0.01)
			state.angular_velocity = Vector3()
		done.wait()

class Game extends Spatial:
	var frames = 0
	var added = 0
	var freed = 0
	var boxes = []
	var floor_body
	var pushed
	# The query names its shape by handle alone: the shape is kept here.
	var probe
	var cast_go = Semaphore.new()
	var caster = Thread.new()
	var pusher = Thread.new()

	func box(extents):
		var s = BoxShape.new()
		s.extents = extents
		var c = CollisionShape.new()
		c.shape = s
		return c

	func add_box(at):
		var b = RigidBody.new()
		b.translation = at
		b.add_child(box(Vector3(0.5, 0.5, 0.5)))
		add_child(b)
		boxes.append(b)
		added += 1

	# On the caster, each round once a frame lets it go: rays down through the line the
	# boxes fall on (a box or the floor below them stops each), rays beside it over bare
	# floor, and a slab sunk into the floor under the boxes.
	func cast(args):
		var space = args[0]
		var floor_rid = args[1]
		var go = args[2]
		var query = args[3]
		var rays = 0
		var ray_hits = 0
		var floor_hits = 0
		var shape_hits = 0
		for r in range(ROUNDS):
			go.wait()
			for i in range(RAYS_PER_ROUND):
				var x = -9.0 + 6 * i
				rays += 1
				if not space.intersect_ray(Vector3(x, 10, 0), Vector3(x, -10, 0)).empty():
					ray_hits += 1
				var hit = space.intersect_ray(Vector3(x, 10, 10), Vector3(x, -10, 10))
				if not hit.empty() and hit.rid == floor_rid:
					floor_hits += 1
			for found in space.intersect_shape(query, 32):
				if found.rid == floor_rid:
					shape_hits += 1
					break
		return [ray_hits, floor_hits, rays, shape_hits]

	# On the pusher: one impulse each time the pushed body's callback lets it go.
	func push(args):
		var rid = args[0]
		var go = args[1]
		var done = args[2]
		for r in range(ROUNDS):
			go.wait()
			PhysicsServer.body_apply_central_impulse(rid, Vector3(0, 0, 0.1))
			done.post()

	func _ready():
		floor_body = StaticBody.new()
		floor_body.translation = Vector3(0, -1, 0)
		floor_body.add_child(box(Vector3(40, 1, 40)))
		add_child(floor_body)
		for i in range(3):
			add_box(Vector3(3 * i, 0.5, 0))

		pushed = Pushed.new()
		pushed.rounds = ROUNDS
		pushed.gravity_scale = 0
		pushed.can_sleep = false
		pushed.translation = Vector3(0, 5, 20)
		pushed.add_child(box(Vector3(0.5, 0.5, 0.5)))
		add_child(pushed)

		probe = BoxShape.new()
		probe.extents = Vector3(12, 0.5, 1)
		var query = PhysicsShapeQueryParameters.new()
		query.set_shape(probe)
		# Asked for on the main thread, used on the caster from then on.
		var space = get_world().direct_space_state
		caster.start(self, "cast", [space, floor_body.get_rid(), cast_go, query])
		pusher.start(self, "push", [pushed.get_rid(), pushed.go, pushed.done])

	func _physics_process(_delta):
		frames += 1
		# The queries go out before the boxes of this frame come and go and its step runs.
		cast_go.post()
		# A box added each frame and the oldest freed once there are more than six.
		add_box(Vector3((frames * 7) % 20 - 10, 4, 0))
		if boxes.size() > 6:
			boxes.pop_front().free()
			freed += 1
		if frames == FRAMES:
			var cast = caster.wait_to_finish()
			# A round no callback reached is let go here, so that the pusher ends.
			for i in range(ROUNDS - pushed.calls):
				pushed.go.post()
			pusher.wait_to_finish()
			print("rays through the boxes that hit: ", cast[0], " of ", cast[2])
			print("rays beside them on the floor: ", cast[1], " of ", cast[2])
			print("shape queries that found the floor: ", cast[3], " of ", ROUNDS)
			print("impulses inside the callback: ", pushed.calls, " of ", ROUNDS)
			print("boxes added ", added, ", freed ", freed)
			get_tree().quit()


func _init():
	print("server ", PhysicsServer.get_class())
	get_root().add_child(Game.new())
)";

// What must follow the server line, the same on both servers. Each of 50 rounds casts 4 rays of
// either kind, at x = -9, -3, 3 and 9, which makes 200. The slab spans y = -0.5 to 0.5 and the
// floor's top is at 0, so each round finds the floor. Three boxes from _ready and one for each of
// 70 frames make 73; the count first passes six in frame 4, so frames 4 to 70 free 67. A change to
// the script's constants has to be carried over here.
const char *const EXPECTED_GAME = "rays through the boxes that hit: 200 of 200\n"
								  "rays beside them on the floor: 200 of 200\n"
								  "shape queries that found the floor: 50 of 50\n"
								  "impulses inside the callback: 50 of 50\n"
								  "boxes added 73, freed 67\n";

} // namespace

// Plays the same game once on each server and compares all the output from the script's first line
// on, so one lost ray or one missed callback is enough to fail.
TEST(Physics3DWorkerQueries, RaysAndImpulsesFromWorkersWhileBodiesComeAndGo) {
	// The class name is checked along with the counts; otherwise a setting that fell back to the
	// default would test one server twice unnoticed.
	const struct {
		const char *engine; // The project's "3d/physics_engine".
		const char *server;
	} cases[] = {
		{ "ZarvoPhysics", "PhysicsServerSW" },
		{ "DEFAULT", "BulletPhysicsServer" },
	};
	for (const auto &c : cases) {
		// Both cases fail at the same assertions, so the trace tells which server was running.
		SCOPED_TRACE(std::string("3d/physics_engine=") + c.engine);
		ZarvoSandbox box;
		box.dir.write("project.zarvo", std::string("config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n"
												   "\n[physics]\n\n3d/physics_engine=\"") +
						c.engine + "\"\n");
		box.dir.write("game.zv", GAME_SCRIPT);
		// run_zarvo is called directly here because it takes the environment as an argument, which
		// carries the sandbox's sanitizer options into the process.
		const ZarvoRun run = run_zarvo({ "-s", "game.zv", "--fixed-fps", "60" }, box.dir.path(),
				box.env_with_sanitizer_options());
		EXPECT_EQ(run.code, 0) << run.err;
		// Whatever the executable prints before the script's first line is cut off. If the marker
		// is missing, the whole output is compared, so the failure shows what came instead.
		const size_t at = run.out.find("server ");
		EXPECT_EQ(at == std::string::npos ? run.out : run.out.substr(at),
				"server " + std::string(c.server) + "\n" + EXPECTED_GAME)
				<< run.err;
		// Even a single warning from a worker's call fails the case, though the counts may be
		// right.
		EXPECT_EQ(run.err, "");
	}
}
