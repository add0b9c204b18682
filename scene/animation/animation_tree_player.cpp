// AnimationTreePlayer: the graph records, the operations that edit them, the stored form
// in "data" and the class registration. The evaluation and the step are in
// animation_tree_player_process.cpp.

#include "scene/animation/animation_tree_player.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "scene/animation/animation_player.h"
#include "scene/scene_string_names.h"

// The lookup and kind checks every per-kind operation makes first, in this order.
#define GET_NODE(m_type, m_cast)                           \
	ERR_FAIL_COND(!node_map.has(p_node));                  \
	ERR_FAIL_COND(node_map[p_node]->type != m_type);       \
	m_cast *n = static_cast<m_cast *>(node_map[p_node]);

// The value-returning form, used by the const getters: a failed check returns m_ret. It expects a
// parameter called p_node and declares n in the caller's scope. The existence check has to come
// first because the second check reads through the record's pointer, and the type check is what
// makes the unchecked static_cast valid.
#define GET_NODE_V(m_type, m_cast, m_ret)                  \
	ERR_FAIL_COND_V(!node_map.has(p_node), m_ret);         \
	ERR_FAIL_COND_V(node_map[p_node]->type != m_type, m_ret); \
	const m_cast *n = static_cast<const m_cast *>(node_map[p_node]);

namespace {

// Indexed by NodeType, so the order must follow the enum: _get writes type_keywords[type], and
// _set searches the table and turns the matching position back into a NodeType. The words are part
// of the stored form, so changing one makes graphs saved with the old word fail to load.
const char *const type_keywords[AnimationTreePlayer::NODE_MAX] = { "output", "animation", "oneshot", "mix", "blend2",
	"blend3", "blend4", "timescale", "timeseek", "transition" };

// Collects the keys alone. That loses nothing, because _set_filter_path erases a path that is
// switched off instead of keeping it with false, so being in the map is what marks a path as
// filtered.
Array filter_array(const HashMap<NodePath, bool> &p_filter) {
	Array paths;
	for (const NodePath *k = p_filter.next(nullptr); k; k = p_filter.next(k)) {
		paths.push_back(*k);
	}
	return paths;
}

} // namespace

// Creates the output node by writing to the map directly, since add_node refuses NODE_OUTPUT.
// remove_node and node_rename refuse out_name as well, so _check_graph can count on finding its
// starting node.
AnimationTreePlayer::AnimationTreePlayer() {
	NodeOut *out = new_object<NodeOut>();
	out->position = Point2(40, 40);
	node_map[out_name] = out;
	base_path = SceneStringNames::get_singleton()->path_pp;
}

// The map owns its records. Each is freed while its element still holds the pointer and erased
// afterwards; the loop takes the front again each time instead of stepping on from an element it
// has just erased.
AnimationTreePlayer::~AnimationTreePlayer() {
	while (node_map.size()) {
		free_object(node_map.front()->get());
		node_map.erase(node_map.front());
	}
}

// Looks the name up with find, so an unknown node gives null without an error report. The tree
// keeps ownership: the pointer is good until remove_node or the destructor frees the record.
const AnimationTreePlayer::NodeBase *AnimationTreePlayer::get_node_record(const StringName &p_node) const {
	const Map<StringName, NodeBase *>::Element *e = node_map.find(p_node);
	return e ? e->get() : nullptr;
}

// ---- Graph ----

void AnimationTreePlayer::add_node(NodeType p_type, const StringName &p_node) {
	// The constructor has already made the single output node.
	ERR_FAIL_COND(p_type == NODE_OUTPUT);
	// Overwriting an existing entry would lose the pointer to its record, which nothing would then
	// free.
	ERR_FAIL_COND(node_map.has(p_node));
	ERR_FAIL_INDEX(p_type, NODE_MAX);

	NodeBase *n = nullptr;
	switch (p_type) {
		case NODE_ANIMATION:
			n = new_object<AnimationNode>();
			break;
		case NODE_ONESHOT:
			n = new_object<OneShotNode>();
			break;
		case NODE_MIX:
			n = new_object<MixNode>();
			break;
		case NODE_BLEND2:
			n = new_object<Blend2Node>();
			break;
		case NODE_BLEND3:
			n = new_object<Blend3Node>();
			break;
		case NODE_BLEND4:
			n = new_object<Blend4Node>();
			break;
		case NODE_TIMESCALE:
			n = new_object<TimeScaleNode>();
			break;
		case NODE_TIMESEEK:
			n = new_object<TimeSeekNode>();
			break;
		case NODE_TRANSITION:
			n = new_object<TransitionNode>();
			break;
		default:
			return;
	}
	// No graph check follows: no input names the new node yet, so the part reachable from the
	// output is what it was before. connect_nodes runs the check once a link is made.
	node_map[p_node] = n;
}

bool AnimationTreePlayer::node_exists(const StringName &p_name) const {
	return node_map.has(p_name);
}

// A reverse map, from a source's name to the one input it feeds, used while _set loads many
// connections. It lets link find the old input by lookup, where _rename_inputs would walk the
// inputs of the whole graph for each connection. It holds raw record pointers, so no node may be
// removed while it is in use.
struct AnimationTreePlayer::FeedIndex {
	struct Fed {
		NodeBase *node;
		int input;
	};
	HashMap<StringName, Fed> fed;

	// Starts from the links already in the graph, so a loaded connection also unlinks a source
	// that was feeding something before the load. Empty inputs are skipped, since an empty name
	// means unconnected.
	explicit FeedIndex(const Map<StringName, NodeBase *> &p_nodes) {
		for (const Map<StringName, NodeBase *>::Element *e = p_nodes.front(); e; e = e->next()) {
			NodeBase *n = e->get();
			for (int i = 0; i < n->inputs.size(); i++) {
				if (n->inputs[i].node != StringName()) {
					fed[n->inputs[i].node] = { n, i };
				}
			}
		}
	}
	// As the unlinking by name and the new link of connect_nodes.
	void link(const StringName &p_src, NodeBase *p_dst, int p_input) {
		// Frees the input the source fed until now. The comparison makes sure the input still
		// names p_src, so an out-of-date entry can't clear a link that belongs to another source.
		if (const Fed *old = fed.getptr(p_src)) {
			if (old->node->inputs[old->input].node == p_src) {
				old->node->inputs.ptrw()[old->input].node = StringName();
			}
		}
		// Read after the unlinking above, so linking a source again to the input it already feeds
		// finds that input empty and erases nothing. Otherwise the displaced source loses its
		// entry: if a feeds input 0 of m and b is linked there, a is dropped from the map and b is
		// recorded at input 0.
		const StringName replaced = p_dst->inputs[p_input].node;
		if (replaced != StringName()) {
			fed.erase(replaced);
		}
		p_dst->inputs.ptrw()[p_input].node = p_src;
		fed[p_src] = { p_dst, p_input };
	}
};

// Inputs refer to their sources by name, so a rename has to visit the inputs of every node. With
// an empty p_to the same walk unlinks p_from, which is how remove_node and connect_nodes use it.
void AnimationTreePlayer::_rename_inputs(const StringName &p_from, const StringName &p_to) {
	for (Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		NodeBase *n = e->get();
		for (int i = 0; i < n->inputs.size(); i++) {
			if (n->inputs[i].node == p_from) {
				n->inputs.ptrw()[i].node = p_to;
			}
		}
	}
}

Error AnimationTreePlayer::node_rename(const StringName &p_node, const StringName &p_new_name) {
	// Tested before the lookup, so renaming a name to itself answers OK even when no such node
	// exists.
	if (p_new_name == p_node) {
		return OK;
	}
	// A missing node answers ERR_ALREADY_EXISTS, which callers have always seen.
	ERR_FAIL_COND_V(!node_map.has(p_node), ERR_ALREADY_EXISTS);
	ERR_FAIL_COND_V(node_map.has(p_new_name), ERR_ALREADY_EXISTS);
	// An empty name in an input means unconnected, so a node with that name could not be told from
	// a missing link.
	ERR_FAIL_COND_V(p_new_name == StringName(), ERR_INVALID_DATA);
	ERR_FAIL_COND_V(p_node == out_name, ERR_INVALID_DATA);
	ERR_FAIL_COND_V(p_new_name == out_name, ERR_INVALID_DATA);

	// References are rewritten and the same record is then stored under the new key, so the node's
	// settings, its own inputs and pointers to the record survive. The shape of the graph is
	// unchanged, which is why no check follows.
	_rename_inputs(p_node, p_new_name);
	NodeBase *n = node_map[p_node];
	node_map.erase(p_node);
	node_map[p_new_name] = n;
	return OK;
}

int AnimationTreePlayer::node_get_input_count(const StringName &p_node) const {
	// -1 marks a missing node, as 0 is a possible count.
	ERR_FAIL_COND_V(!node_map.has(p_node), -1);
	return node_map[p_node]->inputs.size();
}

StringName AnimationTreePlayer::node_get_input_source(const StringName &p_node, int p_input) const {
	// An empty name is the answer for a missing node, for a bad index and for an unconnected input
	// alike; just the first two report an error.
	ERR_FAIL_COND_V(!node_map.has(p_node), StringName());
	ERR_FAIL_INDEX_V(p_input, node_map[p_node]->inputs.size(), StringName());
	return node_map[p_node]->inputs[p_input].node;
}

AnimationTreePlayer::NodeType AnimationTreePlayer::node_get_type(const StringName &p_node) const {
	// A missing node also answers NODE_OUTPUT, so callers who need to tell the two apart should
	// ask node_exists first.
	ERR_FAIL_COND_V(!node_map.has(p_node), NODE_OUTPUT);
	return node_map[p_node]->type;
}

void AnimationTreePlayer::node_set_position(const StringName &p_node, const Vector2 &p_pos) {
	ERR_FAIL_COND(!node_map.has(p_node));
	node_map[p_node]->position = p_pos;
}

Vector2 AnimationTreePlayer::node_get_position(const StringName &p_node) const {
	ERR_FAIL_COND_V(!node_map.has(p_node), Point2());
	return node_map[p_node]->position;
}

// Clears the marks on all records, including those the output doesn't reach, so that what an
// earlier test left behind can't influence this one. The result stays in last_error, from which
// connect_nodes derives its return value.
void AnimationTreePlayer::_check_graph() {
	for (Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		e->get()->cycle_mark = false;
	}
	last_error = _cycle_test(out_name);
}

void AnimationTreePlayer::remove_node(const StringName &p_node) {
	ERR_FAIL_COND(!node_map.has(p_node));
	ERR_FAIL_COND(p_node == out_name);

	// Has to happen before the record goes. An input still holding the name would refer to
	// nothing, and a node added later under the same name would find itself connected without
	// anyone linking it.
	_rename_inputs(p_node, StringName());
	NodeBase *n = node_map[p_node];
	node_map.erase(p_node);
	free_object(n);
	// Removal is the one editing operation here that frees a record, and so the one after which a
	// record pointer held elsewhere can be stale.
	graph_version++;

	// Taking out a node that fed something leaves an empty input behind, so the earlier verdict
	// may no longer hold.
	_check_graph();
	dirty_caches = true;
}

Error AnimationTreePlayer::connect_nodes(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) {
	ERR_FAIL_COND_V(!node_map.has(p_src_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!node_map.has(p_dst_node), ERR_INVALID_PARAMETER);
	// Catches the shortest loop before anything is changed. Longer ones, such as a to b to a, are
	// found by _check_graph after the link has been made.
	ERR_FAIL_COND_V(p_src_node == p_dst_node, ERR_INVALID_PARAMETER);
	NodeBase *dst = node_map[p_dst_node];
	ERR_FAIL_INDEX_V(p_dst_input, dst->inputs.size(), ERR_INVALID_PARAMETER);

	// A source feeds one input only.
	if (load_index) {
		// While _set loads, the graph is half built and a verdict on each link would mean nothing.
		// The check and the cache flag are left to _set, which does both once after the last link,
		// so OK here says just that the link was made.
		load_index->link(p_src_node, dst, p_dst_input);
		return OK;
	}
	// Moves the source instead of copying it: if a feeds input 0 of x and is now connected to
	// input 1 of y, input 0 of x becomes empty. Whatever fed the destination input is displaced by
	// the assignment that follows.
	_rename_inputs(p_src_node, StringName());
	dst->inputs.ptrw()[p_dst_input].node = p_src_node;

	_check_graph();
	// The link stays whatever the check found; the step waits until the graph is whole.
	if (last_error == CONNECT_INCOMPLETE) {
		return ERR_UNCONFIGURED;
	} else if (last_error == CONNECT_CYCLE) {
		return ERR_CYCLIC_LINK;
	}
	// Links that leave the graph incomplete or cyclic return above; the one that makes it whole
	// gets here and asks for new caches.
	dirty_caches = true;
	return OK;
}

bool AnimationTreePlayer::are_nodes_connected(const StringName &p_src_node, const StringName &p_dst_node,
		int p_dst_input) const {
	ERR_FAIL_COND_V(!node_map.has(p_src_node), false);
	ERR_FAIL_COND_V(!node_map.has(p_dst_node), false);
	// Mirrors connect_nodes, which refuses such a link, so the question is treated as a caller's
	// error and reported.
	ERR_FAIL_COND_V(p_src_node == p_dst_node, false);
	const NodeBase *dst = node_map[p_dst_node];
	ERR_FAIL_INDEX_V(p_dst_input, dst->inputs.size(), false);
	// Compares this one input; a source feeding another input of the same node gives false.
	return dst->inputs[p_dst_input].node == p_src_node;
}

void AnimationTreePlayer::disconnect_nodes(const StringName &p_node, int p_input) {
	ERR_FAIL_COND(!node_map.has(p_node));
	NodeBase *dst = node_map[p_node];
	ERR_FAIL_INDEX(p_input, dst->inputs.size());
	dst->inputs.ptrw()[p_input].node = StringName();
	// Sets the verdict directly instead of walking the graph. It stands until the next
	// _check_graph, for example from a later connect_nodes, works it out afresh.
	last_error = CONNECT_INCOMPLETE;
	dirty_caches = true;
}

// Lists the nodes in map order, the output node included.
PoolStringArray AnimationTreePlayer::get_node_list() {
	PoolStringArray names;
	for (Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		names.push_back(String(e->key()));
	}
	return names;
}

// ---- Per-kind settings ----

void AnimationTreePlayer::animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation) {
	GET_NODE(NODE_ANIMATION, AnimationNode);
	n->animation = p_animation;
	// The caches depend on which animations the nodes hold, so a new one makes them out of date.
	dirty_caches = true;
}

Ref<Animation> AnimationTreePlayer::animation_node_get_animation(const StringName &p_node) const {
	GET_NODE_V(NODE_ANIMATION, AnimationNode, Ref<Animation>());
	return n->animation;
}

void AnimationTreePlayer::animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation) {
	GET_NODE(NODE_ANIMATION, AnimationNode);
	n->from = p_master_animation;
	dirty_caches = true;
	// Without a master player there is nothing to resolve the name against, so it is just kept.
	// _set relies on this when it loads names before the master player is set.
	if (master_player != NodePath()) {
		_update_sources();
	}
}

String AnimationTreePlayer::animation_node_get_master_animation(const StringName &p_node) const {
	GET_NODE_V(NODE_ANIMATION, AnimationNode, String());
	return n->from;
}

float AnimationTreePlayer::animation_node_get_position(const StringName &p_node) const {
	GET_NODE_V(NODE_ANIMATION, AnimationNode, 0);
	return n->time;
}

// Switching a path off erases its key instead of storing false, so the map holds enabled paths and
// filter_array can save its keys as they are.
void AnimationTreePlayer::_set_filter_path(HashMap<NodePath, bool> &r_filter, const NodePath &p_path, bool p_enable) {
	if (p_enable) {
		r_filter[p_path] = true;
	} else {
		r_filter.erase(p_path);
	}
}

void AnimationTreePlayer::animation_node_set_filter_path(const StringName &p_node, const NodePath &p_track_path,
		bool p_filter) {
	GET_NODE(NODE_ANIMATION, AnimationNode);
	_set_filter_path(n->filter, p_track_path, p_filter);
}

void AnimationTreePlayer::oneshot_node_set_fadein_time(const StringName &p_node, float p_time) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	n->fade_in = p_time;
}

float AnimationTreePlayer::oneshot_node_get_fadein_time(const StringName &p_node) const {
	GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
	return n->fade_in;
}

void AnimationTreePlayer::oneshot_node_set_fadeout_time(const StringName &p_node, float p_time) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	n->fade_out = p_time;
}

float AnimationTreePlayer::oneshot_node_get_fadeout_time(const StringName &p_node) const {
	GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
	return n->fade_out;
}

void AnimationTreePlayer::oneshot_node_set_autorestart(const StringName &p_node, bool p_active) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart = p_active;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart_delay = p_time;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart_random_delay = p_time;
}

bool AnimationTreePlayer::oneshot_node_has_autorestart(const StringName &p_node) const {
	GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
	return n->autorestart;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_delay(const StringName &p_node) const {
	GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
	return n->autorestart_delay;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_random_delay(const StringName &p_node) const {
	GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
	return n->autorestart_random_delay;
}

void AnimationTreePlayer::oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	n->mix = p_mix;
}

void AnimationTreePlayer::oneshot_node_start(const StringName &p_node) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	// Two separate flags: active is the state that oneshot_node_is_active reports, while start is
	// raised with it on each call, even if the node is already active. Neither goes into the
	// stored form, so a loaded graph doesn't resume a shot.
	n->active = true;
	n->start = true;
}

void AnimationTreePlayer::oneshot_node_stop(const StringName &p_node) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	// Lowers active and leaves start as it is.
	n->active = false;
}

bool AnimationTreePlayer::oneshot_node_is_active(const StringName &p_node) const {
	GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
	return n->active;
}

void AnimationTreePlayer::oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter,
		bool p_enable) {
	GET_NODE(NODE_ONESHOT, OneShotNode);
	_set_filter_path(n->filter, p_filter, p_enable);
}

void AnimationTreePlayer::mix_node_set_amount(const StringName &p_node, float p_amount) {
	GET_NODE(NODE_MIX, MixNode);
	// Kept as given: neither this nor the other amount setters clamp, so a value outside the usual
	// range reaches the evaluation unchanged.
	n->amount = p_amount;
}

float AnimationTreePlayer::mix_node_get_amount(const StringName &p_node) const {
	GET_NODE_V(NODE_MIX, MixNode, 0);
	return n->amount;
}

void AnimationTreePlayer::blend2_node_set_amount(const StringName &p_node, float p_amount) {
	GET_NODE(NODE_BLEND2, Blend2Node);
	n->amount = p_amount;
}

float AnimationTreePlayer::blend2_node_get_amount(const StringName &p_node) const {
	GET_NODE_V(NODE_BLEND2, Blend2Node, 0);
	return n->amount;
}

void AnimationTreePlayer::blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter,
		bool p_enable) {
	GET_NODE(NODE_BLEND2, Blend2Node);
	_set_filter_path(n->filter, p_filter, p_enable);
}

void AnimationTreePlayer::blend3_node_set_amount(const StringName &p_node, float p_amount) {
	GET_NODE(NODE_BLEND3, Blend3Node);
	n->amount = p_amount;
}

float AnimationTreePlayer::blend3_node_get_amount(const StringName &p_node) const {
	GET_NODE_V(NODE_BLEND3, Blend3Node, 0);
	return n->amount;
}

void AnimationTreePlayer::blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount) {
	GET_NODE(NODE_BLEND4, Blend4Node);
	// Two amounts in one vector, unlike the single float of the other blend kinds. It is stored
	// under the same "blend" key, so the node's type decides how that value is read.
	n->amount = p_amount;
}

Vector2 AnimationTreePlayer::blend4_node_get_amount(const StringName &p_node) const {
	GET_NODE_V(NODE_BLEND4, Blend4Node, Vector2());
	return n->amount;
}

void AnimationTreePlayer::timescale_node_set_scale(const StringName &p_node, float p_scale) {
	GET_NODE(NODE_TIMESCALE, TimeScaleNode);
	n->scale = p_scale;
}

float AnimationTreePlayer::timescale_node_get_scale(const StringName &p_node) const {
	GET_NODE_V(NODE_TIMESCALE, TimeScaleNode, 0);
	return n->scale;
}

void AnimationTreePlayer::timeseek_node_seek(const StringName &p_node, float p_pos) {
	GET_NODE(NODE_TIMESEEK, TimeSeekNode);
	// Leaves the position in the record for the evaluation to pick up. It isn't part of the stored
	// form: _get writes no settings for this kind.
	n->seek_pos = p_pos;
}

// ---- Transitions ----

void AnimationTreePlayer::TransitionNode::clamp_inputs() {
	// Upper bound first, then zero. With current 4 and 3 inputs left the result is 2; with no
	// inputs at all, size - 1 gives -1 and the second test raises it to 0.
	if (current >= inputs.size()) {
		current = inputs.size() - 1;
	}
	if (current < 0) {
		current = 0;
	}
	// The fading input is dropped, not clamped: moving it to the last index would fade out an
	// input that was not playing. -1 means nothing is fading.
	if (prev_input >= inputs.size()) {
		prev_input = -1;
	}
}

void AnimationTreePlayer::TransitionNode::set_current(int p_current) {
	ERR_FAIL_INDEX(p_current, inputs.size());
	// Selecting the current input again is no switch: its time runs on and a fade in progress is
	// left alone.
	if (current == p_current) {
		return;
	}
	// The outgoing state is saved before time and current are overwritten. With current 0, time
	// 1.5 and xfade 0.5, set_current(2) leaves prev_input 0, prev_time 1.5 and prev_xfade 0.5,
	// then time 0 and current 2. As the fade length is copied, transition_node_set_xfade_time
	// doesn't alter the copy taken for this switch.
	prev_input = current;
	prev_xfade = xfade;
	prev_time = time;
	time = 0;
	current = p_current;
	switched = true;
}

void AnimationTreePlayer::transition_node_set_input_count(const StringName &p_node, int p_inputs) {
	GET_NODE(NODE_TRANSITION, TransitionNode);
	// At least one input has to remain, or current could not be a valid index.
	ERR_FAIL_COND(p_inputs < 1);
	// inputs and input_data run in parallel, one entry per input, and must be resized together:
	// transition_node_has_input_auto_advance checks its index against one and reads the other.
	// Shrinking also discards the links held by the inputs cut off.
	n->inputs.resize(p_inputs);
	n->input_data.resize(p_inputs);
	// Evaluation reads the current and the fading input: both must still exist.
	n->clamp_inputs();
	// Added inputs start without a source and removed ones may have been the empty ones, so the
	// verdict can change either way.
	_check_graph();
}

int AnimationTreePlayer::transition_node_get_input_count(const StringName &p_node) const {
	GET_NODE_V(NODE_TRANSITION, TransitionNode, 0);
	return n->inputs.size();
}

void AnimationTreePlayer::transition_node_delete_input(const StringName &p_node, int p_input) {
	GET_NODE(NODE_TRANSITION, TransitionNode);
	ERR_FAIL_INDEX(p_input, n->inputs.size());
	// The last input is kept, without an error report, for the same reason that
	// transition_node_set_input_count refuses 0.
	if (n->inputs.size() <= 1) {
		return;
	}
	n->inputs.remove(p_input);
	n->input_data.remove(p_input);
	// The input fading out is gone, or now names another one.
	if (n->prev_input >= p_input) {
		// Inputs above the deleted one move down by one. With prev_input 2, deleting input 1 would
		// make index 2 name what was input 3, so the fade is given up; deleting input 3 leaves it
		// untouched.
		n->prev_input = -1;
	}
	n->clamp_inputs();
	_check_graph();
}

void AnimationTreePlayer::transition_node_set_input_auto_advance(const StringName &p_node, int p_input,
		bool p_auto_advance) {
	GET_NODE(NODE_TRANSITION, TransitionNode);
	ERR_FAIL_INDEX(p_input, n->input_data.size());
	n->input_data.ptrw()[p_input].auto_advance = p_auto_advance;
}

bool AnimationTreePlayer::transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const {
	GET_NODE_V(NODE_TRANSITION, TransitionNode, false);
	ERR_FAIL_INDEX_V(p_input, n->inputs.size(), false);
	return n->input_data[p_input].auto_advance;
}

void AnimationTreePlayer::transition_node_set_xfade_time(const StringName &p_node, float p_time) {
	GET_NODE(NODE_TRANSITION, TransitionNode);
	n->xfade = p_time;
}

float AnimationTreePlayer::transition_node_get_xfade_time(const StringName &p_node) const {
	GET_NODE_V(NODE_TRANSITION, TransitionNode, 0);
	return n->xfade;
}

void AnimationTreePlayer::transition_node_set_current(const StringName &p_node, int p_current) {
	GET_NODE(NODE_TRANSITION, TransitionNode);
	// The range check is in TransitionNode::set_current, which reports a bad index and changes
	// nothing.
	n->set_current(p_current);
}

int AnimationTreePlayer::transition_node_get_current(const StringName &p_node) const {
	GET_NODE_V(NODE_TRANSITION, TransitionNode, -1);
	return n->current;
}

// ---- Stored form ----

bool AnimationTreePlayer::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "base_path") {
		base_path = p_value;
		dirty_caches = true;
		return true;
	}
	if (name == "master_player") {
		set_master_player(p_value);
		return true;
	}
	if (name == "playback/active") {
		set_active(p_value);
		return true;
	}
	if (name != "data") {
		// Returning false tells the property system that the name isn't handled here.
		return false;
	}

	const Dictionary data = p_value;
	const Array nodes = data.get_or_nil("nodes");
	// Nodes come before connections because connect_nodes requires both ends to exist. The loop
	// adds to the graph and doesn't clear it first, so nodes present before the load stay.
	for (int i = 0; i < nodes.size(); i++) {
		const Dictionary node = nodes[i];
		const StringName id = node.get_or_nil("id");
		const Point2 pos = node.get_or_nil("position");
		const String keyword = node.get_or_nil("type");
		// NODE_MAX serves as "no keyword matched", being one past the last real kind.
		NodeType nt = NODE_MAX;
		for (int t = 0; t < NODE_MAX; t++) {
			if (keyword == type_keywords[t]) {
				nt = NodeType(t);
				break;
			}
		}
		// An unknown kind ends the load at this point: nodes read before it remain, and the
		// connections, the active flag and the master player are not reached.
		ERR_FAIL_COND_V(nt == NODE_MAX, false);

		// The output node exists from construction, so its entry serves to restore its position.
		if (nt != NODE_OUTPUT) {
			add_node(nt, id);
		}
		node_set_position(id, pos);

		switch (nt) {
			case NODE_OUTPUT:
				break;
			case NODE_ANIMATION: {
				// _get writes either "from" or "animation" for a node, and which key is present
				// decides how it is restored. The master player is set at the very end of the
				// load, after the names are in place.
				if (node.has("from")) {
					animation_node_set_master_animation(id, node.get_or_nil("from"));
				} else {
					const Object *object = node.get_or_nil("animation");
					// cast_to gives null for an object of another class, so such an entry leaves
					// the node with an empty animation reference. The const_cast is needed because
					// the object was taken from the Variant as a const pointer.
					animation_node_set_animation(id, Ref<Animation>(Object::cast_to<Animation>(const_cast<Object *>(object))));
				}
				const Array filters = node.get_or_nil("filter");
				for (int j = 0; j < filters.size(); j++) {
					animation_node_set_filter_path(id, filters[j], true);
				}
			} break;
			case NODE_ONESHOT: {
				oneshot_node_set_fadein_time(id, node.get_or_nil("fade_in"));
				oneshot_node_set_fadeout_time(id, node.get_or_nil("fade_out"));
				// For this kind "mix" holds the mode flag; for NODE_MIX the same key holds the
				// amount.
				oneshot_node_set_mix_mode(id, node.get_or_nil("mix"));
				oneshot_node_set_autorestart(id, node.get_or_nil("autorestart"));
				oneshot_node_set_autorestart_delay(id, node.get_or_nil("autorestart_delay"));
				oneshot_node_set_autorestart_random_delay(id, node.get_or_nil("autorestart_random_delay"));
				const Array filters = node.get_or_nil("filter");
				for (int j = 0; j < filters.size(); j++) {
					oneshot_node_set_filter_path(id, filters[j], true);
				}
			} break;
			case NODE_MIX:
				mix_node_set_amount(id, node.get_or_nil("mix"));
				break;
			case NODE_BLEND2: {
				blend2_node_set_amount(id, node.get_or_nil("blend"));
				const Array filters = node.get_or_nil("filter");
				for (int j = 0; j < filters.size(); j++) {
					blend2_node_set_filter_path(id, filters[j], true);
				}
			} break;
			case NODE_BLEND3:
				blend3_node_set_amount(id, node.get_or_nil("blend"));
				break;
			case NODE_BLEND4:
				blend4_node_set_amount(id, node.get_or_nil("blend"));
				break;
			case NODE_TIMESCALE:
				timescale_node_set_scale(id, node.get_or_nil("scale"));
				break;
			case NODE_TIMESEEK:
				break;
			case NODE_TRANSITION: {
				transition_node_set_xfade_time(id, node.get_or_nil("xfade"));
				const Array transitions = node.get_or_nil("transitions");
				// The size of the list is the input count, so it is applied before the per-input
				// flags and before the connections, both of which need the inputs to exist. An
				// empty list is refused by the setter and the node keeps the inputs it had.
				transition_node_set_input_count(id, transitions.size());
				for (int j = 0; j < transitions.size(); j++) {
					const Dictionary d = transitions[j];
					transition_node_set_input_auto_advance(id, j, d.get_or_nil("auto_advance"));
				}
			} break;
			default:
				break;
		}
	}

	const Array connections = data.get_or_nil("connections");
	// Connections are a flat list of triples: source, destination, input index. Six entries make
	// two links, the second at positions 3, 4 and 5. A length that isn't a multiple of three can't
	// be split this way and is refused before any link is made.
	ERR_FAIL_COND_V(connections.size() % 3, false);
	const int count = connections.size() / 3;
	if (count > 0) {
		// Built after the nodes are loaded, so it covers the graph as it now stands. Setting
		// load_index switches connect_nodes to its quick path.
		FeedIndex index(node_map);
		load_index = &index;
		for (int i = 0; i < count; i++) {
			// The result is ignored: a triple naming a missing node or input is reported and
			// skipped, and the rest still load.
			connect_nodes(connections[i * 3 + 0], connections[i * 3 + 1], int32_t(int64_t(connections[i * 3 + 2])));
		}
		// Must be reset before index goes out of scope, or the next connect_nodes would follow a
		// pointer to a destroyed object.
		load_index = nullptr;
		// The one check for the whole batch, standing in for those connect_nodes left out.
		_check_graph();
		dirty_caches = true;
	}

	// Applied after nodes and links, so that both setters act on the loaded graph and not on a
	// partial one.
	set_active(data.get_or_nil("active"));
	set_master_player(data.get_or_nil("master"));
	return true;
}

// The counterpart of _set: every key written here must be read there under the same name and with
// the same meaning. "data" is assembled anew from the records on each read, so changing the
// returned dictionary doesn't change the graph.
bool AnimationTreePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "base_path") {
		r_ret = base_path;
		return true;
	}
	if (name == "master_player") {
		r_ret = master_player;
		return true;
	}
	if (name == "playback/active") {
		r_ret = active;
		return true;
	}
	if (name != "data") {
		return false;
	}

	Dictionary data;
	Array nodes;
	for (const Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		const NodeBase *nb = e->get();
		Dictionary node;
		node["id"] = String(e->key());
		node["position"] = nb->position;
		node["type"] = String(type_keywords[nb->type]);

		switch (nb->type) {
			case NODE_OUTPUT:
				break;
			case NODE_ANIMATION: {
				const AnimationNode *an = static_cast<const AnimationNode *>(nb);
				// The name is stored when there is a master player to look it up in; otherwise the
				// animation itself is stored and the name is left out.
				if (master_player != NodePath() && an->from != "") {
					node["from"] = an->from;
				} else {
					node["animation"] = an->animation;
				}
				node["filter"] = filter_array(an->filter);
			} break;
			case NODE_ONESHOT: {
				const OneShotNode *osn = static_cast<const OneShotNode *>(nb);
				node["fade_in"] = osn->fade_in;
				node["fade_out"] = osn->fade_out;
				node["mix"] = osn->mix;
				node["autorestart"] = osn->autorestart;
				node["autorestart_delay"] = osn->autorestart_delay;
				node["autorestart_random_delay"] = osn->autorestart_random_delay;
				node["filter"] = filter_array(osn->filter);
			} break;
			case NODE_MIX:
				node["mix"] = static_cast<const MixNode *>(nb)->amount;
				break;
			case NODE_BLEND2: {
				const Blend2Node *bn = static_cast<const Blend2Node *>(nb);
				node["blend"] = bn->amount;
				node["filter"] = filter_array(bn->filter);
			} break;
			case NODE_BLEND3:
				node["blend"] = static_cast<const Blend3Node *>(nb)->amount;
				break;
			case NODE_BLEND4:
				node["blend"] = static_cast<const Blend4Node *>(nb)->amount;
				break;
			case NODE_TIMESCALE:
				node["scale"] = static_cast<const TimeScaleNode *>(nb)->scale;
				break;
			case NODE_TIMESEEK:
				break;
			case NODE_TRANSITION: {
				const TransitionNode *tn = static_cast<const TransitionNode *>(nb);
				node["xfade"] = tn->xfade;
				Array transitions;
				// One dictionary per input, so the length of the list carries the input count even
				// when no flag is set.
				for (int i = 0; i < tn->input_data.size(); i++) {
					Dictionary d;
					d["auto_advance"] = tn->input_data[i].auto_advance;
					transitions.push_back(d);
				}
				node["transitions"] = transitions;
			} break;
			default:
				break;
		}
		nodes.push_back(node);
	}
	data["nodes"] = nodes;

	Array connections;
	for (const Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		const NodeBase *nb = e->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			// Empty inputs are left out, but i still counts them, so a link to input 2 is restored
			// to input 2 when inputs 0 and 1 are free.
			if (nb->inputs[i].node == StringName()) {
				continue;
			}
			connections.push_back(String(nb->inputs[i].node));
			connections.push_back(String(e->key()));
			connections.push_back(i);
		}
	}
	data["connections"] = connections;
	data["active"] = active;
	data["master"] = master_player;

	r_ret = data;
	return true;
}

void AnimationTreePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	// Lists the graph as a single property, kept out of the editor's property view. The other
	// names that _set and _get answer to are not listed here; register_methods declares the node's
	// ordinary properties.
	p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

// ---- Registration ----

void AnimationTreePlayer::register_methods() {
	const StringName cls = get_class_static();
	// The strings are the names under which scripts call the methods, so changing one breaks its
	// callers even though the C++ code still compiles.
	ClassDB::bind_method("add_node", &AnimationTreePlayer::add_node);
	ClassDB::bind_method("node_exists", &AnimationTreePlayer::node_exists);
	ClassDB::bind_method("node_rename", &AnimationTreePlayer::node_rename);
	ClassDB::bind_method("node_get_type", &AnimationTreePlayer::node_get_type);
	ClassDB::bind_method("node_get_input_count", &AnimationTreePlayer::node_get_input_count);
	ClassDB::bind_method("node_get_input_source", &AnimationTreePlayer::node_get_input_source);

	ClassDB::bind_method("animation_node_set_animation", &AnimationTreePlayer::animation_node_set_animation);
	ClassDB::bind_method("animation_node_get_animation", &AnimationTreePlayer::animation_node_get_animation);
	ClassDB::bind_method("animation_node_set_master_animation", &AnimationTreePlayer::animation_node_set_master_animation);
	ClassDB::bind_method("animation_node_get_master_animation", &AnimationTreePlayer::animation_node_get_master_animation);
	ClassDB::bind_method("animation_node_get_position", &AnimationTreePlayer::animation_node_get_position);
	ClassDB::bind_method("animation_node_set_filter_path", &AnimationTreePlayer::animation_node_set_filter_path);

	ClassDB::bind_method("oneshot_node_set_fadein_time", &AnimationTreePlayer::oneshot_node_set_fadein_time);
	ClassDB::bind_method("oneshot_node_get_fadein_time", &AnimationTreePlayer::oneshot_node_get_fadein_time);
	ClassDB::bind_method("oneshot_node_set_fadeout_time", &AnimationTreePlayer::oneshot_node_set_fadeout_time);
	ClassDB::bind_method("oneshot_node_get_fadeout_time", &AnimationTreePlayer::oneshot_node_get_fadeout_time);
	ClassDB::bind_method("oneshot_node_set_autorestart", &AnimationTreePlayer::oneshot_node_set_autorestart);
	ClassDB::bind_method("oneshot_node_set_autorestart_delay", &AnimationTreePlayer::oneshot_node_set_autorestart_delay);
	ClassDB::bind_method("oneshot_node_set_autorestart_random_delay",
			&AnimationTreePlayer::oneshot_node_set_autorestart_random_delay);
	ClassDB::bind_method("oneshot_node_has_autorestart", &AnimationTreePlayer::oneshot_node_has_autorestart);
	ClassDB::bind_method("oneshot_node_get_autorestart_delay", &AnimationTreePlayer::oneshot_node_get_autorestart_delay);
	ClassDB::bind_method("oneshot_node_get_autorestart_random_delay",
			&AnimationTreePlayer::oneshot_node_get_autorestart_random_delay);
	ClassDB::bind_method("oneshot_node_start", &AnimationTreePlayer::oneshot_node_start);
	ClassDB::bind_method("oneshot_node_stop", &AnimationTreePlayer::oneshot_node_stop);
	ClassDB::bind_method("oneshot_node_is_active", &AnimationTreePlayer::oneshot_node_is_active);
	ClassDB::bind_method("oneshot_node_set_filter_path", &AnimationTreePlayer::oneshot_node_set_filter_path);

	ClassDB::bind_method("mix_node_set_amount", &AnimationTreePlayer::mix_node_set_amount);
	ClassDB::bind_method("mix_node_get_amount", &AnimationTreePlayer::mix_node_get_amount);
	ClassDB::bind_method("blend2_node_set_amount", &AnimationTreePlayer::blend2_node_set_amount);
	ClassDB::bind_method("blend2_node_get_amount", &AnimationTreePlayer::blend2_node_get_amount);
	ClassDB::bind_method("blend2_node_set_filter_path", &AnimationTreePlayer::blend2_node_set_filter_path);
	ClassDB::bind_method("blend3_node_set_amount", &AnimationTreePlayer::blend3_node_set_amount);
	ClassDB::bind_method("blend3_node_get_amount", &AnimationTreePlayer::blend3_node_get_amount);
	ClassDB::bind_method("blend4_node_set_amount", &AnimationTreePlayer::blend4_node_set_amount);
	ClassDB::bind_method("blend4_node_get_amount", &AnimationTreePlayer::blend4_node_get_amount);
	ClassDB::bind_method("timescale_node_set_scale", &AnimationTreePlayer::timescale_node_set_scale);
	ClassDB::bind_method("timescale_node_get_scale", &AnimationTreePlayer::timescale_node_get_scale);
	ClassDB::bind_method("timeseek_node_seek", &AnimationTreePlayer::timeseek_node_seek);

	ClassDB::bind_method("transition_node_set_input_count", &AnimationTreePlayer::transition_node_set_input_count);
	ClassDB::bind_method("transition_node_get_input_count", &AnimationTreePlayer::transition_node_get_input_count);
	ClassDB::bind_method("transition_node_delete_input", &AnimationTreePlayer::transition_node_delete_input);
	ClassDB::bind_method("transition_node_set_input_auto_advance",
			&AnimationTreePlayer::transition_node_set_input_auto_advance);
	ClassDB::bind_method("transition_node_has_input_auto_advance",
			&AnimationTreePlayer::transition_node_has_input_auto_advance);
	ClassDB::bind_method("transition_node_set_xfade_time", &AnimationTreePlayer::transition_node_set_xfade_time);
	ClassDB::bind_method("transition_node_get_xfade_time", &AnimationTreePlayer::transition_node_get_xfade_time);
	ClassDB::bind_method("transition_node_set_current", &AnimationTreePlayer::transition_node_set_current);
	ClassDB::bind_method("transition_node_get_current", &AnimationTreePlayer::transition_node_get_current);

	ClassDB::bind_method("node_set_position", &AnimationTreePlayer::node_set_position);
	ClassDB::bind_method("node_get_position", &AnimationTreePlayer::node_get_position);
	ClassDB::bind_method("remove_node", &AnimationTreePlayer::remove_node);
	ClassDB::bind_method("connect_nodes", &AnimationTreePlayer::connect_nodes);
	ClassDB::bind_method("are_nodes_connected", &AnimationTreePlayer::are_nodes_connected);
	ClassDB::bind_method("disconnect_nodes", &AnimationTreePlayer::disconnect_nodes);

	ClassDB::bind_method("set_active", &AnimationTreePlayer::set_active);
	ClassDB::bind_method("is_active", &AnimationTreePlayer::is_active);
	ClassDB::bind_method("set_base_path", &AnimationTreePlayer::set_base_path);
	ClassDB::bind_method("get_base_path", &AnimationTreePlayer::get_base_path);
	ClassDB::bind_method("set_master_player", &AnimationTreePlayer::set_master_player);
	ClassDB::bind_method("get_master_player", &AnimationTreePlayer::get_master_player);
	ClassDB::bind_method("get_node_list", &AnimationTreePlayer::get_node_list);
	ClassDB::bind_method("set_animation_process_mode", &AnimationTreePlayer::set_animation_process_mode);
	ClassDB::bind_method("get_animation_process_mode", &AnimationTreePlayer::get_animation_process_mode);
	ClassDB::bind_method("advance", &AnimationTreePlayer::advance);
	ClassDB::bind_method("reset", &AnimationTreePlayer::reset);
	ClassDB::bind_method("recompute_caches", &AnimationTreePlayer::recompute_caches);

	ClassDB::add_property_group(cls, "Playback", "playback_");
	// The hint's names are matched to the mode values by position, so they must stay in the order
	// of the enum. The "playback_" prefix places the property in the group declared above.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "playback_process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
			"set_animation_process_mode", "get_animation_process_mode");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::NODE_PATH, "master_player", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "AnimationPlayer"),
			"set_master_player", "get_master_player");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "base_path"), "set_base_path", "get_base_path");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "active"), "set_active", "is_active");

	const StringName none;
	// Gives scripts the values that add_node takes and node_get_type returns. NODE_MAX is left
	// out, as it is a count and not a kind.
	ClassDB::bind_integer_constant(cls, none, "NODE_OUTPUT", NODE_OUTPUT);
	ClassDB::bind_integer_constant(cls, none, "NODE_ANIMATION", NODE_ANIMATION);
	ClassDB::bind_integer_constant(cls, none, "NODE_ONESHOT", NODE_ONESHOT);
	ClassDB::bind_integer_constant(cls, none, "NODE_MIX", NODE_MIX);
	ClassDB::bind_integer_constant(cls, none, "NODE_BLEND2", NODE_BLEND2);
	ClassDB::bind_integer_constant(cls, none, "NODE_BLEND3", NODE_BLEND3);
	ClassDB::bind_integer_constant(cls, none, "NODE_BLEND4", NODE_BLEND4);
	ClassDB::bind_integer_constant(cls, none, "NODE_TIMESCALE", NODE_TIMESCALE);
	ClassDB::bind_integer_constant(cls, none, "NODE_TIMESEEK", NODE_TIMESEEK);
	ClassDB::bind_integer_constant(cls, none, "NODE_TRANSITION", NODE_TRANSITION);
	ClassDB::bind_integer_constant(cls, none, "ANIMATION_PROCESS_PHYSICS", ANIMATION_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, none, "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
}
