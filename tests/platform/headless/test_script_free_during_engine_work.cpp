/*
 * Runs a table of short scripts, each freeing an object at an awkward moment, and judges the
 * engine by its exit code, its output and its error text. A FreeCase supplies the part of the
 * script that differs; HEADER supplies the frame counter and the watch list that each of them
 * shares. The parameterized test joins the two, writes a project around them and starts the
 * executable, so a crash ends that child process and not the test program. Most of the table
 * expects the objects to be gone without an error; a few entries expect the free to be refused,
 * the object to survive and a given message to appear.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/headless/zarvo_process.h"

// A script that frees a node or an object with free() from inside the engine's own work on
// it (a notification, a virtual callback, a signal it emits, input delivered to it, a
// physics step, an animation, a walk over its children) must never leave the engine on
// freed memory. Each program runs through "zarvo -s" in a project of its own; after 30
// frames it prints which of the objects it watched are still valid, then "done". The
// shapes that ended well before the busy-object rule are cases of the same table.

namespace {

// The start of each program. A body follows directly after it, so it has to begin at the top level
// of the script, bring its own _init, and leave the names frames, watch and _idle alone. At a
// fixed 60 frames a second, 30 frames cover half a second, which is ample for the 0.05 s timers,
// tweens and animations of the table and for input or physics that acts some frames later. A body
// that needs longer would be judged too early. The report comes from a later frame than the free,
// so "done" also shows that the main loop kept running afterwards.
const char *const HEADER = R"zv(extends SceneTree
var frames = 0
var watch = []
func _idle(_d):
	frames += 1
	if frames == 30:
		var valid = []
		for w in watch:
			valid.append(is_instance_valid(w))
		print("valid ", valid)
		print("done")
		quit()
)zv";

// Run once on each 3D physics server.
const char *const AREA_3D_BODY = R"zv(func box(size):
	var c = CollisionShape.new()
	var s = BoxShape.new()
	s.extents = size
	c.shape = s
	return c
func _on_body_entered(body, area):
	area.free()
	body.free()
func _init():
	var area = Area.new()
	area.translation = Vector3(0, -1, 0)
	area.add_child(box(Vector3(5, 1, 5)))
	root.add_child(area)
	var b = RigidBody.new()
	b.add_child(box(Vector3(0.5, 0.5, 0.5)))
	area.connect("body_entered", self, "_on_body_entered", [area])
	root.add_child(b)
	watch.append(area)
	watch.append(b)
)zv";

// Run once on each 3D physics server.
const char *const INTEGRATE_3D_BODY = R"zv(class B extends RigidBody:
	func _integrate_forces(_s):
		free()
func _init():
	var b = B.new()
	var c = CollisionShape.new()
	c.shape = SphereShape.new()
	b.add_child(c)
	watch.append(b)
	root.add_child(b)
)zv";

// One program and what it has to leave behind. The strings are plain pointers to literals, so
// copies of a case can be passed around freely.
struct FreeCase {
	// Becomes part of the test's name, so it must be unique in the table and hold only letters,
	// digits and underscores, as GoogleTest requires.
	const char *name;
	// The 3D physics server of the project; null for the default.
	const char *physics;
	// Script text put after HEADER. It appends the objects of interest to watch; one that is not
	// appended is not checked.
	const char *body;
	// The printed array, one entry for each watched object in the order they were appended. With
	// parent and child watched, "[False, False]" says that freeing the parent took the child
	// along.
	const char *valid;
	// A line the error output must hold; null when it must hold no error at all.
	const char *error;
};

// Where an entry expects True, the free has to be refused. The two method track cases differ by
// their path: the player resolves it from its parent, so "." names the holder, which goes and
// takes the player with it, while ".." names the root viewport, which refuses and leaves both
// alive. In the case of the plain Reference, the object is appended after the failed call, so
// "[True]" also shows that the script carried on. The propagate and group case watches a parent,
// its child and three group members, hence five entries. The 3D bodies appear once for each
// server, because each runs its callbacks from its own step.
const FreeCase CASES[] = {
	{ "ReadyFreesItself", nullptr,
			R"zv(class N extends Node:
	func _ready():
		free()
func _init():
	watch.append(N.new())
	root.add_child(watch[0])
)zv",
			"[False]", nullptr },
	{ "ReadyNotificationFreesItself", nullptr,
			R"zv(class N extends Node:
	func _notification(what):
		if what == NOTIFICATION_READY:
			free()
func _init():
	watch.append(N.new())
	root.add_child(watch[0])
)zv",
			"[False]", nullptr },
	{ "EnterTreeFreesItself", nullptr,
			R"zv(class N extends Node:
	func _enter_tree():
		free()
func _init():
	watch.append(N.new())
	root.add_child(watch[0])
)zv",
			"[False]", nullptr },
	{ "ParentedFreesItself", nullptr,
			R"zv(class N extends Node:
	func _notification(what):
		if what == NOTIFICATION_PARENTED:
			free()
func _init():
	watch.append(N.new())
	root.add_child(watch[0])
)zv",
			"[False]", nullptr },
	{ "ExitTreeFreesItself", nullptr,
			R"zv(class N extends Node:
	func _exit_tree():
		free()
func _init():
	watch.append(N.new())
	root.add_child(watch[0])
	root.remove_child(watch[0])
)zv",
			"[False]", nullptr },
	{ "ChildReadyFreesItsParent", nullptr,
			R"zv(class C extends Node:
	func _ready():
		get_parent().free()
func _init():
	var p = Node.new()
	var c = C.new()
	watch.append(p)
	watch.append(c)
	p.add_child(c)
	root.add_child(p)
)zv",
			"[False, False]", nullptr },
	{ "TreeExitingOfAChildFreesItsParent", nullptr,
			R"zv(func _on_exiting(p):
	p.free()
func _init():
	var p = Node.new()
	var c = Node.new()
	watch.append(p)
	watch.append(c)
	p.add_child(c)
	root.add_child(p)
	c.connect("tree_exiting", self, "_on_exiting", [p])
	root.remove_child(p)
)zv",
			"[False, False]", nullptr },
	{ "RenamedFreesTheNode", nullptr,
			R"zv(func _on_renamed(n):
	n.free()
func _init():
	var n = Node.new()
	watch.append(n)
	root.add_child(n)
	n.connect("renamed", self, "_on_renamed", [n])
	n.name = "other"
)zv",
			"[False]", nullptr },
	{ "PressedFreesTheButton", nullptr,
			R"zv(func _on_pressed(b):
	b.free()
func mouse(at, pressed):
	var e = InputEventMouseButton.new()
	e.button_index = BUTTON_LEFT
	e.pressed = pressed
	e.position = at
	e.global_position = at
	return e
func _init():
	var b = Button.new()
	watch.append(b)
	b.rect_position = Vector2(10, 10)
	b.rect_size = Vector2(50, 20)
	root.add_child(b)
	b.connect("pressed", self, "_on_pressed", [b])
	Input.parse_input_event(mouse(Vector2(20, 20), true))
	Input.parse_input_event(mouse(Vector2(20, 20), false))
)zv",
			"[False]", nullptr },
	{ "AnimationFinishedFreesThePlayer", nullptr,
			R"zv(func _on_finished(_name, p):
	p.free()
func _init():
	var p = AnimationPlayer.new()
	watch.append(p)
	root.add_child(p)
	var a = Animation.new()
	a.length = 0.05
	p.add_animation("a", a)
	p.connect("animation_finished", self, "_on_finished", [p])
	p.play("a")
)zv",
			"[False]", nullptr },
	{ "BodyEnteredFreesTheAreaAndTheBody2D", nullptr,
			R"zv(func box(size):
	var c = CollisionShape2D.new()
	var s = RectangleShape2D.new()
	s.extents = size
	c.shape = s
	return c
func _on_body_entered(body, area):
	area.free()
	body.free()
func _init():
	var area = Area2D.new()
	area.position = Vector2(0, 50)
	area.add_child(box(Vector2(50, 20)))
	root.add_child(area)
	var b = RigidBody2D.new()
	b.position = Vector2(0, 25)
	b.add_child(box(Vector2(5, 5)))
	area.connect("body_entered", self, "_on_body_entered", [area])
	root.add_child(b)
	watch.append(area)
	watch.append(b)
)zv",
			"[False, False]", nullptr },
	{ "BodyEnteredFreesTheAreaAndTheBody3D", "ZarvoPhysics",
			AREA_3D_BODY,
			"[False, False]", nullptr },
	{ "BodyEnteredFreesTheAreaAndTheBodyBullet", "Bullet",
			AREA_3D_BODY,
			"[False, False]", nullptr },
	{ "InputFreesTwoNodes", nullptr,
			R"zv(class N extends Node:
	func _input(_e):
		free()
func _init():
	watch.append(N.new())
	watch.append(N.new())
	root.add_child(watch[0])
	root.add_child(watch[1])
	var e = InputEventKey.new()
	e.scancode = KEY_A
	e.pressed = true
	Input.parse_input_event(e)
)zv",
			"[False, False]", nullptr },
	{ "GuiInputFreesTheControl", nullptr,
			R"zv(class C extends Control:
	func _gui_input(_e):
		free()
func _init():
	var c = C.new()
	watch.append(c)
	c.rect_position = Vector2(10, 10)
	c.rect_size = Vector2(50, 20)
	root.add_child(c)
	var e = InputEventMouseButton.new()
	e.button_index = BUTTON_LEFT
	e.pressed = true
	e.position = Vector2(20, 20)
	e.global_position = Vector2(20, 20)
	Input.parse_input_event(e)
)zv",
			"[False]", nullptr },
	{ "TheRootIsNeverFreedByAScript", nullptr,
			R"zv(func _init():
	watch.append(get_root())
	get_root().free()
)zv",
			"[True]", R"(The root viewport is freed by its tree, never by a script: end the game with quit().)" },
	{ "IntegrateForcesFreesTheBody2D", nullptr,
			R"zv(class B extends RigidBody2D:
	func _integrate_forces(_s):
		free()
func _init():
	var b = B.new()
	var c = CollisionShape2D.new()
	c.shape = CircleShape2D.new()
	b.add_child(c)
	watch.append(b)
	root.add_child(b)
)zv",
			"[False]", nullptr },
	{ "IntegrateForcesFreesTheBody3D", "ZarvoPhysics",
			INTEGRATE_3D_BODY,
			"[False]", nullptr },
	{ "IntegrateForcesFreesTheBodyBullet", "Bullet",
			INTEGRATE_3D_BODY,
			"[False]", nullptr },
	{ "MethodTrackFreesTheRootAboveThePlayer", nullptr,
			R"zv(func _init():
	var holder = Node.new()
	root.add_child(holder)
	var p = AnimationPlayer.new()
	holder.add_child(p)
	watch.append(holder)
	watch.append(p)
	var a = Animation.new()
	a.length = 0.1
	var t = a.add_track(Animation.TYPE_METHOD)
	a.track_set_path(t, "..")
	a.track_insert_key(t, 0.0, {"method": "free", "args": []})
	p.add_animation("a", a)
	pass
	p.play("a")
)zv",
			"[True, True]", R"(The root viewport is freed by its tree, never by a script: end the game with quit().)" },
	{ "MethodTrackCalledAtOnceFreesThePlayersParent", nullptr,
			R"zv(func _init():
	var holder = Node.new()
	root.add_child(holder)
	var p = AnimationPlayer.new()
	holder.add_child(p)
	watch.append(holder)
	watch.append(p)
	var a = Animation.new()
	a.length = 0.1
	var t = a.add_track(Animation.TYPE_METHOD)
	a.track_set_path(t, ".")
	a.track_insert_key(t, 0.0, {"method": "free", "args": []})
	p.add_animation("a", a)
	p.method_call_mode = AnimationPlayer.ANIMATION_METHOD_CALL_IMMEDIATE
	p.play("a")
)zv",
			"[False, False]", nullptr },
	{ "MouseEnteredFreesTheViewportAroundTheButton", nullptr,
			R"zv(func _on_entered(vp):
	vp.free()
func _init():
	var vp = Viewport.new()
	vp.size = Vector2(100, 100)
	root.add_child(vp)
	var b = Button.new()
	b.rect_position = Vector2(10, 10)
	b.rect_size = Vector2(50, 20)
	vp.add_child(b)
	watch.append(vp)
	watch.append(b)
	b.connect("mouse_entered", self, "_on_entered", [vp])
	var e = InputEventMouseMotion.new()
	e.position = Vector2(20, 20)
	e.global_position = Vector2(20, 20)
	vp.input(e)
)zv",
			"[False, False]", nullptr },
	{ "ProcessFreesItselfAndASibling", nullptr,
			R"zv(class N extends Node:
	var other
	func _process(_d):
		if other:
			other.free()
			other = null
		free()
func _init():
	var n = N.new()
	n.other = Node.new()
	watch.append(n)
	watch.append(n.other)
	root.add_child(n.other)
	root.add_child(n)
)zv",
			"[False, False]", nullptr },
	{ "PhysicsProcessFreesItselfAndASibling", nullptr,
			R"zv(class N extends Node:
	var other
	func _physics_process(_d):
		if other:
			other.free()
			other = null
		free()
func _init():
	var n = N.new()
	n.other = Node.new()
	watch.append(n)
	watch.append(n.other)
	root.add_child(n)
	root.add_child(n.other)
)zv",
			"[False, False]", nullptr },
	{ "DrawFreesItself", nullptr,
			R"zv(class C extends Node2D:
	func _draw():
		free()
func _init():
	watch.append(C.new())
	root.add_child(watch[0])
)zv",
			"[False]", nullptr },
	{ "SetterFreesItself", nullptr,
			R"zv(class N extends Node:
	var v setget set_v
	func set_v(x):
		v = x
		free()
func _init():
	var n = N.new()
	watch.append(n)
	root.add_child(n)
	n.v = 3
)zv",
			"[False]", nullptr },
	{ "PropagateCallAndCallGroupFreeTheirNodes", nullptr,
			R"zv(class N extends Node:
	func bye():
		free()
func _init():
	var p = N.new()
	var c = N.new()
	p.add_child(c)
	root.add_child(p)
	watch.append(p)
	watch.append(c)
	p.propagate_call("bye")
	for i in 3:
		var g = N.new()
		g.add_to_group("g")
		root.add_child(g)
		watch.append(g)
	call_group("g", "bye")
)zv",
			"[False, False, False, False, False]", nullptr },
	{ "TimerFreedInItsTimeout", nullptr,
			R"zv(func _on_timeout(t):
	t.free()
func _init():
	var t = Timer.new()
	t.wait_time = 0.05
	t.autostart = true
	t.connect("timeout", self, "_on_timeout", [t])
	watch.append(t)
	root.add_child(t)
)zv",
			"[False]", nullptr },
	{ "TimerFreesItsParent", nullptr,
			R"zv(func _on_timeout(p):
	p.free()
func _init():
	var p = Node.new()
	var t = Timer.new()
	t.wait_time = 0.05
	t.autostart = true
	t.connect("timeout", self, "_on_timeout", [p])
	p.add_child(t)
	watch.append(p)
	watch.append(t)
	root.add_child(p)
)zv",
			"[False, False]", nullptr },
	{ "TweenFreedWhenAllCompleted", nullptr,
			R"zv(func _on_done(t):
	t.free()
func _init():
	var n = Node2D.new()
	root.add_child(n)
	var t = Tween.new()
	root.add_child(t)
	watch.append(t)
	t.connect("tween_all_completed", self, "_on_done", [t])
	t.interpolate_property(n, "position", Vector2(), Vector2(10, 0), 0.05)
	t.start()
)zv",
			"[False]", nullptr },
	{ "TweenCallbackFreesItsParent", nullptr,
			R"zv(class N extends Node:
	func bye():
		get_parent().free()
func _init():
	var p = Node.new()
	var n = N.new()
	var t = Tween.new()
	p.add_child(n)
	p.add_child(t)
	root.add_child(p)
	watch.append(p)
	watch.append(t)
	t.interpolate_callback(n, 0.05, "bye")
	t.start()
)zv",
			"[False, False]", nullptr },
	{ "BodyFreedInItsOwnBodyEntered", nullptr,
			R"zv(func box(size):
	var c = CollisionShape2D.new()
	var s = RectangleShape2D.new()
	s.extents = size
	c.shape = s
	return c
func _on_body_entered(_other, b):
	b.free()
func _init():
	var floor_body = StaticBody2D.new()
	floor_body.position = Vector2(0, 20)
	floor_body.add_child(box(Vector2(100, 10)))
	root.add_child(floor_body)
	var b = RigidBody2D.new()
	b.position = Vector2(0, 4)
	b.contact_monitor = true
	b.contacts_reported = 4
	b.add_child(box(Vector2(5, 5)))
	b.connect("body_entered", self, "_on_body_entered", [b])
	watch.append(b)
	root.add_child(b)
)zv",
			"[False]", nullptr },
	{ "RootQueueFreeIsRefused", nullptr,
			R"zv(func _init():
	watch.append(get_root())
	get_root().queue_free()
)zv",
			"[True]", R"(The root viewport is freed by its tree, never through the deletion queue.)" },
	{ "NodeAddedToItselfOrItsChild", nullptr,
			R"zv(func _init():
	var n = Node.new()
	var c = Node.new()
	n.add_child(c)
	root.add_child(n)
	n.add_child(n)
	c.add_child(n)
	watch.append(n)
	watch.append(c)
)zv",
			"[True, True]", R"(Condition "p_child == this" is true.)" },
	{ "FreeOfAReferenceIsRefused", nullptr,
			R"zv(func _init():
	var r = Reference.new()
	r.free()
	watch.append(r)
)zv",
			"[True]", R"(Nonexistent function 'free')" },
	{ "TheMainLoopIsNeverFreedByAScript", nullptr,
			R"zv(class N extends Node:
	func _process(_d):
		get_tree().free()
		set_process(false)
func _init():
	watch.append(self)
	root.add_child(N.new())
)zv",
			"[True]", R"(The main loop is freed by the platform, never by a script: end the game with quit().)" },
};

} // namespace

// Adds nothing of its own; it exists to hand a FreeCase to the test below.
class ScriptFreeDuringEngineWork : public ::testing::TestWithParam<FreeCase> {};

// Three things are checked separately, because each can fail alone: the process may crash while
// shutting down after correct output, an object may survive, or the engine may recover but
// complain.
TEST_P(ScriptFreeDuringEngineWork, EndsCleanlyWithTheObjectsItFreedGone) {
	const FreeCase &c = GetParam();
	// A new sandbox for each case keeps one program's project settings from reaching the next.
	ZarvoSandbox box;
	std::string project = "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n";
	// With no server named, the whole section is left out, so the case runs on what a project
	// without the setting gets.
	if (c.physics) {
		project += std::string("\n[physics]\n\n3d/physics_engine=\"") + c.physics + "\"\n";
	}
	box.dir.write("project.zarvo", project);
	// HEADER ends in a line break, so the body's first line starts a new statement at the top
	// level.
	box.dir.write("x.zv", std::string(HEADER) + c.body);
	// The fixed rate ties the script's time to its frame count, so 30 frames mean the same on a
	// slow machine as on a fast one.
	const ZarvoRun run = box.run({ "-s", "x.zv", "--fixed-fps", "60" });
	// This comes first and does not stop the test, so after a crash the checks below still report
	// how far the output got.
	EXPECT_EQ(run.code, 0) << run.err;
	// Both lines are joined into one string, so "done" has to come straight after the list;
	// anything printed between them fails the case.
	const std::string tail = std::string("valid ") + c.valid + "\ndone\n";
	// A search and not a comparison, since other output may come before the report.
	EXPECT_NE(run.out.find(tail), std::string::npos) << "no \"" << tail << "\" in\n"
													 << run.out << run.err;
	// Only the named text is looked for, so further errors beside it do not fail the case. Adding
	// a node to itself and then to its own child, for instance, is checked by the message of the
	// first attempt alone.
	if (c.error) {
		EXPECT_NE(run.err.find(c.error), std::string::npos) << "no \"" << c.error << "\" in\n"
															<< run.err;
	} else {
		// Looks for the word and does not ask for empty output, so a message without "ERROR" in it
		// is let through.
		EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
	}
}

// Without the name function, GoogleTest would number the cases; with it a single program can be
// picked by its name in a filter, and a failure says which one it was. ValuesIn copies the table,
// so a new entry in CASES becomes a test with no further registration.
INSTANTIATE_TEST_SUITE_P(Programs, ScriptFreeDuringEngineWork, ::testing::ValuesIn(CASES),
		[](const ::testing::TestParamInfo<FreeCase> &p_info) { return std::string(p_info.param.name); });
