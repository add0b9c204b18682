// Turns bytes into the stored form of an AnimationTreePlayer: "data" dictionaries whose
// nodes, keys, connections and values come from a few tables, from numbers in the input
// or from the binary decoder of values, set one after another with a few graph edits
// between. The player then steps three times over a small master player whose animation
// has value, transform and method tracks. No input may crash, hang, trip a sanitizer or
// leave an engine block behind.

#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

namespace {

// Loads an old-style animation graph from dictionaries and plays it against a real scene. Input
// supplies bytes and values, make_data shapes them into one "data" dictionary, and run sets one to
// three of these, with a graph edit after each. The three steps then play whatever graph is left,
// and reading "data" back turns it into stored form again. The entry point checks that run returns
// with as many live blocks as it began with.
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
	// One length byte limits the span to 255 bytes. When decoding fails the span is skipped and
	// the length serves as a small integer: 10 gives 2. An empty input gives -8.
	Variant decoded() {
		const int len = int(byte());
		const int left = int(size - at);
		const int take = len < left ? len : left;
		Variant v;
		int used = 0;
		if (take > 0 && decode_variant(v, data + at, take, &used, false) == OK) {
			at += size_t(used);
			return v;
		}
		at += size_t(take);
		return len - 8;
	}
	Variant value() {
		// The remainder picks the type and, in the default case, bit 8 of the same byte is the
		// flag: 4 gives false and 9 gives true.
		const uint8_t kind = byte();
		switch (kind % 5) {
			case 0:
				return decoded();
			case 1:
				return int(byte()) - 40;
			case 2:
				return real();
			case 3:
				return Vector2(real(), real());
			default:
				return (kind & 8) != 0;
		}
	}
};

const char *const NAMES[] = { "a", "b", "c", "d", "out", "", "walk", "e" };
const char *const TYPES[] = { "output", "animation", "oneshot", "mix", "blend2", "blend3", "blend4", "timescale",
	"timeseek", "transition", "bad" };
const char *const KEYS[] = { "from", "animation", "filter", "fade_in", "fade_out", "mix", "autorestart",
	"autorestart_delay", "autorestart_random_delay", "blend", "scale", "xfade", "transitions", "position" };

// The count must match the table: 8 names, 11 types and 14 keys. A larger number would read past
// the table, and a smaller one would hide its last entries.
const char *pick(Input &p_in, const char *const *p_table, int p_count) {
	return p_table[p_in.byte() % p_count];
}

Dictionary make_data(Input &p_in, const Ref<Animation> &p_walk) {
	Dictionary data;
	Array nodes;
	const int count = p_in.byte() % 8;
	for (int i = 0; i < count; i++) {
		Dictionary node;
		// Ids come from eight names, and nodes do not check one another, so duplicate ids and the
		// empty id both occur.
		node["id"] = pick(p_in, NAMES, 8);
		node["type"] = pick(p_in, TYPES, 11);
		const int keys = p_in.byte() % 6;
		for (int k = 0; k < keys; k++) {
			const String key = pick(p_in, KEYS, 14);
			// Separate bits of this byte choose a well-formed value for certain keys: bit 1 for
			// "animation", bit 2 for the two list keys and bit 4 for "from". Otherwise the key
			// gets a value of any type. A key drawn twice keeps the later value.
			const uint8_t how = p_in.byte();
			if (key == "animation" && (how & 1)) {
				node[key] = p_walk;
			} else if ((key == "filter" || key == "transitions") && (how & 2)) {
				Array list;
				const int n = p_in.byte() % 5;
				for (int j = 0; j < n; j++) {
					if (key == "filter") {
						// One path names a property of the target and the other just the node, the
						// two forms used by the animation's own tracks.
						list.push_back(NodePath((p_in.byte() & 1) ? "T:position" : "T"));
					} else {
						Dictionary entry;
						entry["auto_advance"] = p_in.value();
						list.push_back(entry);
					}
				}
				node[key] = list;
			} else if (key == "from" && (how & 4)) {
				node[key] = "walk";
			} else {
				node[key] = p_in.value();
			}
		}
		// One time in sixteen the node just built is dropped and a value of any type takes its
		// place in the list.
		nodes.push_back((p_in.byte() & 15) ? Variant(node) : p_in.value());
	}
	data["nodes"] = nodes;
	Array connections;
	const int links = p_in.byte() % 13;
	for (int i = 0; i < links; i++) {
		const uint8_t how = p_in.byte();
		// The remainder is tested before the bit. Byte 5 leaves 2 and gives a number from -1 to 4,
		// 64 leaves 1 and has the bit, so it gives a value of any type, and 3 gives a name. The
		// order of ids and numbers is left to chance.
		if (how % 3 == 2) {
			connections.push_back(int(p_in.byte() % 6) - 1);
		} else if (how & 64) {
			connections.push_back(p_in.value());
		} else {
			connections.push_back(pick(p_in, NAMES, 8));
		}
	}
	data["connections"] = connections;
	data["active"] = p_in.value();
	// Half the time the path leads to the sibling that run names "Master"; otherwise it is built
	// from one of the node names, possibly the empty one.
	data["master"] = (p_in.byte() & 1) ? NodePath("../Master") : NodePath(String(pick(p_in, NAMES, 8)));
	return data;
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Node *holder = new_object<Node>();
	holder->post_initialize();
	AnimationPlayer *master = new_object<AnimationPlayer>();
	master->post_initialize();
	master->set_name("Master");
	holder->add_child(master);
	// The target is a Spatial because the tracks set its position, its transform and its
	// visibility. The name "T" is what their paths look for.
	Spatial *target = new_object<Spatial>();
	target->post_initialize();
	target->set_name("T");
	holder->add_child(target);
	AnimationTreePlayer *player = new_object<AnimationTreePlayer>();
	player->post_initialize();
	holder->add_child(player);

	Ref<Animation> walk;
	walk.create_new();
	// Gives 0 to 1.75. With length zero or 0.25, some of the keys inserted below lie past the end.
	walk->set_length(float(in.byte() % 8) * 0.25f);
	walk->set_loop(in.byte() & 1);
	const int value = walk->add_track(Animation::TYPE_VALUE);
	walk->track_set_path(value, NodePath("T:position"));
	walk->track_insert_key(value, 0.0f, Vector3());
	walk->track_insert_key(value, 0.5f, Vector3(1, 2, 3));
	const int xform = walk->add_track(Animation::TYPE_TRANSFORM);
	walk->track_set_path(xform, NodePath("T"));
	walk->transform_track_insert_key(xform, 0.25f, Vector3(1, 0, 0), Quat(), Vector3(2, 2, 2));
	const int method = walk->add_track(Animation::TYPE_METHOD);
	walk->track_set_path(method, NodePath("T"));
	// A method key is a dictionary holding the method name and an argument array, so this one
	// stands for set_visible(false) on the target at 0.1.
	Dictionary key;
	key["method"] = "set_visible";
	Array args;
	args.push_back(false);
	key["args"] = args;
	walk->track_insert_key(method, 0.1f, key);
	master->add_animation("walk", walk);

	// One to three rounds. A later round loads over the graph that the previous round's edit left,
	// so replacing existing data is covered as well as the first load.
	const int rounds = 1 + in.byte() % 3;
	for (int r = 0; r < rounds && in.more(); r++) {
		// One time in eight the property gets a decoded value directly, which need not be a
		// dictionary at all.
		player->set("data", (in.byte() & 7) ? Variant(make_data(in, walk)) : in.decoded());
		const uint8_t op = in.byte();
		if (op % 4 == 0) {
			player->remove_node(pick(in, NAMES, 8));
		} else if (op % 4 == 1) {
			player->node_rename(pick(in, NAMES, 8), pick(in, NAMES, 8));
		} else if (op % 4 == 2) {
			// Asks for -1 to 3 inputs on a node that may be missing or of another type. The branch
			// below does the same for the current input.
			player->transition_node_set_input_count(pick(in, NAMES, 8), int(in.byte() % 5) - 1);
		} else {
			player->transition_node_set_current(pick(in, NAMES, 8), int(in.byte() % 5) - 1);
		}
	}

	for (int step = 0; step < 3; step++) {
		// Any float may be the step, including negative ones and NaN; it is zero when no bytes are
		// left.
		player->advance(in.real());
	}
	// Builds the stored form from the graph after the edits and steps. The cast below only marks
	// the result as deliberately unused.
	Variant saved = player->get("data");
	(void)saved;

	// The master player still holds the animation at this point. Freeing the holder takes the
	// three child nodes with it, and the flush runs what they left in the queue.
	walk.unref();
	free_object(holder);
	MessageQueue::get_singleton()->flush();
}

} // namespace

// Runs once, ahead of any input. The name tables are created before the classes and objects that
// use them, and the message queue must exist before run can flush it.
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
	ClassDB::register_class<Spatial>();
	ClassDB::register_class<Animation>();
	ClassDB::register_class<AnimationPlayer>();
	ClassDB::register_class<AnimationTreePlayer>();
	return 0;
}

// Longer inputs are skipped to bound the time of a single run. Returning 0 is what libFuzzer
// expects for an input it may keep.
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
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
