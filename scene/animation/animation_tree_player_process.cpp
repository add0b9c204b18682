// AnimationTreePlayer: the graph evaluation (times, weights and the active chain), the
// track caches, processing modes and the step that sums and writes the tracks.

#include <cmath>
#include <limits>

#include "core/local_vector.h"
#include "core/math/aabb.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"

namespace {

// A weight counts only above this, compared in double precision.
const double WEIGHT_EPSILON = 0.00001;

// The zero a target is cleared to before a step sums into it, by the type it holds.
Variant zero_of(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			return false;
		case Variant::INT:
			return 0;
		case Variant::REAL:
			return 0.0;
		case Variant::VECTOR2:
			return Vector2();
		case Variant::VECTOR3:
			return Vector3();
		case Variant::RECT2:
			return Rect2();
		case Variant::PLANE:
			return Plane();
		case Variant::QUAT:
			return Quat();
		case Variant::COLOR:
			return Color(0, 0, 0, 1);
		default:
			return Variant();
	}
}

bool is_number(Variant::Type p_type) {
	return p_type == Variant::INT || p_type == Variant::REAL;
}

// The sum of p_acc and p_value at weight p_weight: additive, with no normalising.
Variant accumulate(const Variant &p_acc, const Variant &p_value, float p_weight) {
	// The accumulator's type decides the result, because _clear_tracks seeds it from the property
	// being animated. Two different number types give a REAL: INT 2 plus REAL 0.5 at weight 0.5 is
	// 2.25. With other mismatches the value is dropped and the accumulator stays as it was.
	const Variant::Type type = p_acc.get_type();
	if (type != p_value.get_type()) {
		if (is_number(type) && is_number(p_value.get_type())) {
			return double(float(p_acc) + float(p_value) * p_weight);
		}
		return p_acc;
	}
	switch (type) {
		case Variant::NIL:
			return Variant();
		case Variant::INT: {
			const float sum = float(int64_t(p_value)) * p_weight + float(int64_t(p_acc));
			// Half is added and the cast then truncates, so a positive sum rounds to the nearest
			// whole number: 1 plus 3 at weight 0.5 is 2.5, then 3.0, stored as 3. The range tests
			// below are negated so that a NaN enters the first one and ends as 0.
			const double rounded = double(sum) + 0.5;
			// Outside the 32-bit range the truncation has no value: the nearest end is kept.
			if (!(rounded > -2147483649.0)) {
				return std::isnan(rounded) ? 0 : std::numeric_limits<int32_t>::min();
			}
			if (!(rounded < 2147483648.0)) {
				return std::numeric_limits<int32_t>::max();
			}
			return int32_t(rounded);
		}
		case Variant::REAL:
			return double(p_acc) + double(p_value) * double(p_weight);
		case Variant::VECTOR2:
			return Vector2(p_acc) + Vector2(p_value) * p_weight;
		case Variant::VECTOR3:
			return Vector3(p_acc) + Vector3(p_value) * p_weight;
		case Variant::RECT2: {
			const Rect2 a = p_acc;
			const Rect2 b = p_value;
			return Rect2(a.position + b.position * p_weight, a.size + b.size * p_weight);
		}
		case Variant::AABB: {
			const ::AABB a = p_acc;
			const ::AABB b = p_value;
			return ::AABB(a.position + b.position * p_weight, a.size + b.size * p_weight);
		}
		case Variant::QUAT:
			// The value's rotation is scaled down by a slerp from identity, then multiplied on the
			// right. Quaternion products do not commute, so the result depends on the order of the
			// active chain.
			return Quat(p_acc) * Quat().slerp(Quat(p_value), p_weight);
		case Variant::COLOR: {
			const Color a = p_acc;
			const Color b = p_value;
			// Channels are capped at 1 from above but have no lower bound.
			return Color(MIN(1.0f, a.r + b.r * p_weight), MIN(1.0f, a.g + b.g * p_weight),
					MIN(1.0f, a.b + b.b * p_weight), MIN(1.0f, a.a + b.a * p_weight));
		}
		default:
			// Types that cannot be summed are picked whole: below weight 0.5 the accumulator
			// stays, from 0.5 on the new value replaces it.
			return p_weight < 0.5f ? p_acc : p_value;
	}
}

} // namespace

// ---- Evaluation ----

void AnimationTreePlayer::scale_weights(float &r_fallback, PathWeights &r_weights, float p_coefficient,
		const HashMap<NodePath, bool> *p_filter, float p_filtered_coefficient) {
	// A path's weight is its own entry in r_weights, or r_fallback when it has none; both are
	// scaled together. A path marked true in the filter takes p_filtered_coefficient instead. With
	// fallback 1, no entries, coefficient 0.25, filtered coefficient 1 and path A marked true, A
	// gets its own entry of 1 and the fallback drops to 0.25.
	if (p_filter) {
		for (const NodePath *p = p_filter->next(nullptr); p; p = p_filter->next(p)) {
			float *w = r_weights.getptr(*p);
			if (p_filter->get(*p)) {
				if (w) {
					*w *= p_filtered_coefficient;
				} else {
					// The path leaves the shared fallback here and gets an entry of its own. This
					// reads r_fallback before the last line scales it; otherwise both coefficients
					// would apply.
					r_weights[*p] = r_fallback * p_filtered_coefficient;
				}
			} else if (w) {
				*w *= p_coefficient;
			}
		}
	}
	for (const NodePath *p = r_weights.next(nullptr); p; p = r_weights.next(p)) {
		// Paths known to the filter, also those marked false, were scaled in the first loop and
		// would be scaled twice without this test.
		if (!p_filter || !p_filter->has(*p)) {
			r_weights[*p] *= p_coefficient;
		}
	}
	r_fallback *= p_coefficient;
}

// Evaluates one node and, through its inputs, the branch below it. The return value is the time
// left in that branch, which one-shots and transitions use to detect an ending. With p_seek set,
// p_time is an absolute position, otherwise a step. As a side effect the animation nodes reached
// get their time and track weights and are linked into the active chain.
float AnimationTreePlayer::_process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_time,
		bool p_seek, float p_fallback_weight, PathWeights *p_weights) {
	ERR_FAIL_COND_V(!node_map.has(p_node), 0);
	NodeBase *nb = node_map[p_node];
	PathWeights own;
	// The caller's map is changed in place. A case that feeds several inputs must therefore copy
	// it before the first scaling, or one input would see weights already scaled for another.
	PathWeights &w = p_weights ? *p_weights : own;
	const float f = p_fallback_weight;

	auto run = [this, r_prev_anim, nb](int p_input, float p_t, bool p_s, float p_f, PathWeights &p_w) {
		return _process_node(nb->inputs[p_input].node, r_prev_anim, p_t, p_s, p_f, &p_w);
	};

	switch (nb->type) {
		case NODE_OUTPUT: {
			// The output starts with no path entries, so all paths begin at the fallback weight
			// until a filter below gives them their own.
			PathWeights empty;
			return run(0, p_time, p_seek, f, empty);
		}
		case NODE_ANIMATION: {
			AnimationNode *an = static_cast<AnimationNode *>(nb);
			float rem = 0;
			if (an->animation.is_valid()) {
				const Animation *a = an->animation.ptr();
				if (p_seek) {
					an->time = p_time;
					// The step is kept for _blend_tracks, which uses it with the time to find the
					// method keys that were crossed.
					an->step = 0;
				} else {
					// A backward step stops at 0 even in a looping animation: time 0.1 with step
					// -0.3 gives 0, not a place near the end.
					an->time = MAX(0.0f, an->time + p_time);
					an->step = p_time;
				}
				const float length = a->get_length();
				if (a->has_loop() && length != 0) {
					// With length 2, time 2.3 wraps to 0.3. A seek can bring in a negative time,
					// for which fmod keeps the sign: -0.5 stays -0.5 and the length is added to
					// give 1.5.
					float r = std::fmod(an->time, length);
					if ((r < 0 && length > 0) || (length < 0 && r > 0)) {
						r += length;
					}
					an->time = r;
				} else if (an->time > length) {
					an->time = length;
				}

				// Assumed idle until one track has a weight that counts; _blend_tracks then passes
				// over an idle animation without looking at its tracks.
				an->skip = true;
				for (List<TrackRef>::Element *e = an->track_refs.front(); e; e = e->next()) {
					TrackRef &tr = e->get();
					const NodePath path = a->track_get_path(tr.local_track);
					const bool *filtered = an->filter.getptr(path);
					// In an animation node's own filter, true mutes the path. In the filters of
					// one-shot and blend nodes, true keeps the path on the first input.
					if (filtered && *filtered) {
						tr.weight = 0;
						continue;
					}
					const float *own_weight = w.getptr(path);
					// An entry of the path's own wins over the fallback even when it is 0.
					tr.weight = own_weight ? *own_weight : f;
					if (double(tr.weight) > WEIGHT_EPSILON) {
						an->skip = false;
					}
				}
				rem = length - an->time;
			}
			// The node is appended to a singly linked chain in the order of the walk, which is
			// also the order in which tracks are blended. A node without an animation is linked
			// too and passed over later.
			if (!*r_prev_anim) {
				active_list = an;
			} else {
				(*r_prev_anim)->next_active = an;
			}
			// The link may still hold a successor from the previous step, so the tail is ended
			// explicitly.
			an->next_active = nullptr;
			*r_prev_anim = an;
			return rem;
		}
		case NODE_ONESHOT: {
			OneShotNode *osn = static_cast<OneShotNode *>(nb);
			// A one-shot that is not running is transparent: input 0 gets the weights unchanged
			// and input 1 is not evaluated.
			if (!osn->active) {
				return run(0, p_time, p_seek, f, w);
			}
			if (p_seek) {
				osn->time = p_time;
			}
			bool os_seek = p_seek;
			// On the first step after a start the shot's branch is sought to p_time instead of
			// advanced, so it does not continue from where an earlier shot ended. The node's own
			// clock starts at 0 and gains p_time below.
			if (osn->start) {
				osn->time = 0;
				os_seek = true;
			}
			float blend;
			// Fade-in rises with the time played: 0.1 of 0.4 gives 0.25. Fade-out falls with the
			// time left: 0.1 of 0.5 gives 0.2. The time left comes from the previous step and, on
			// a start, from the previous shot, so fade-out is ruled out then.
			if (osn->time < osn->fade_in) {
				blend = osn->fade_in > 0 ? osn->time / osn->fade_in : 0;
			} else if (!osn->start && osn->fade_out != 0 && osn->remaining < osn->fade_out) {
				blend = osn->remaining / osn->fade_out;
			} else {
				blend = 1.0f;
			}

			PathWeights os_weights = w;
			float main_f = f;
			float os_f = f;
			// With mix the shot is added over a main input at full weight; without it the two
			// cross-fade. Paths marked true in the filter stay wholly on the main input, with
			// coefficient 1 here and 0 for the shot.
			scale_weights(main_f, w, osn->mix ? 1.0f : float(1.0 - double(blend)), &osn->filter, 1.0f);
			scale_weights(os_f, os_weights, blend, &osn->filter, 0.0f);

			const float main_rem = run(0, p_time, p_seek, main_f, w);
			const float os_rem = run(1, p_time, os_seek, os_f, os_weights);
			if (osn->start) {
				osn->start = false;
				osn->remaining = os_rem;
			}
			if (!p_seek) {
				osn->remaining = os_rem;
				osn->time += p_time;
				// Once the shot's branch has no time left, later steps run input 0 alone until the
				// node is made active again.
				if (os_rem <= 0) {
					osn->active = false;
				}
			}
			return MAX(main_rem, osn->remaining);
		}
		case NODE_MIX: {
			const MixNode *mn = static_cast<const MixNode *>(nb);
			// Input 0 keeps its full weight and input 1 is added at the given amount, so the total
			// exceeds the incoming weight. The time left is that of input 0.
			PathWeights mixed = w;
			float mix_f = f;
			scale_weights(mix_f, mixed, mn->amount);
			const float rem = run(0, p_time, p_seek, f, w);
			run(1, p_time, p_seek, mix_f, mixed);
			return rem;
		}
		case NODE_BLEND2: {
			Blend2Node *bn = static_cast<Blend2Node *>(nb);
			PathWeights second = w;
			float first_f = f;
			float second_f = f;
			// An amount of 0.3 gives input 0 a share of 0.7 and input 1 a share of 0.3. Paths
			// marked true in the filter stay at full weight on input 0 and get 0 from input 1.
			scale_weights(first_f, w, 1.0f - bn->amount, &bn->filter, 1.0f);
			scale_weights(second_f, second, bn->amount, &bn->filter, 0.0f);
			const float rem = run(0, p_time, p_seek, first_f, w);
			run(1, p_time, p_seek, second_f, second);
			return rem;
		}
		case NODE_BLEND3: {
			const Blend3Node *bn = static_cast<const Blend3Node *>(nb);
			const float a = bn->amount;
			float lower, centre, upper;
			// The sign picks the neighbour of the centre input. An amount of -0.25 gives lower
			// 0.25, centre 0.75 and upper 0, and between -1 and 1 the three shares sum to 1.
			if (a < 0) {
				lower = -a;
				centre = a + 1;
				upper = 0;
			} else {
				lower = 0;
				centre = 1 - a;
				upper = a;
			}
			PathWeights up = w;
			PathWeights low = w;
			float up_f = f;
			float low_f = f;
			float centre_f = f;
			scale_weights(up_f, up, upper);
			scale_weights(centre_f, w, centre);
			scale_weights(low_f, low, lower);
			// The centre input runs first, so its tracks come first in the chain, and its time
			// left stands for the whole node.
			const float rem = run(1, p_time, p_seek, centre_f, w);
			run(0, p_time, p_seek, low_f, low);
			run(2, p_time, p_seek, up_f, up);
			return rem;
		}
		case NODE_BLEND4: {
			const Blend4Node *bn = static_cast<const Blend4Node *>(nb);
			PathWeights w1 = w;
			PathWeights w2 = w;
			PathWeights w3 = w;
			float f0 = f, f1 = f, f2 = f, f3 = f;
			// These are two independent cross-fades, x between inputs 0 and 1 and y between inputs
			// 2 and 3, and their results add up. With x 0.25 and y 0.5 the shares are 0.75, 0.25,
			// 0.5 and 0.5.
			scale_weights(f0, w, 1.0f - bn->amount.x);
			scale_weights(f1, w1, bn->amount.x);
			scale_weights(f2, w2, 1.0f - bn->amount.y);
			scale_weights(f3, w3, bn->amount.y);
			const float r0 = run(0, p_time, p_seek, f0, w);
			run(1, p_time, p_seek, f1, w1);
			const float r2 = run(2, p_time, p_seek, f2, w2);
			run(3, p_time, p_seek, f3, w3);
			return MAX(r0, r2);
		}
		case NODE_TIMESCALE: {
			const TimeScaleNode *tsn = static_cast<const TimeScaleNode *>(nb);
			// A seek is a position and passes unscaled; a step is multiplied. The time left is
			// converted back the other way: 3 seconds in the input at scale 2 last 1.5 seconds
			// outside.
			const float rem = p_seek ? run(0, p_time, true, f, w) : run(0, p_time * tsn->scale, false, f, w);
			if (tsn->scale == 0) {
				// At scale 0 the branch stands still and never ends, so infinity keeps a one-shot
				// or an automatic advance above from seeing an ending.
				return std::numeric_limits<float>::infinity();
			}
			return rem / tsn->scale;
		}
		case NODE_TIMESEEK: {
			TimeSeekNode *tsn = static_cast<TimeSeekNode *>(nb);
			float t = p_time;
			bool seek = p_seek;
			// A request at 0 or above turns this step into a seek for the whole branch. A seek
			// already coming from above keeps its own position, and the request is dropped all the
			// same, since -1 marks that none is pending.
			if (tsn->seek_pos >= 0) {
				if (!seek) {
					t = tsn->seek_pos;
				}
				seek = true;
			}
			tsn->seek_pos = -1;
			return run(0, t, seek, f, w);
		}
		case NODE_TRANSITION: {
			TransitionNode *tn = static_cast<TransitionNode *>(nb);
			// The inputs may have shrunk since the indices were set.
			tn->clamp_inputs();
			PathWeights prev_weights = w;
			float prev_f = f;
			float cur_f = f;

			// No fade is running, so the current input gets the full weight and the others are not
			// evaluated.
			if (tn->prev_input < 0) {
				const float rem = run(tn->current, p_time, p_seek, cur_f, w);
				tn->time = p_seek ? p_time : tn->time + p_time;
				// The advance begins while the current input still has xfade seconds left, so that
				// time can cover the fade. The modulo returns from the last input to the first.
				if (tn->input_data[tn->current].auto_advance && rem <= tn->xfade) {
					tn->set_current((tn->current + 1) % tn->inputs.size());
				}
				return rem;
			}

			// The previous input's share shrinks as prev_xfade counts down: with 0.1 left of 0.4
			// it gets 0.25 and the current input 0.75.
			const float blend = tn->xfade != 0 ? tn->prev_xfade / tn->xfade : 1.0f;
			scale_weights(cur_f, w, 1.0f - blend);
			scale_weights(prev_f, prev_weights, blend);
			float rem;
			if (!p_seek && tn->switched) {
				// On the first ordinary step after a switch the new input is started from position
				// 0 instead of being advanced.
				rem = run(tn->current, 0, true, cur_f, w);
			} else {
				rem = run(tn->current, p_time, p_seek, cur_f, w);
			}
			tn->switched = false;
			if (p_seek) {
				// During a seek the outgoing input is stepped by 0, which holds its position, and
				// the fade does not move on.
				run(tn->prev_input, 0, false, prev_f, prev_weights);
				tn->time = p_time;
			} else {
				run(tn->prev_input, p_time, false, prev_f, prev_weights);
				tn->time += p_time;
				tn->prev_xfade -= p_time;
				if (tn->prev_xfade < 0) {
					// From the next step on the current input runs alone.
					tn->prev_input = -1;
				}
			}
			return rem;
		}
		default:
			return 0;
	}
}

AnimationTreePlayer::ConnectError AnimationTreePlayer::_cycle_test(StringName p_at_node) {
	// Depth first from p_at_node, input by input, with a stack of its own: a graph from a
	// file may chain any number of nodes, and the walk must refuse it, not overflow.
	struct Visit {
		NodeBase *node;
		int next_input;
	};
	LocalArray<Visit> stack;
	while (true) {
		ERR_FAIL_COND_V(!node_map.has(p_at_node), CONNECT_INCOMPLETE);
		NodeBase *nb = node_map[p_at_node];
		// Marks are set on entry and not cleared here, not even when a node is finished, so they
		// must be false before the call. A node reached through two different inputs is therefore
		// refused as a cycle too: the graph has to be a tree.
		if (nb->cycle_mark) {
			return CONNECT_CYCLE;
		}
		// The step recurses once a node: past the limit the graph is refused as a loop is.
		ERR_FAIL_COND_V(int(stack.size()) >= MAX_GRAPH_DEPTH, CONNECT_CYCLE);
		nb->cycle_mark = true;
		stack.push_back({ nb, 0 });
		p_at_node = StringName();
		while (!stack.empty()) {
			// Finished nodes are popped until one with an untried input is on top. The reference
			// is fetched anew in each round because a later push may move the stack's storage.
			Visit &top = stack[stack.size() - 1];
			if (top.next_input == top.node->inputs.size()) {
				stack.resize(stack.size() - 1);
				continue;
			}
			const StringName &input = top.node->inputs[top.next_input++].node;
			if (input == StringName()) {
				return CONNECT_INCOMPLETE;
			}
			p_at_node = input;
			break;
		}
		// The name was emptied before unwinding, so if it is still empty the stack ran out and all
		// reachable inputs are connected.
		if (p_at_node == StringName()) {
			return CONNECT_OK;
		}
	}
}

// ---- Processing ----

void AnimationTreePlayer::update_processing(bool p_process, bool p_force) {
	if (processing == p_process && !p_force) {
		return;
	}
	// Just the callback of the current mode is switched, and it is turned on only while the player
	// is active.
	switch (animation_process_mode) {
		case ANIMATION_PROCESS_PHYSICS:
			set_physics_process_internal(p_process && active);
			break;
		case ANIMATION_PROCESS_IDLE:
			set_process_internal(p_process && active);
			break;
	}
	processing = p_process;
}

void AnimationTreePlayer::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	processing = active;
	reset_request = p_active;
	// Forced, because processing was already set above and update_processing would otherwise see
	// no change and return.
	update_processing(active, true);
}

void AnimationTreePlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mode), ANIMATION_PROCESS_IDLE + 1);
	if (animation_process_mode == p_mode) {
		return;
	}
	// The old callback must be turned off before the mode changes, since update_processing picks
	// the callback by the stored mode. In the other order the old one would stay on.
	const bool pr = processing;
	if (pr) {
		update_processing(false);
	}
	animation_process_mode = p_mode;
	if (pr) {
		update_processing(true);
	}
}

void AnimationTreePlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			WARN_DEPRECATED_MSG("AnimationTreePlayer has been deprecated. Use AnimationTree instead.");
			if (!processing) {
				set_physics_process_internal(false);
				set_process_internal(false);
			}
		} break;
		case NOTIFICATION_READY: {
			// The first step rebuilds the caches from here on, when paths can be resolved in the
			// tree.
			dirty_caches = true;
			if (master_player != NodePath()) {
				_update_sources();
			}
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			if (animation_process_mode == ANIMATION_PROCESS_PHYSICS) {
				break;
			}
			if (processing) {
				process_animation(get_process_delta_time());
			}
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (animation_process_mode == ANIMATION_PROCESS_IDLE) {
				break;
			}
			if (processing) {
				process_animation(get_physics_process_delta_time());
			}
		} break;
	}
}

void AnimationTreePlayer::set_base_path(const NodePath &p_path) {
	base_path = p_path;
	dirty_caches = true;
}

void AnimationTreePlayer::set_master_player(const NodePath &p_path) {
	if (p_path == master_player) {
		return;
	}
	master_player = p_path;
	_update_sources();
	dirty_caches = true;
}

void AnimationTreePlayer::_update_sources() {
	// Paths cannot be resolved outside the tree. A player set before that is picked up when the
	// ready notification calls this again.
	if (master_player == NodePath() || !is_inside_tree()) {
		return;
	}
	Node *m = get_node(master_player);
	if (!m) {
		// The path is forgotten before the error is raised, so an unusable path is not tried
		// again.
		master_player = NodePath();
	}
	ERR_FAIL_COND(!m);
	AnimationPlayer *ap = Object::cast_to<AnimationPlayer>(m);
	if (!ap) {
		master_player = NodePath();
	}
	ERR_FAIL_COND(!ap);

	for (Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		if (e->get()->type != NODE_ANIMATION) {
			continue;
		}
		AnimationNode *an = static_cast<AnimationNode *>(e->get());
		// A node with no source name keeps the animation it was given directly.
		if (an->from == "") {
			continue;
		}
		an->animation = ap->get_animation(an->from);
	}
}

// ---- Track caches ----

AnimationTreePlayer::Track *AnimationTreePlayer::_find_track(const NodePath &p_path) {
	Node *parent = get_node(base_path);
	ERR_FAIL_COND_V(!parent, nullptr);

	Ref<Resource> resource;
	Vector<StringName> leftover;
	Node *child = parent->get_node_and_resource(p_path, resource, leftover);
	if (!child) {
		String err = "Animation track references unknown Node: '" + String(p_path) + "'.";
		WARN_PRINT(err);
		return nullptr;
	}

	int bone_idx = -1;
	Skeleton *skeleton = Object::cast_to<Skeleton>(child);
	if (p_path.get_subname_count() && skeleton) {
		// On a skeleton the first subname is tried as a bone. If there is no such bone the index
		// stays -1 and the path is treated as a property of the skeleton.
		bone_idx = skeleton->find_bone(p_path.get_subname(0));
	}

	TrackKey key;
	// The key is built from the resolved object rather than the path text, so different paths to
	// the same target share one Track and sum into it.
	key.object_id = child->get_instance_id();
	key.concatenated_subnames = p_path.get_concatenated_subnames();
	key.bone_index = bone_idx;

	bool made = false;
	Map<TrackKey, Track>::Element *e = track_map.find_or_insert(key, Track(), made);
	if (made) {
		Track &tr = e->get();
		tr.object_id = key.object_id;
		tr.resource = resource;
		// Writes go to the resource when the path leads into one, while object_id remains that of
		// the node, so resolve judges by the node's life.
		tr.object = resource.is_valid() ? static_cast<Object *>(resource.ptr()) : static_cast<Object *>(child);
		tr.skeleton = skeleton;
		tr.spatial = Object::cast_to<Spatial>(child);
		tr.bone_index = bone_idx;
		if (bone_idx == -1) {
			// Left empty for bones; _apply_tracks tells transforms from properties by this.
			tr.property_path = leftover;
		}
	}
	// Animation nodes keep this address in their track references, so those must be cleared
	// whenever track_map is.
	return &e->get();
}

void AnimationTreePlayer::_recompute_caches() {
	// References of nodes the walk does not reach would point into the old map.
	for (Map<StringName, NodeBase *>::Element *e = node_map.front(); e; e = e->next()) {
		if (e->get()->type == NODE_ANIMATION) {
			static_cast<AnimationNode *>(e->get())->track_refs.clear();
		}
	}
	track_map.clear();
	_recompute_caches(out_name);
	dirty_caches = false;
}

void AnimationTreePlayer::_recompute_caches(const StringName &p_node) {
	ERR_FAIL_COND(!node_map.has(p_node));
	// The recursion has no cycle check of its own; process_animation comes here only while
	// last_error is CONNECT_OK.
	NodeBase *nb = node_map[p_node];
	if (nb->type == NODE_ANIMATION) {
		AnimationNode *an = static_cast<AnimationNode *>(nb);
		an->track_refs.clear();
		if (an->animation.is_valid()) {
			for (int i = 0; i < an->animation->get_track_count(); i++) {
				Track *tr = _find_track(an->animation->track_get_path(i));
				if (!tr) {
					// A track whose target is not found gets no reference, so positions in
					// track_refs can differ from track numbers and local_track carries the real
					// one.
					continue;
				}
				TrackRef ref;
				ref.local_track = i;
				ref.track = tr;
				ref.weight = 0;
				an->track_refs.push_back(ref);
			}
		}
	}
	for (int i = 0; i < nb->inputs.size(); i++) {
		_recompute_caches(nb->inputs[i].node);
	}
}

// ---- The step ----

namespace {

// The object a target's writes go to, or none once its node is gone.
Object *resolve(const AnimationTreePlayer::Track &p_track) {
	return ObjectDB::get_instance(p_track.object_id) ? p_track.object : nullptr;
}

} // namespace

void AnimationTreePlayer::_clear_tracks() {
	for (Map<TrackKey, Track>::Element *e = track_map.front(); e; e = e->next()) {
		Track &tr = e->get();
		tr.location = Vector3();
		tr.rotation = Quat();
		// Scale is summed as differences from one, so it starts at zero and _apply_tracks adds the
		// one back.
		tr.scale = Vector3();
		tr.fed = false;
		Object *object = resolve(tr);
		// Reading the property tells which type of zero the sums must start from.
		tr.value = object && !tr.property_path.empty() ? zero_of(object->get_indexed(tr.property_path)) : Variant();
	}
}

bool AnimationTreePlayer::_blend_tracks(uint64_t p_graph_version) {
	// Reading the targets may already have run script code that removed a node.
	if (p_graph_version != graph_version) {
		return false;
	}
	for (AnimationNode *an = active_list; an; an = an->next_active) {
		if (an->animation.is_null() || an->skip) {
			continue;
		}
		// Held here: a method key may give the node another animation.
		const Ref<Animation> held = an->animation;
		const Animation *a = held.ptr();
		for (List<TrackRef>::Element *e = an->track_refs.front(); e; e = e->next()) {
			const TrackRef &ref = e->get();
			if (!ref.track || ref.local_track < 0 || double(ref.weight) < WEIGHT_EPSILON ||
					!a->track_is_enabled(ref.local_track)) {
				continue;
			}
			Track &tr = *ref.track;
			const float w = ref.weight;
			switch (a->track_get_type(ref.local_track)) {
				case Animation::TYPE_TRANSFORM: {
					Vector3 loc;
					Quat rot;
					Vector3 scale;
					// A track without keys has nothing to add.
					if (a->transform_track_interpolate(ref.local_track, an->time, &loc, &rot, &scale) != OK) {
						continue;
					}
					tr.location += loc * w;
					// A scale of 2 at weight 0.5 adds 0.5, which ends as 1.5 after _apply_tracks
					// adds the one.
					tr.scale += (scale - Vector3(1, 1, 1)) * w;
					tr.rotation = tr.rotation * Quat().slerp(rot, w);
					tr.fed = true;
				} break;
				case Animation::TYPE_VALUE: {
					if (a->value_track_get_update_mode(ref.local_track) == Animation::UPDATE_CONTINUOUS) {
						const Variant v = a->value_track_interpolate(ref.local_track, an->time);
						if (v.get_type() == Variant::NIL) {
							continue;
						}
						tr.value = accumulate(tr.value, v, w);
					} else {
						// Before the first key there is no key to take.
						const int k = a->track_find_key(ref.local_track, an->time);
						if (k < 0) {
							continue;
						}
						// Keys that are not continuous replace the sum whatever the weight, so the
						// last counting animation in the chain wins.
						tr.value = a->track_get_key_value(ref.local_track, k);
					}
					tr.fed = true;
				} break;
				case Animation::TYPE_METHOD: {
					List<int> indices;
					// The keys crossed between the last position and this one are called, so a
					// long step can call several.
					a->method_track_get_key_indices(ref.local_track, an->time, an->step, &indices);
					for (List<int>::Element *k = indices.front(); k; k = k->next()) {
						const StringName method = a->method_track_get_name(ref.local_track, k->get());
						Vector<Variant> params = a->method_track_get_params(ref.local_track, k->get());
						// The call below takes exactly five arguments: missing ones are filled
						// with NIL and further ones are cut off.
						params.resize(5);
						// Looked up again for each key, because the previous call may have freed
						// the target.
						Object *object = resolve(tr);
						if (!object) {
							break;
						}
						object->call(method, params[0], params[1], params[2], params[3], params[4]);
						// The call may have removed a node of the chain being walked.
						if (p_graph_version != graph_version) {
							return false;
						}
					}
				} break;
				default:
					break;
			}
		}
	}
	return true;
}

void AnimationTreePlayer::_apply_tracks() {
	for (Map<TrackKey, Track>::Element *e = track_map.front(); e; e = e->next()) {
		Track &tr = e->get();
		// A target that nothing fed in this step keeps its present value instead of being set to
		// the cleared zero.
		if (!tr.fed) {
			continue;
		}
		Object *object = resolve(tr);
		if (!object) {
			continue;
		}
		if (!tr.property_path.empty()) {
			object->set_indexed(tr.property_path, tr.value);
			continue;
		}
		tr.scale += Vector3(1, 1, 1);
		Transform xform;
		xform.basis.set_quat_scale(tr.rotation, tr.scale);
		xform.origin = tr.location;
		if (tr.bone_index >= 0) {
			if (tr.skeleton) {
				tr.skeleton->set_bone_pose(tr.bone_index, xform);
			}
		} else if (tr.spatial) {
			tr.spatial->set_transform(xform);
		}
	}
}

void AnimationTreePlayer::process_animation(float p_delta) {
	if (last_error != CONNECT_OK) {
		return;
	}
	// A method key or a setter reached from this step may not start another one over the
	// caches it holds.
	ERR_FAIL_COND(in_step);

	if (dirty_caches) {
		_recompute_caches();
	}

	active_list = nullptr;
	AnimationNode *prev = nullptr;
	// The first step after activation seeks the graph to 0 and leaves p_delta unused.
	if (reset_request) {
		_process_node(out_name, &prev, 0, true);
		reset_request = false;
	} else {
		_process_node(out_name, &prev, p_delta);
	}

	// If the evaluation marked the caches dirty, the track references may be out of date. Nothing
	// is written now; the next step rebuilds first.
	if (dirty_caches) {
		return;
	}

	in_step = true;
	// Taken before the targets are read, so that _blend_tracks also notices a graph change made by
	// a property getter.
	const uint64_t version = graph_version;
	_clear_tracks();
	if (_blend_tracks(version)) {
		_apply_tracks();
	}
	in_step = false;
}
