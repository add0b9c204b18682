// Turns bytes into edits of a state machine and of 1D and 2D blend spaces nested in it
// (states and points of any kind, including the containers themselves; transitions with
// any settings, negative priorities too; renames, removals, triangles; the stored
// properties written with values the binary decoder read from the input), interleaved
// with playback requests, parameter writes and passes of a tree that runs the machine.
// No input may crash, hang, read out of range, trip a sanitizer or leave an engine block
// behind.

#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/animation/animation_blend_space_1d.h"
#include "scene/animation/animation_blend_space_2d.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

namespace {

// Spends the fuzzer's bytes from front to back through one shared cursor, so the same bytes give
// the same series of edits. The initializer fills the process-wide tables once; after that the
// entry point calls run, which builds a small scene, applies edits one at a time, plays the result
// and takes it apart. The four containers live in Graph and can be put inside one another, so
// reference counts alone would not free them and run empties them by hand. The entry point
// compares live block counts around run, so whatever run creates must be gone when it returns.
struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	bool more() const { return at < size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	// Builds the float from four bytes, lowest first: 00 00 80 3F gives 1.0. Any bit pattern can
	// come out, NaN and infinities included, and an exhausted input gives 0.0.
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits |= uint32_t(byte()) << (8 * i);
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	// Small steps mostly, any float now and then.
	float step() { return (byte() & 7) == 0 ? real() : float(byte()) * 0.01f - 0.5f; }
	// Two bytes give a length, cut to what is left. On success the cursor moves only past the
	// bytes the decoder used, so the rest feed later reads. On failure the whole span is skipped
	// and the low length byte becomes a small integer: 5 gives -3. With no input left the result
	// is -8.
	Variant value() {
		const int len = int(byte()) | (int(byte()) << 8);
		const int left = int(size - at);
		const int take = len < left ? len : left;
		Variant v;
		int used = 0;
		if (take > 0 && decode_variant(v, data + at, take, &used, false) == OK) {
			at += size_t(used);
			return v;
		}
		at += size_t(take);
		return (len & 0xff) - 8;
	}
};

const char *const NAMES[] = { "a", "b", "c", "d", "", "e/f", "start" };

// The 7 is the length of NAMES and has to change with it. So short a table makes names repeat,
// which lets later edits hit states that earlier ones added.
StringName name(Input &p_in) {
	return NAMES[p_in.byte() % 7];
}

struct Graph {
	Ref<AnimationNodeStateMachine> machine;
	Ref<AnimationNodeStateMachine> inner;
	Ref<AnimationNodeBlendSpace1D> line;
	Ref<AnimationNodeBlendSpace2D> plane;

	// Cases 0 to 3 hand out the shared containers, which is how cycles and self-nesting arise.
	// Remainders 5 and 6 both reach the default, so an animation leaf comes up twice as often as
	// any other kind.
	Ref<AnimationNode> node(Input &p_in) {
		switch (p_in.byte() % 7) {
			case 0:
				return machine;
			case 1:
				return inner;
			case 2:
				return line;
			case 3:
				return plane;
			case 4: {
				Ref<AnimationNode> plain;
				plain.create_new();
				return plain;
			}
			default: {
				Ref<AnimationNodeAnimation> leaf;
				leaf.create_new();
				// "walk" is the one animation that run adds to the player; "none" refers to an
				// animation it lacks.
				leaf->set_animation((p_in.byte() & 1) ? "walk" : "none");
				return leaf;
			}
		}
	}
	Ref<AnimationNodeStateMachine> some_machine(Input &p_in) { return (p_in.byte() & 1) ? machine : inner; }
};

Ref<AnimationNodeStateMachineTransition> transition(Input &p_in) {
	Ref<AnimationNodeStateMachineTransition> t;
	t.create_new();
	t->set_switch_mode(AnimationNodeStateMachineTransition::SwitchMode(p_in.byte() % 4));
	t->set_auto_advance(p_in.byte() & 1);
	t->set_xfade_time(p_in.step());
	// Maps 0..255 to -128..127, so byte 0 gives the lowest priority value and byte 128 gives zero.
	t->set_priority(int(p_in.byte()) - 128);
	// One byte value in four disables the transition, which leaves most of them usable for travel
	// and auto advance.
	t->set_disabled((p_in.byte() & 3) == 0);
	if (p_in.byte() & 1) {
		t->set_advance_condition(name(p_in));
	}
	return t;
}

// Carries out one edit. The operation and the target machine are read before the switch, so two
// bytes go even when the operation ignores the machine. Bytes that run out midway read as zero, so
// an edit that has begun still completes.
void edit(Input &p_in, Graph &p_graph, AnimationTree *p_tree) {
	const uint8_t op = p_in.byte() % 14;
	Ref<AnimationNodeStateMachine> m = p_graph.some_machine(p_in);
	switch (op) {
		case 0:
			m->add_node(name(p_in), p_graph.node(p_in), Vector2(p_in.real(), p_in.real()));
			break;
		case 1:
			m->add_transition(name(p_in), name(p_in), transition(p_in));
			break;
		case 2:
			m->remove_node(name(p_in));
			break;
		case 3:
			m->rename_node(name(p_in), name(p_in));
			break;
		case 4:
			if (p_in.byte() & 1) {
				m->set_start_node(name(p_in));
			} else {
				m->set_end_node(name(p_in));
			}
			break;
		case 5: {
			static const char *const PROPS[] = { "transitions", "states/a/node", "states/b/position", "start_node",
				"end_node", "graph_offset", "states/x" };
			// Going through the generic setter takes the path of stored properties, with a value
			// whose type need not fit the name. "states/x" stops before naming a field of the
			// state.
			m->set(PROPS[p_in.byte() % 7], p_in.value());
		} break;
		case 6:
			m->replace_node(name(p_in), p_graph.node(p_in));
			break;
		case 7: {
			// The cast gives null for the plain AnimationNode that node() can return, so a null
			// root is among the inputs. The temporary from node() lives to the end of this
			// statement, so a new leaf still has an owner when root takes its own reference.
			Ref<AnimationRootNode> root = Ref<AnimationRootNode>(Object::cast_to<AnimationRootNode>(p_graph.node(p_in).ptr()));
			// Gives -2..67: byte 0 becomes -2 and byte 69 becomes 67. That covers negative indices
			// and ones above 63, the highest point named in the property table further down.
			const int index = int(p_in.byte() % 70) - 2;
			if (p_in.byte() & 1) {
				p_graph.line->add_blend_point(root, p_in.real(), index);
			} else {
				p_graph.plane->add_blend_point(root, Vector2(p_in.real(), p_in.real()), index);
			}
		} break;
		case 8: {
			const int index = int(p_in.byte() % 70) - 2;
			if (p_in.byte() & 1) {
				p_graph.line->remove_blend_point(index);
			} else {
				p_graph.plane->remove_blend_point(index);
			}
		} break;
		case 9: {
			// Corners run from -1 to 6 whether or not such points exist, and may coincide. The
			// triangle indices below run from -2 to 3.
			const int x = int(p_in.byte() % 8) - 1;
			const int y = int(p_in.byte() % 8) - 1;
			const int z = int(p_in.byte() % 8) - 1;
			p_graph.plane->add_triangle(x, y, z, int(p_in.byte() % 6) - 2);
			p_graph.plane->remove_triangle(int(p_in.byte() % 6) - 2);
		} break;
		case 10: {
			static const char *const PROPS[] = { "triangles", "auto_triangles", "blend_mode", "blend_point_0/node",
				"blend_point_1/pos", "blend_point_63/node", "min_space" };
			// The name is drawn before the target, so either space can be given a property that
			// only the other one has.
			const char *prop = PROPS[p_in.byte() % 7];
			if (p_in.byte() & 1) {
				p_graph.plane->set(prop, p_in.value());
			} else {
				p_graph.line->set(prop, p_in.value());
			}
		} break;
		case 11: {
			// The playback object is read back from a tree parameter. The parameter edit below can
			// store something else under that name, so the reference may be null and is tested
			// before use.
			Ref<AnimationNodeStateMachinePlayback> playback =
					Ref<AnimationNodeStateMachinePlayback>::from_variant(p_tree->get("parameters/playback"));
			if (playback.is_null()) {
				break;
			}
			switch (p_in.byte() % 3) {
				case 0:
					playback->start(name(p_in));
					break;
				case 1:
					playback->travel(name(p_in));
					break;
				default:
					playback->stop();
					break;
			}
		} break;
		case 12: {
			// Any parameter the graph has, any value: a stored index, a position, a flag.
			List<PropertyInfo> list;
			p_tree->get_property_list(&list);
			if (list.empty()) {
				break;
			}
			// The empty check above keeps this modulo from dividing by zero. As pick is below the
			// list size, the walk makes that many steps and stops on a valid element.
			int pick = p_in.byte() % list.size();
			const List<PropertyInfo>::Element *e = list.front();
			while (pick-- > 0) {
				e = e->next();
			}
			// The integer form is coarse so that it lands far outside small index ranges: byte 0
			// gives -4000, byte 4 gives 0 and byte 255 gives 251000.
			p_tree->set(e->get().name, (p_in.byte() & 1) ? p_in.value() : Variant(int(p_in.byte()) * 1000 - 4000));
		} break;
		default:
			p_tree->advance(p_in.step());
			break;
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Node *parent = new_object<Node>();
	parent->post_initialize();
	AnimationPlayer *player = new_object<AnimationPlayer>();
	player->post_initialize();
	player->set_name("Player");
	parent->add_child(player);
	Ref<Animation> walk;
	walk.create_new();
	walk->set_length(1.0f);
	walk->set_loop(true);
	player->add_animation("walk", walk);
	AnimationTree *tree = new_object<AnimationTree>();
	tree->post_initialize();
	parent->add_child(tree);
	// The path is relative to the tree: up to the parent, then down to the sibling. It resolves
	// only while the player keeps the name set above.
	tree->set_animation_player(NodePath("../Player"));

	{
		// This scope drops the graph's own references before the parent is freed and the queue is
		// flushed for the last time.
		Graph graph;
		graph.machine.create_new();
		graph.inner.create_new();
		graph.line.create_new();
		graph.plane.create_new();
		tree->set_tree_root(graph.machine);
		tree->set_active(true);

		// The step limit bounds the time one input can take, however long it is. Flushing after
		// every eighth edit lets deferred calls from several edits pile up and run against a graph
		// that has changed since.
		for (int steps = 0; steps < 96 && in.more(); steps++) {
			edit(in, graph, tree);
			if ((steps & 7) == 7) {
				MessageQueue::get_singleton()->flush();
			}
		}
		// Fixed passes run the final graph even when the input never drew the advance operation.
		for (int i = 0; i < 4; i++) {
			tree->advance(0.1f);
		}
		List<PropertyInfo> list;
		graph.machine->get_property_list(&list);
		graph.plane->get_property_list(&list);
		graph.line->get_property_list(&list);
		// The count reports the triangles as they are, while a corner read first performs
		// a pending triangulation: perform it before counting.
		graph.plane->call("_update_triangles");
		for (int i = 0; i < graph.plane->get_triangle_count(); i++) {
			for (int c = 0; c < 3; c++) {
				const int corner = graph.plane->get_triangle_point(i, c);
				// A corner is an index into the blend points, so it must stay in range after
				// points were removed or triangles were stored directly.
				FUZZ_CHECK(corner >= 0 && corner < graph.plane->get_blend_point_count());
			}
		}
		// Containers hold one another: break the references before they go.
		tree->set_tree_root(Ref<AnimationNode>());
		for (Ref<AnimationNodeStateMachine> m : { graph.machine, graph.inner }) {
			// Transitions go before the states they join. The child names are then copied into a
			// separate list, because removing nodes while walking the machine's own children would
			// change what is being walked.
			while (m->get_transition_count() > 0) {
				m->remove_transition_by_index(0);
			}
			List<AnimationNode::NamedChild> children;
			m->get_child_nodes(&children);
			for (const List<AnimationNode::NamedChild>::Element *e = children.front(); e; e = e->next()) {
				m->remove_node(e->get().name);
			}
		}
		while (graph.line->get_blend_point_count() > 0) {
			graph.line->remove_blend_point(0);
		}
		while (graph.plane->get_blend_point_count() > 0) {
			graph.plane->remove_blend_point(0);
		}
	}
	// Freeing the parent also frees the player and the tree, its children. The flush then runs
	// what is still queued, before the caller counts blocks.
	free_object(parent);
	MessageQueue::get_singleton()->flush();
}

} // namespace

// libFuzzer calls this once before the first input. The name tables come first because later steps
// use them, and base classes are registered ahead of those derived from them. The settings and
// queue objects live as long as the process and are reached through their singletons.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	fuzz_decoder_setup();
	Node::init_node_hrcr();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Node>();
	ClassDB::register_class<Animation>();
	ClassDB::register_class<AnimationPlayer>();
	ClassDB::register_class<AnimationNode>();
	ClassDB::register_class<AnimationRootNode>();
	ClassDB::register_class<AnimationNodeAnimation>();
	ClassDB::register_class<AnimationNodeBlendTree>();
	ClassDB::register_class<AnimationNodeStateMachineTransition>();
	ClassDB::register_class<AnimationNodeStateMachinePlayback>();
	ClassDB::register_class<AnimationNodeStateMachine>();
	ClassDB::register_class<AnimationNodeBlendSpace1D>();
	ClassDB::register_class<AnimationNodeBlendSpace2D>();
	ClassDB::register_class<AnimationTree>();
	new_object<ProjectSettings>();
	new_object<MessageQueue>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	// The first input runs twice. Whatever is allocated once on first use is created in the
	// uncounted run, so it does not look like a leak in the counted one.
	static bool warmed = false;
	if (!warmed) {
		run(p_data, p_size);
		warmed = true;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
