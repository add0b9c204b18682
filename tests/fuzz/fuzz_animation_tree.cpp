// Turns bytes into a blend tree as a loader builds one: "nodes/NAME/node" with nodes of
// every kind, positions, "node_connections" and the nodes' own settings, each given a
// value the binary decoder of values read from the input or a value made from a few
// bytes, with tree parameters, renames and removals between. An AnimationTree then runs
// three passes of the graph over a small animation. No input may crash, hang, overflow
// the stack, trip a sanitizer or leave an engine block behind.

#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

namespace {

// Drives a blend tree through its string-named properties while an AnimationTree already has it as
// root. Input hands out bytes and values; edit spends them on changes and calls itself for nested
// blend trees; run wraps this with the scene, the playing passes and the teardown. New nodes are
// created by class name, so the initializer must have registered each class first. The entry point
// compares live blocks before and after run, which means run has to drop its references and free
// its nodes before returning.
struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	bool more() const { return at < size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits |= uint32_t(byte()) << (8 * i);
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	// A value from the decoder when the first byte asks for one, else a small number, a
	// float from the bytes or a flag.
	Variant value() {
		// The same byte picks the kind and, in the last case, supplies the flag: 3 gives false and
		// 7 gives true, since both leave remainder 3 but only 7 has bit 4 set. An exhausted input
		// reads kind 0 and length 0, which yields -8.
		const uint8_t kind = byte();
		switch (kind % 4) {
			case 0: {
				const int len = int(byte());
				const int left = int(size - at);
				const int take = len < left ? len : left;
				Variant v;
				int used = 0;
				// After a successful decode only the used bytes are consumed, and the remainder
				// drives later steps. A failed decode skips the whole span, so the same bytes are
				// not tried again.
				if (take > 0 && decode_variant(v, data + at, take, &used, false) == OK) {
					at += size_t(used);
					return v;
				}
				at += size_t(take);
				return len - 8;
			}
			case 1:
				// Covers -40..215, enough for negative and oversized counts such as an input
				// count.
				return int(byte()) - 40;
			case 2:
				return real();
			default:
				return (kind & 4) != 0;
		}
	}
};

const char *const NAMES[] = { "a", "b", "c", "d", "output", "x/y", "", "in" };
const char *const SETTINGS[] = { "fadein_time", "fadeout_time", "autorestart", "autorestart_delay",
	"autorestart_random_delay", "mix_mode", "sync", "input_count", "xfade_time", "input_0/name", "input_1/auto_advance",
	"input_2/name", "filter_enabled", "filters", "animation", "graph_offset" };
const char *const PARAMETERS[] = { "add_amount", "blend_amount", "active", "time", "remaining", "time_to_restart",
	"scale", "seek_position", "current", "prev", "prev_current", "prev_xfading" };
const char *const KINDS[] = { "AnimationNodeAnimation", "AnimationNodeOneShot", "AnimationNodeAdd2",
	"AnimationNodeAdd3", "AnimationNodeBlend2", "AnimationNodeBlend3", "AnimationNodeTimeScale",
	"AnimationNodeTimeSeek", "AnimationNodeTransition", "AnimationNodeBlendTree" };

// The caller passes the table length by hand: 8 names, 16 settings, 12 parameters and 10 kinds.
// Adding an entry to a table means changing the number at its calls, or the entry is never chosen.
const char *pick(Input &p_in, const char *const *p_table, int p_count) {
	return p_table[p_in.byte() % p_count];
}

// The reference takes over the object that ClassDB creates from the chosen name. The cast to a
// leaf is null for the other kinds, and those read no further byte here.
Ref<AnimationNode> make_node(Input &p_in) {
	Ref<AnimationNode> node(Object::cast_to<AnimationNode>(ClassDB::instance(pick(p_in, KINDS, 10))));
	AnimationNodeAnimation *leaf = Object::cast_to<AnimationNodeAnimation>(node.ptr());
	if (leaf) {
		// Three byte values in four name the animation that the player has; the rest name one it
		// lacks.
		leaf->set_animation((p_in.byte() & 3) ? "walk" : "missing");
	}
	return node;
}

// Edits p_graph; a nested blend tree is edited through the same steps, one level down.
void edit(Input &p_in, const Ref<AnimationNodeBlendTree> &p_graph, AnimationTree *p_tree, int p_depth) {
	// Between 4 and 31 steps: byte 0 gives 4 and byte 27 gives 31. A nested call reads a count of
	// its own, but the cursor is shared, so running out of input ends the loops at each level.
	const int steps = 4 + p_in.byte() % 28;
	for (int s = 0; s < steps && p_in.more(); s++) {
		const String name = pick(p_in, NAMES, 8);
		switch (p_in.byte() % 9) {
			case 0:
			case 1:
				// Two of the nine operations add nodes, so graphs tend to grow faster than
				// removals shrink them.
				p_graph->set("nodes/" + name + "/node", make_node(p_in));
				break;
			case 2:
				p_graph->set("nodes/" + name + "/position", p_in.value());
				break;
			case 3: {
				Array conns;
				const int count = p_in.byte() % 10;
				for (int i = 0; i < count; i++) {
					// Seven entries in eight are names from the table and the rest are values of
					// any type. The list holds 0 to 9 entries without regard to how the property
					// groups them, so incomplete groups occur too.
					conns.push_back((p_in.byte() & 7) ? Variant(pick(p_in, NAMES, 8)) : p_in.value());
				}
				p_graph->set("node_connections", conns);
			} break;
			case 4:
				p_graph->set("node_connections", p_in.value());
				break;
			case 5: {
				Variant node = p_graph->get("nodes/" + name + "/node");
				// The raw pointer is usable because the Variant above stays in scope and keeps its
				// reference. It is null when no object is stored under that name. The setting is
				// drawn without looking at the node's kind, so many of them do not belong to the
				// target.
				Object *target = node;
				if (target) {
					target->set(pick(p_in, SETTINGS, 16), p_in.value());
				}
			} break;
			case 6:
				p_tree->set("parameters/" + name + "/" + pick(p_in, PARAMETERS, 12), p_in.value());
				break;
			case 7: {
				const uint8_t op = p_in.byte();
				if (op % 3 == 0) {
					p_graph->rename_node(name, pick(p_in, NAMES, 8));
				} else if (op % 3 == 1) {
					p_graph->remove_node(name);
				} else {
					// The input index runs from -1 to 2, so it can be negative or beyond the
					// inputs the node has.
					p_graph->disconnect_node(name, int(p_in.byte() % 4) - 1);
				}
			} break;
			default: {
				Ref<AnimationNodeBlendTree> inner = p_graph->get_node(name);
				// The reference is valid only when the named node is itself a blend tree. Editing
				// starts at depth 0 and the last call allowed is at depth 3, which caps the
				// recursion at four levels even if a tree can be reached from inside itself.
				if (inner.is_valid() && p_depth < 3) {
					edit(p_in, inner, p_tree, p_depth + 1);
				}
			} break;
		}
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Node *holder = new_object<Node>();
	holder->post_initialize();
	AnimationPlayer *player = new_object<AnimationPlayer>();
	player->post_initialize();
	player->set_name("Player");
	holder->add_child(player);
	Node *target = new_object<Node>();
	target->post_initialize();
	// The value track below addresses "T:pause_mode", so this name must match the first part of
	// that path.
	target->set_name("T");
	holder->add_child(target);
	AnimationTree *tree = new_object<AnimationTree>();
	tree->post_initialize();
	holder->add_child(tree);
	tree->set_animation_player(NodePath("../Player"));

	Ref<Animation> walk;
	walk.create_new();
	// Gives 0 to 1.75 in quarter steps. Length zero is included, and at 0.25 the second key, at
	// 0.5, lies past the end of the animation.
	walk->set_length(float(in.byte() % 8) * 0.25f);
	walk->set_loop(in.byte() & 1);
	const int track = walk->add_track(Animation::TYPE_VALUE);
	walk->track_set_path(track, NodePath("T:pause_mode"));
	walk->track_insert_key(track, 0.0f, 0);
	walk->track_insert_key(track, 0.5f, 2);
	player->add_animation("walk", walk);

	Ref<AnimationNodeBlendTree> graph;
	graph.create_new();
	// The root is set before the edits so that they act on a graph in use, and so that parameter
	// writes have a tree to go to.
	tree->set_tree_root(graph);
	edit(in, graph, tree, 0);
	// Runs the calls deferred by the edits, so that the passes below see their effects.
	MessageQueue::get_singleton()->flush();

	for (int pass = 0; pass < 3; pass++) {
		// The step can be negative, huge, infinite or NaN, and is zero once the input has run out.
		tree->advance(in.real());
	}

	List<PropertyInfo> list;
	graph->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// Reads back each property that the edited graph lists. The results are dropped; the point
		// is to run the getters on whatever state the edits left.
		graph->get(e->get().name);
	}

	// The tree lets go of the graph before the local reference does, and the animation's local
	// reference goes before the player that also holds it is freed with the holder.
	tree->set_tree_root(Ref<AnimationNode>());
	graph.unref();
	walk.unref();
	free_object(holder);
	MessageQueue::get_singleton()->flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	fuzz_decoder_setup();
	Node::init_node_hrcr();
	new_object<ProjectSettings>();
	new_object<MessageQueue>();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Node>();
	ClassDB::register_class<Animation>();
	ClassDB::register_class<AnimationPlayer>();
	ClassDB::register_class<AnimationNode>();
	ClassDB::register_class<AnimationRootNode>();
	// make_node creates nodes by name, so each entry in KINDS needs its class registered in this
	// function.
	ClassDB::register_class<AnimationNodeAnimation>();
	ClassDB::register_class<AnimationNodeBlendTree>();
	ClassDB::register_class<AnimationNodeOutput>();
	ClassDB::register_class<AnimationNodeOneShot>();
	ClassDB::register_class<AnimationNodeAdd2>();
	ClassDB::register_class<AnimationNodeAdd3>();
	ClassDB::register_class<AnimationNodeBlend2>();
	ClassDB::register_class<AnimationNodeBlend3>();
	ClassDB::register_class<AnimationNodeTimeScale>();
	ClassDB::register_class<AnimationNodeTimeSeek>();
	ClassDB::register_class<AnimationNodeTransition>();
	ClassDB::register_class<AnimationTree>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	// The first run fills the tables that live as long as the process.
	static bool warmed = false;
	if (!warmed) {
		run(p_data, p_size);
		warmed = true;
	}
	// Counted after the warm-up, so this run is measured against a process whose lasting tables
	// already exist.
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
