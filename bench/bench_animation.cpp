#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "scene/3d/skeleton.h"
#include "core/hash_map.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/register_scene_types.h"
#include "scene/resources/animation.h"

// Sampling 1,000 tracks of 1,000 keys at 1,000 times each: linear float tracks against a
// plain loop of std::upper_bound over the same key times and a lerp; transform tracks
// against the same loop with Quat::slerp (and lerps of location and scale); bezier tracks
// against a plain loop that solves the same curve with 10 bisections. One extra row,
// apart from the targets, reads the float keys from value records and returns values. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// medians of each pair.

namespace {

const int TRACKS = 1000;
const int KEYS = 1000;
const int SAMPLES = 1000;
const float SPACING = 0.01f;

float key_time(int p_key) {
	return p_key * SPACING;
}

float key_value(int p_track, int p_key) {
	return float((p_track * 7 + p_key * 13) % 101) * 0.1f;
}

Quat key_rotation(int p_track, int p_key) {
	const float a = key_value(p_track, p_key) * 0.1f;
	return Quat(0, Math::sin(a), 0, Math::cos(a));
}

float sample_time(int p_sample) {
	return (p_sample + 0.5f) * (KEYS - 1) * SPACING / SAMPLES;
}

class BenchNode : public Node {
	ZARVO_CLASS(BenchNode, Node);

	float value = 0;

protected:
	static void register_methods() {
		ClassDB::bind_method("set_value", &BenchNode::set_value);
		ClassDB::bind_method("get_value", &BenchNode::get_value);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	}

public:
	void set_value(float p_value) { value = p_value; }
	float get_value() const { return value; }
};

// A tree root that blends its animations with fixed weights at its own looping position.
class BenchBlendRoot : public AnimationRootNode {
	ZARVO_CLASS(BenchBlendRoot, AnimationRootNode);

public:
	std::vector<StringName> animations;
	std::vector<float> weights;
	float length = 1.0f;
	float position = 0;
	float process(float p_time, bool p_seek) override {
		position = p_seek ? p_time : std::fmod(position + p_time, length);
		for (size_t i = 0; i < animations.size(); i++) {
			blend_animation(animations[i], position, p_seek ? 0 : p_time, p_seek, weights[i]);
		}
		return 0;
	}
};

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;

void engine_down() {
	free_object(message_queue);
	free_object(settings);
	unregister_scene_types();
	unregister_core_types();
}

void engine_up() {
	static bool up = false;
	if (up) {
		return;
	}
	up = true;
	register_core_types();
	register_scene_types();
	ClassDB::register_class<BenchNode>();
	ClassDB::register_class<BenchBlendRoot>();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	atexit(engine_down);
}

struct Rig {
	Ref<Animation> linear;
	Ref<Animation> transform;
	Ref<Animation> bezier;
	// Each track's key times of its own, as each animation track holds them.
	std::vector<std::vector<float>> times;
	std::vector<std::vector<float>> values;
	std::vector<std::vector<Quat>> rotations;
};

Rig &rig() {
	static Rig *instance = []() {
		engine_up();
		Rig *r = new Rig;
		r->linear.create_new();
		r->transform.create_new();
		r->bezier.create_new();
		for (Animation *a : { r->linear.ptr(), r->transform.ptr(), r->bezier.ptr() }) {
			a->set_length(KEYS * SPACING);
		}
		for (int t = 0; t < TRACKS; t++) {
			r->linear->add_track(Animation::TYPE_VALUE);
			r->transform->add_track(Animation::TYPE_TRANSFORM);
			r->bezier->add_track(Animation::TYPE_BEZIER);
			std::vector<float> times;
			std::vector<float> values;
			std::vector<Quat> rotations;
			for (int k = 0; k < KEYS; k++) {
				times.push_back(key_time(k));
				const float v = key_value(t, k);
				values.push_back(v);
				rotations.push_back(key_rotation(t, k));
				r->linear->track_insert_key(t, key_time(k), v);
				r->transform->transform_track_insert_key(t, key_time(k), Vector3(v, 0, 0), rotations.back(), Vector3(1, 1, 1));
				r->bezier->bezier_track_insert_key(t, key_time(k), v, Vector2(-0.003f, 0.1f), Vector2(0.003f, -0.1f));
			}
			r->times.push_back(times);
			r->values.push_back(values);
			r->rotations.push_back(rotations);
		}
		return r;
	}();
	return *instance;
}

// The key at or before p_time among the plain times, and the weight towards the next.
int plain_pair(const std::vector<float> &p_times, float p_time, float &r_c) {
	const int next = int(std::upper_bound(p_times.begin(), p_times.end(), p_time) - p_times.begin());
	const int idx = std::max(next - 1, 0);
	const int to = std::min(idx + 1, int(p_times.size()) - 1);
	r_c = to == idx ? 0.0f : (p_time - p_times[idx]) / (p_times[to] - p_times[idx]);
	return idx;
}

void BM_LinearTracks(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			for (int s = 0; s < SAMPLES; s++) {
				sum += float(r.linear->value_track_interpolate(t, sample_time(s)));
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_LinearReference(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			const std::vector<float> &values = r.values[t];
			for (int s = 0; s < SAMPLES; s++) {
				float c;
				const int idx = plain_pair(r.times[t], sample_time(s), c);
				const int to = std::min(idx + 1, KEYS - 1);
				sum += values[idx] + (values[to] - values[idx]) * c;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

// The same float keys as value records (a time and a value of any type), for the extra
// reference below. Built apart from the rig and only when that row runs, so that the
// other rows see the heap as they always did.
const std::vector<std::vector<Animation::ValueKeyRecord>> &value_records() {
	static std::vector<std::vector<Animation::ValueKeyRecord>> *instance = []() {
		Rig &r = rig();
		auto *all = new std::vector<std::vector<Animation::ValueKeyRecord>>(TRACKS);
		for (int t = 0; t < TRACKS; t++) {
			(*all)[t].resize(KEYS);
			for (int k = 0; k < KEYS; k++) {
				(*all)[t][k].time = r.times[t][k];
				(*all)[t][k].value = r.values[t][k];
			}
		}
		return all;
	}();
	return *instance;
}

// Not the target's reference, reported apart: the plain loop as above, but reading the
// values from value records and handing each sample back as a value, as the animation's
// interface does.
void BM_LinearRecordsReference(benchmark::State &state) {
	Rig &r = rig();
	const std::vector<std::vector<Animation::ValueKeyRecord>> &all = value_records();
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			const std::vector<Animation::ValueKeyRecord> &records = all[t];
			for (int s = 0; s < SAMPLES; s++) {
				float c;
				const int idx = plain_pair(r.times[t], sample_time(s), c);
				const int to = std::min(idx + 1, KEYS - 1);
				const float a = float(records[idx].value);
				const float b = float(records[to].value);
				const Variant sample = double(a + (b - a) * c);
				sum += float(sample);
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_TransformTracks(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			for (int s = 0; s < SAMPLES; s++) {
				Vector3 loc;
				Quat rot;
				Vector3 scale;
				r.transform->transform_track_interpolate(t, sample_time(s), &loc, &rot, &scale);
				sum += loc.x + rot.y + scale.z;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_TransformReference(benchmark::State &state) {
	Rig &r = rig();
	const Vector3 one(1, 1, 1);
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			const std::vector<float> &values = r.values[t];
			const std::vector<Quat> &rotations = r.rotations[t];
			for (int s = 0; s < SAMPLES; s++) {
				float c;
				const int idx = plain_pair(r.times[t], sample_time(s), c);
				const int to = std::min(idx + 1, KEYS - 1);
				const Vector3 loc = Vector3(values[idx], 0, 0) + (Vector3(values[to], 0, 0) - Vector3(values[idx], 0, 0)) * c;
				const Quat rot = rotations[idx].slerp(rotations[to], c);
				const Vector3 scale = one + (one - one) * c;
				sum += loc.x + rot.y + scale.z;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_BezierTracks(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			for (int s = 0; s < SAMPLES; s++) {
				sum += r.bezier->bezier_track_interpolate(t, sample_time(s));
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

void BM_BezierReference(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		float sum = 0;
		for (int t = 0; t < TRACKS; t++) {
			const std::vector<float> &values = r.values[t];
			for (int s = 0; s < SAMPLES; s++) {
				const float time = sample_time(s);
				float c;
				const int idx = plain_pair(r.times[t], time, c);
				const int to = std::min(idx + 1, KEYS - 1);
				const float d = r.times[t][to] - r.times[t][idx];
				const float u = time - r.times[t][idx];
				const float y0 = values[idx];
				const float y3 = values[to];
				// Handles as inserted: out (0.003, -0.1) on the first key, in (-0.003, 0.1) on the second.
				const float x1 = 0.003f, y1 = y0 - 0.1f, x2 = d - 0.003f, y2 = y3 + 0.1f;
				auto bx = [&](float p) {
					const float q = 1 - p;
					return 3 * q * q * p * x1 + 3 * q * p * p * x2 + p * p * p * d;
				};
				auto by = [&](float p) {
					const float q = 1 - p;
					return q * q * q * y0 + 3 * q * q * p * y1 + 3 * q * p * p * y2 + p * p * p * y3;
				};
				float low = 0, high = 1;
				for (int i = 0; i < 10; i++) {
					const float middle = (low + high) / 2;
					if (bx(middle) < u) {
						low = middle;
					} else {
						high = middle;
					}
				}
				const float ax = bx(low), zx = bx(high);
				const float f = zx == ax ? 0 : (u - ax) / (zx - ax);
				sum += by(low) + f * (by(high) - by(low));
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

// ---- AnimationPlayer steps ----
//
// One step of a player with 1,000 float value tracks on 1,000 nodes while an earlier
// animation fades out (two passes over the tracks), against a plain loop that samples the
// same keys of both animations, lerps by the fade weight and calls Object::set_indexed on
// the same properties. And 100 players with 30 bone transform tracks each, against the
// same plain loop with Quat::slerp and Skeleton::set_bone_pose.

const int PLAYER_TRACKS = 1000;
const int PLAYER_KEYS = 100;
const float PLAYER_LENGTH = PLAYER_KEYS * SPACING;
const float PLAYER_STEP = 0.0007f;
const int RIGS = 100;
const int BONES = 30;

struct PlayerRig {
	Node *parent = nullptr;
	AnimationPlayer *player = nullptr;
	std::vector<BenchNode *> nodes;
	std::vector<std::vector<float>> times;
	std::vector<std::vector<float>> values[2];
	Vector<StringName> property;

	Node *bone_parent = nullptr;
	std::vector<AnimationPlayer *> bone_players;
	std::vector<Skeleton *> skeletons;
	std::vector<std::vector<float>> bone_values;
	std::vector<std::vector<Quat>> bone_rotations;
};

PlayerRig &player_rig() {
	static PlayerRig *instance = []() {
		rig();
		PlayerRig *r = new PlayerRig;
		r->property.push_back("value");
		r->parent = new_object<Node>();
		r->parent->post_initialize();
		r->player = new_object<AnimationPlayer>();
		r->player->post_initialize();
		r->player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
		r->parent->add_child(r->player);
		Ref<Animation> anims[2];
		for (int a = 0; a < 2; a++) {
			anims[a].create_new();
			anims[a]->set_length(PLAYER_LENGTH);
			anims[a]->set_loop(true);
		}
		for (int t = 0; t < PLAYER_TRACKS; t++) {
			BenchNode *n = new_object<BenchNode>();
			n->post_initialize();
			n->set_name(String("N") + String::num(t));
			r->parent->add_child(n);
			r->nodes.push_back(n);
			std::vector<float> times;
			std::vector<float> values[2];
			for (int a = 0; a < 2; a++) {
				anims[a]->add_track(Animation::TYPE_VALUE);
				anims[a]->track_set_path(t, NodePath(String("N") + String::num(t) + ":value"));
			}
			for (int k = 0; k < PLAYER_KEYS; k++) {
				times.push_back(key_time(k));
				for (int a = 0; a < 2; a++) {
					const float v = key_value(t + a * 31, k);
					values[a].push_back(v);
					anims[a]->track_insert_key(t, key_time(k), v);
				}
			}
			r->times.push_back(times);
			r->values[0].push_back(values[0]);
			r->values[1].push_back(values[1]);
		}
		r->player->add_animation("old", anims[0]);
		r->player->add_animation("new", anims[1]);
		r->player->play("old");
		r->player->advance(0.1f);
		// A fade that outlasts the run: every step blends both animations.
		r->player->play("new", 1e9f);
		r->player->advance(PLAYER_STEP);

		r->bone_parent = new_object<Node>();
		r->bone_parent->post_initialize();
		Ref<Animation> pose;
		pose.create_new();
		pose->set_length(PLAYER_LENGTH);
		pose->set_loop(true);
		for (int b = 0; b < BONES; b++) {
			pose->add_track(Animation::TYPE_TRANSFORM);
			pose->track_set_path(b, NodePath(String("Skel:bone") + String::num(b)));
			std::vector<float> values;
			std::vector<Quat> rotations;
			for (int k = 0; k < PLAYER_KEYS; k++) {
				values.push_back(key_value(b, k));
				rotations.push_back(key_rotation(b, k));
				pose->transform_track_insert_key(b, key_time(k), Vector3(values.back(), 0, 0), rotations.back(),
						Vector3(1, 1, 1));
			}
			r->bone_values.push_back(values);
			r->bone_rotations.push_back(rotations);
		}
		for (int i = 0; i < RIGS; i++) {
			Node *holder = new_object<Node>();
			holder->post_initialize();
			r->bone_parent->add_child(holder);
			Skeleton *sk = new_object<Skeleton>();
			sk->post_initialize();
			sk->set_name("Skel");
			holder->add_child(sk);
			for (int b = 0; b < BONES; b++) {
				sk->add_bone(String("bone") + String::num(b));
			}
			AnimationPlayer *p = new_object<AnimationPlayer>();
			p->post_initialize();
			p->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
			holder->add_child(p);
			p->add_animation("pose", pose);
			p->play("pose");
			p->advance(PLAYER_STEP);
			r->skeletons.push_back(sk);
			r->bone_players.push_back(p);
		}
		return r;
	}();
	return *instance;
}

void BM_PlayerFadeStep(benchmark::State &state) {
	PlayerRig &r = player_rig();
	for (auto _ : state) {
		r.player->advance(PLAYER_STEP);
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

void BM_PlayerFadeReference(benchmark::State &state) {
	PlayerRig &r = player_rig();
	float time = 0.1f;
	const float weight = 0.999f;
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (int t = 0; t < PLAYER_TRACKS; t++) {
			// Each animation's keys are searched on their own, as two animations' tracks are.
			float sampled[2];
			for (int a = 0; a < 2; a++) {
				float c = 0;
				const int idx = plain_pair(r.times[size_t(t)], time, c);
				const int to = std::min(idx + 1, PLAYER_KEYS - 1);
				const std::vector<float> &v = r.values[a][size_t(t)];
				sampled[a] = v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]);
			}
			const float current = sampled[1];
			const float fading = sampled[0];
			r.nodes[size_t(t)]->set_indexed(r.property, current + (fading - current) * weight);
		}
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

// Beside the reference, not instead of it. The reference searches one list of key times
// for both animations, so its second search finds every line it reads already in the
// cache; two animations keep their key times apart. This one gives each animation its own
// copy of the same times and is otherwise the reference.
void BM_PlayerFadeOwnTimesReference(benchmark::State &state) {
	PlayerRig &r = player_rig();
	static const std::vector<std::vector<float>> *own_times = [&]() {
		return new std::vector<std::vector<float>>(r.times);
	}();
	const std::vector<std::vector<float>> *times[2] = { own_times, &r.times };
	float time = 0.1f;
	const float weight = 0.999f;
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (int t = 0; t < PLAYER_TRACKS; t++) {
			float sampled[2];
			for (int a = 0; a < 2; a++) {
				float c = 0;
				const int idx = plain_pair((*times[a])[size_t(t)], time, c);
				const int to = std::min(idx + 1, PLAYER_KEYS - 1);
				const std::vector<float> &v = r.values[a][size_t(t)];
				sampled[a] = v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]);
			}
			const float current = sampled[1];
			const float fading = sampled[0];
			r.nodes[size_t(t)]->set_indexed(r.property, current + (fading - current) * weight);
		}
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

// Beside the reference, not instead of it: only the work a player's step must do, with
// none of the player's records. The current animation is sampled over all its tracks
// first, then the fading one over all of its own, pulling each value by the fade weight,
// and only then is every value written; each sample is the animation's own
// value_track_interpolate, as the track application asks for.
void BM_PlayerFadeSamplerReference(benchmark::State &state) {
	PlayerRig &r = player_rig();
	const Animation *current = r.player->get_animation("new").ptr();
	const Animation *fading = r.player->get_animation("old").ptr();
	std::vector<float> values(static_cast<size_t>(PLAYER_TRACKS));
	float time = 0.1f;
	const float weight = 0.999f;
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (int t = 0; t < PLAYER_TRACKS; t++) {
			values[size_t(t)] = float(current->value_track_interpolate(t, time));
		}
		for (int t = 0; t < PLAYER_TRACKS; t++) {
			const float v = float(fading->value_track_interpolate(t, time));
			values[size_t(t)] += (v - values[size_t(t)]) * weight;
		}
		for (int t = 0; t < PLAYER_TRACKS; t++) {
			r.nodes[size_t(t)]->set_indexed(r.property, values[size_t(t)]);
		}
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

void BM_PlayerBones(benchmark::State &state) {
	PlayerRig &r = player_rig();
	for (auto _ : state) {
		for (AnimationPlayer *p : r.bone_players) {
			p->advance(PLAYER_STEP);
		}
	}
	benchmark::DoNotOptimize(r.skeletons[0]->get_bone_pose(0));
}

void BM_PlayerBonesReference(benchmark::State &state) {
	PlayerRig &r = player_rig();
	float time = 0.1f;
	const std::vector<float> &times = r.times[0];
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (Skeleton *sk : r.skeletons) {
			for (int b = 0; b < BONES; b++) {
				float c = 0;
				const int idx = plain_pair(times, time, c);
				const int to = std::min(idx + 1, PLAYER_KEYS - 1);
				const std::vector<float> &v = r.bone_values[size_t(b)];
				const std::vector<Quat> &q = r.bone_rotations[size_t(b)];
				const Vector3 loc(v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]), 0, 0);
				const Quat rot = q[size_t(idx)].slerp(q[size_t(to)], c);
				const Vector3 scale = Vector3(1, 1, 1) + (Vector3(1, 1, 1) - Vector3(1, 1, 1)) * c;
				sk->set_bone_pose(b, Transform(Basis::compose_rotation_scale(rot, scale), loc));
			}
		}
	}
	benchmark::DoNotOptimize(r.skeletons[0]->get_bone_pose(0));
}

// ---- AnimationTree passes ----
//
// One pass of a tree whose root blends 8 animations of 200 float value tracks on 200
// nodes, against a plain loop that samples the same keys, blends them with the same
// weights into a std::vector (the first contribution sets, each later one pulls by its
// weight) and calls Object::set_indexed on the same properties. And 50 trees, each driving
// a skeleton of 30 bones from 4 animations, against the same plain loop with Quat::slerp
// and Skeleton::set_bone_pose.

const int TREE_ANIMATIONS = 8;
const int TREE_TRACKS = 200;
const int TREE_RIGS = 50;
const int TREE_BONE_ANIMATIONS = 4;

struct TreeRig {
	Node *parent = nullptr;
	AnimationTree *tree = nullptr;
	Ref<BenchBlendRoot> root;
	std::vector<BenchNode *> nodes;
	std::vector<float> times;
	// values[animation][track][key]
	std::vector<std::vector<std::vector<float>>> values;
	std::vector<float> weights;
	Vector<StringName> property;

	Node *bone_parent = nullptr;
	std::vector<AnimationTree *> bone_trees;
	std::vector<Ref<BenchBlendRoot>> bone_roots;
	std::vector<Skeleton *> skeletons;
	// bone_values[animation][bone][key], bone_rotations likewise.
	std::vector<std::vector<std::vector<float>>> bone_values;
	std::vector<std::vector<std::vector<Quat>>> bone_rotations;
	std::vector<float> bone_weights;
};

Ref<BenchBlendRoot> blend_root(const std::vector<StringName> &p_names, const std::vector<float> &p_weights) {
	Ref<BenchBlendRoot> root;
	root.create_new();
	root->animations = p_names;
	root->weights = p_weights;
	root->length = PLAYER_LENGTH;
	root->position = 0.1f;
	return root;
}

TreeRig &tree_rig() {
	static TreeRig *instance = []() {
		rig();
		TreeRig *r = new TreeRig;
		r->property.push_back("value");
		r->parent = new_object<Node>();
		r->parent->post_initialize();
		AnimationPlayer *player = new_object<AnimationPlayer>();
		player->post_initialize();
		player->set_name("Player");
		player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
		r->parent->add_child(player);
		for (int k = 0; k < PLAYER_KEYS; k++) {
			r->times.push_back(key_time(k));
		}
		std::vector<StringName> names;
		for (int t = 0; t < TREE_TRACKS; t++) {
			BenchNode *n = new_object<BenchNode>();
			n->post_initialize();
			n->set_name(String("T") + String::num(t));
			r->parent->add_child(n);
			r->nodes.push_back(n);
		}
		r->values.resize(TREE_ANIMATIONS);
		for (int a = 0; a < TREE_ANIMATIONS; a++) {
			Ref<Animation> anim;
			anim.create_new();
			anim->set_length(PLAYER_LENGTH);
			anim->set_loop(true);
			for (int t = 0; t < TREE_TRACKS; t++) {
				anim->add_track(Animation::TYPE_VALUE);
				anim->track_set_path(t, NodePath(String("T") + String::num(t) + ":value"));
				std::vector<float> values;
				for (int k = 0; k < PLAYER_KEYS; k++) {
					values.push_back(key_value(t + a * 17, k));
					anim->track_insert_key(t, key_time(k), values.back());
				}
				r->values[size_t(a)].push_back(values);
			}
			names.push_back(StringName(String("a") + String::num(a)));
			player->add_animation(names.back(), anim);
			r->weights.push_back(0.05f + 0.1f * a);
		}
		r->tree = new_object<AnimationTree>();
		r->tree->post_initialize();
		r->parent->add_child(r->tree);
		r->tree->set_animation_player(NodePath("../Player"));
		r->root = blend_root(names, r->weights);
		r->tree->set_tree_root(r->root);
		r->tree->advance(PLAYER_STEP);

		r->bone_parent = new_object<Node>();
		r->bone_parent->post_initialize();
		std::vector<Ref<Animation>> poses;
		std::vector<StringName> pose_names;
		r->bone_values.resize(TREE_BONE_ANIMATIONS);
		r->bone_rotations.resize(TREE_BONE_ANIMATIONS);
		for (int a = 0; a < TREE_BONE_ANIMATIONS; a++) {
			Ref<Animation> pose;
			pose.create_new();
			pose->set_length(PLAYER_LENGTH);
			pose->set_loop(true);
			for (int b = 0; b < BONES; b++) {
				pose->add_track(Animation::TYPE_TRANSFORM);
				pose->track_set_path(b, NodePath(String("Skel:bone") + String::num(b)));
				std::vector<float> values;
				std::vector<Quat> rotations;
				for (int k = 0; k < PLAYER_KEYS; k++) {
					values.push_back(key_value(b + a * 11, k));
					rotations.push_back(key_rotation(b + a * 11, k));
					pose->transform_track_insert_key(b, key_time(k), Vector3(values.back(), 0, 0), rotations.back(),
							Vector3(1, 1, 1));
				}
				r->bone_values[size_t(a)].push_back(values);
				r->bone_rotations[size_t(a)].push_back(rotations);
			}
			poses.push_back(pose);
			pose_names.push_back(StringName(String("pose") + String::num(a)));
			r->bone_weights.push_back(0.1f + 0.2f * a);
		}
		for (int i = 0; i < TREE_RIGS; i++) {
			Node *holder = new_object<Node>();
			holder->post_initialize();
			r->bone_parent->add_child(holder);
			Skeleton *sk = new_object<Skeleton>();
			sk->post_initialize();
			sk->set_name("Skel");
			holder->add_child(sk);
			for (int b = 0; b < BONES; b++) {
				sk->add_bone(String("bone") + String::num(b));
			}
			AnimationPlayer *p = new_object<AnimationPlayer>();
			p->post_initialize();
			p->set_name("Player");
			p->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
			holder->add_child(p);
			for (int a = 0; a < TREE_BONE_ANIMATIONS; a++) {
				p->add_animation(pose_names[size_t(a)], poses[size_t(a)]);
			}
			AnimationTree *tree = new_object<AnimationTree>();
			tree->post_initialize();
			holder->add_child(tree);
			tree->set_animation_player(NodePath("../Player"));
			Ref<BenchBlendRoot> root = blend_root(pose_names, r->bone_weights);
			tree->set_tree_root(root);
			tree->advance(PLAYER_STEP);
			r->skeletons.push_back(sk);
			r->bone_trees.push_back(tree);
			r->bone_roots.push_back(root);
		}
		return r;
	}();
	return *instance;
}

void BM_TreeBlendPass(benchmark::State &state) {
	TreeRig &r = tree_rig();
	for (auto _ : state) {
		r.tree->advance(PLAYER_STEP);
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

void BM_TreeBlendReference(benchmark::State &state) {
	TreeRig &r = tree_rig();
	float time = 0.1f;
	std::vector<float> blended(TREE_TRACKS);
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (int a = 0; a < TREE_ANIMATIONS; a++) {
			const float w = r.weights[size_t(a)];
			for (int t = 0; t < TREE_TRACKS; t++) {
				// Each animation's keys are searched on their own, as the animations' tracks are.
				float c = 0;
				const int idx = plain_pair(r.times, time, c);
				const int to = std::min(idx + 1, PLAYER_KEYS - 1);
				const std::vector<float> &v = r.values[size_t(a)][size_t(t)];
				const float sample = v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]);
				float &acc = blended[size_t(t)];
				if (a == 0) {
					acc = sample;
				}
				acc = acc + (sample - acc) * w;
			}
		}
		for (int t = 0; t < TREE_TRACKS; t++) {
			r.nodes[size_t(t)]->set_indexed(r.property, blended[size_t(t)]);
		}
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

// Apart from the target: the same plain loop, but sampling through
// Animation::value_track_interpolate and blending with Variant::interpolate, which the
// tree must use. It shows what the tree adds over those two.
void BM_TreeBlendSamplerReference(benchmark::State &state) {
	TreeRig &r = tree_rig();
	AnimationPlayer *player = Object::cast_to<AnimationPlayer>(r.parent->get_node(NodePath("Player")));
	std::vector<Ref<Animation>> animations;
	for (int a = 0; a < TREE_ANIMATIONS; a++) {
		animations.push_back(player->get_animation(StringName(String("a") + String::num(a))));
	}
	float time = 0.1f;
	std::vector<Variant> blended(TREE_TRACKS);
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (int a = 0; a < TREE_ANIMATIONS; a++) {
			const float w = r.weights[size_t(a)];
			const Animation *anim = animations[size_t(a)].ptr();
			for (int t = 0; t < TREE_TRACKS; t++) {
				const Variant sample = anim->value_track_interpolate(t, time);
				Variant &acc = blended[size_t(t)];
				if (a == 0) {
					acc = sample;
				}
				Variant::interpolate(acc, sample, w, acc);
			}
		}
		for (int t = 0; t < TREE_TRACKS; t++) {
			r.nodes[size_t(t)]->set_indexed(r.property, blended[size_t(t)]);
		}
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

void BM_TreeBones(benchmark::State &state) {
	TreeRig &r = tree_rig();
	for (auto _ : state) {
		for (AnimationTree *tree : r.bone_trees) {
			tree->advance(PLAYER_STEP);
		}
	}
	benchmark::DoNotOptimize(r.skeletons[0]->get_bone_pose(0));
}

void BM_TreeBonesReference(benchmark::State &state) {
	TreeRig &r = tree_rig();
	float time = 0.1f;
	struct Accum {
		Vector3 loc;
		Quat rot;
		float weight_sum = 0;
		Vector3 scale;
	};
	std::vector<Accum> accums(BONES);
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		for (Skeleton *sk : r.skeletons) {
			for (int a = 0; a < TREE_BONE_ANIMATIONS; a++) {
				const float w = r.bone_weights[size_t(a)];
				for (int b = 0; b < BONES; b++) {
					float c = 0;
					const int idx = plain_pair(r.times, time, c);
					const int to = std::min(idx + 1, PLAYER_KEYS - 1);
					const std::vector<float> &v = r.bone_values[size_t(a)][size_t(b)];
					const std::vector<Quat> &q = r.bone_rotations[size_t(a)][size_t(b)];
					const Vector3 loc(v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]), 0, 0);
					const Quat rot = q[size_t(idx)].slerp(q[size_t(to)], c);
					const Vector3 scale = Vector3(1, 1, 1) + (Vector3(1, 1, 1) - Vector3(1, 1, 1)) * c;
					Accum &acc = accums[size_t(b)];
					if (a == 0) {
						acc.loc = loc;
						acc.rot = rot;
						acc.weight_sum = 0;
						acc.scale = scale;
					}
					acc.loc = acc.loc + (loc - acc.loc) * w;
					if (acc.weight_sum == 0) {
						acc.rot = rot;
						acc.weight_sum = w;
					} else {
						const float total = acc.weight_sum + w;
						acc.rot = rot.slerp(acc.rot, acc.weight_sum / total).normalized();
						acc.weight_sum = total;
					}
					acc.scale = acc.scale + (scale - acc.scale) * w;
				}
			}
			for (int b = 0; b < BONES; b++) {
				const Accum &acc = accums[size_t(b)];
				sk->set_bone_pose(b, Transform(Basis::compose_rotation_scale(acc.rot, acc.scale), acc.loc));
			}
		}
	}
	benchmark::DoNotOptimize(r.skeletons[0]->get_bone_pose(0));
}

} // namespace

// ---- Blend trees ----
//
// One pass of a blend tree chaining 16 Blend2 nodes over 17 animations of 100 float value
// tracks (node i blends the chain so far with animation i + 1), against a plain loop that
// computes the same 17 weights, samples the same keys and blends them into a std::vector.
// And 1,000 writes of the nodes' amounts through the tree's "parameters/" properties,
// against the same values written into a HashMap keyed by StringName.

const int CHAIN_BLENDS = 16;
const int CHAIN_TRACKS = 100;

struct ChainRig {
	Node *parent = nullptr;
	AnimationTree *tree = nullptr;
	std::vector<BenchNode *> nodes;
	std::vector<float> times;
	// values[animation][track][key]
	std::vector<std::vector<std::vector<float>>> values;
	std::vector<float> amounts;
	std::vector<StringName> amount_names;
};

ChainRig &chain_rig() {
	static ChainRig *instance = []() {
		rig();
		ChainRig *r = new ChainRig;
		r->parent = new_object<Node>();
		r->parent->post_initialize();
		AnimationPlayer *player = new_object<AnimationPlayer>();
		player->post_initialize();
		player->set_name("Player");
		player->set_animation_process_mode(AnimationPlayer::ANIMATION_PROCESS_MANUAL);
		r->parent->add_child(player);
		for (int k = 0; k < PLAYER_KEYS; k++) {
			r->times.push_back(key_time(k));
		}
		for (int t = 0; t < CHAIN_TRACKS; t++) {
			BenchNode *n = new_object<BenchNode>();
			n->post_initialize();
			n->set_name(String("T") + String::num(t));
			r->parent->add_child(n);
			r->nodes.push_back(n);
		}
		Ref<AnimationNodeBlendTree> graph;
		graph.create_new();
		r->values.resize(CHAIN_BLENDS + 1);
		for (int a = 0; a <= CHAIN_BLENDS; a++) {
			Ref<Animation> anim;
			anim.create_new();
			anim->set_length(PLAYER_LENGTH);
			anim->set_loop(true);
			for (int t = 0; t < CHAIN_TRACKS; t++) {
				anim->add_track(Animation::TYPE_VALUE);
				anim->track_set_path(t, NodePath(String("T") + String::num(t) + ":value"));
				std::vector<float> values;
				for (int k = 0; k < PLAYER_KEYS; k++) {
					values.push_back(key_value(t + a * 13, k));
					anim->track_insert_key(t, key_time(k), values.back());
				}
				r->values[size_t(a)].push_back(values);
			}
			const String name = String("a") + String::num(a);
			player->add_animation(name, anim);
			Ref<AnimationNodeAnimation> leaf;
			leaf.create_new();
			leaf->set_animation(name);
			graph->add_node(name, leaf);
		}
		for (int i = 0; i < CHAIN_BLENDS; i++) {
			const String name = String("b") + String::num(i);
			Ref<AnimationNodeBlend2> blend;
			blend.create_new();
			graph->add_node(name, blend);
			graph->connect_node(name, 0, i == 0 ? String("a0") : String("b") + String::num(i - 1));
			graph->connect_node(name, 1, String("a") + String::num(i + 1));
			r->amounts.push_back(0.2f + 0.03f * i);
			r->amount_names.push_back(StringName(String("parameters/") + name + "/blend_amount"));
		}
		graph->connect_node("output", 0, String("b") + String::num(CHAIN_BLENDS - 1));
		r->tree = new_object<AnimationTree>();
		r->tree->post_initialize();
		r->parent->add_child(r->tree);
		r->tree->set_animation_player(NodePath("../Player"));
		r->tree->set_tree_root(graph);
		for (int i = 0; i < CHAIN_BLENDS; i++) {
			r->tree->set(r->amount_names[size_t(i)], r->amounts[size_t(i)]);
		}
		r->tree->advance(PLAYER_STEP);
		// A pass that is not valid applies nothing and would be measured for nothing.
		if (!r->tree->get_process_state().graph_valid) {
			abort();
		}
		return r;
	}();
	return *instance;
}

void BM_BlendChainPass(benchmark::State &state) {
	ChainRig &r = chain_rig();
	for (auto _ : state) {
		r.tree->advance(PLAYER_STEP);
	}
	benchmark::DoNotOptimize(r.nodes[0]->get_value());
}

void BM_BlendChainReference(benchmark::State &state) {
	ChainRig &r = chain_rig();
	float time = 0.1f;
	std::vector<float> blended(CHAIN_TRACKS);
	std::vector<float> weights(CHAIN_BLENDS + 1);
	for (auto _ : state) {
		time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
		// Walking the chain down from the output: node i gives 1 - a to what it blends so
		// far and a to animation i + 1.
		float carried = 1.0f;
		for (int i = CHAIN_BLENDS - 1; i >= 0; i--) {
			weights[size_t(i + 1)] = carried * r.amounts[size_t(i)];
			carried = carried * (1.0f - r.amounts[size_t(i)]);
		}
		weights[0] = carried;
		for (int a = 0; a <= CHAIN_BLENDS; a++) {
			const float w = weights[size_t(a)];
			for (int t = 0; t < CHAIN_TRACKS; t++) {
				float c = 0;
				const int idx = plain_pair(r.times, time, c);
				const int to = std::min(idx + 1, PLAYER_KEYS - 1);
				const std::vector<float> &v = r.values[size_t(a)][size_t(t)];
				const float sample = v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]);
				float &acc = blended[size_t(t)];
				if (a == 0) {
					acc = sample;
				}
				acc = acc + (sample - acc) * w;
			}
		}
		benchmark::DoNotOptimize(blended.data());
	}
}

void BM_ParameterWrites(benchmark::State &state) {
	ChainRig &r = chain_rig();
	for (auto _ : state) {
		for (int i = 0; i < 1000; i++) {
			r.tree->set(r.amount_names[size_t(i % CHAIN_BLENDS)], float(i) * 0.001f);
		}
	}
	benchmark::DoNotOptimize(r.tree);
}

void BM_ParameterWritesReference(benchmark::State &state) {
	ChainRig &r = chain_rig();
	HashMap<StringName, Variant> values;
	for (int i = 0; i < CHAIN_BLENDS; i++) {
		values[r.amount_names[size_t(i)]] = Variant(0.0f);
	}
	for (auto _ : state) {
		for (int i = 0; i < 1000; i++) {
			values[r.amount_names[size_t(i % CHAIN_BLENDS)]] = float(i) * 0.001f;
		}
		benchmark::DoNotOptimize(values.size());
	}
}

// ---- AnimationTreePlayer steps ----
//
// 1,000 steps of the older tree player whose graph (a blend2 over two blend4 nodes) plays
// the tree rig's 8 animations of 200 float value tracks on the same 200 nodes, against a
// plain loop that samples the same keys, adds each sample times the same weight to a
// double per target, as the player sums, and calls Object::set_indexed on the same
// properties.

const int TREE_PLAYER_STEPS = 1000;
const Vector2 TREE_PLAYER_BLEND4(0.25f, 0.75f);

struct TreePlayerRig {
	AnimationTreePlayer *player = nullptr;
	std::vector<float> weights;
	std::vector<Ref<Animation>> animations;
};

TreePlayerRig &tree_player_rig() {
	static TreePlayerRig *instance = []() {
		TreeRig &tree = tree_rig();
		TreePlayerRig *r = new TreePlayerRig;
		AnimationPlayer *source = Object::cast_to<AnimationPlayer>(tree.parent->get_node(NodePath("Player")));
		AnimationTreePlayer *p = new_object<AnimationTreePlayer>();
		p->post_initialize();
		tree.parent->add_child(p);
		p->add_node(AnimationTreePlayer::NODE_BLEND2, "mix");
		p->blend2_node_set_amount("mix", 0.5f);
		for (int g = 0; g < 2; g++) {
			const StringName group = String("group") + String::num(g);
			p->add_node(AnimationTreePlayer::NODE_BLEND4, group);
			p->blend4_node_set_amount(group, TREE_PLAYER_BLEND4);
			p->connect_nodes(group, "mix", g);
			for (int i = 0; i < 4; i++) {
				const int a = g * 4 + i;
				const StringName name = String("a") + String::num(a);
				p->add_node(AnimationTreePlayer::NODE_ANIMATION, name);
				r->animations.push_back(source->get_animation(name));
				p->animation_node_set_animation(name, r->animations.back());
				p->connect_nodes(name, group, i);
				const float x = TREE_PLAYER_BLEND4.x;
				const float y = TREE_PLAYER_BLEND4.y;
				const float own[4] = { 1.0f - x, x, 1.0f - y, y };
				r->weights.push_back(own[i] * 0.5f);
			}
		}
		p->connect_nodes("mix", "out", 0);
		p->advance(0);
		p->advance(0.1f);
		r->player = p;
		return r;
	}();
	return *instance;
}

void BM_TreePlayerSteps(benchmark::State &state) {
	TreeRig &tree = tree_rig();
	TreePlayerRig &r = tree_player_rig();
	for (auto _ : state) {
		for (int s = 0; s < TREE_PLAYER_STEPS; s++) {
			r.player->advance(PLAYER_STEP);
		}
	}
	benchmark::DoNotOptimize(tree.nodes[0]->get_value());
}

void BM_TreePlayerReference(benchmark::State &state) {
	TreeRig &tree = tree_rig();
	TreePlayerRig &r = tree_player_rig();
	float time = 0.1f;
	std::vector<double> sums(TREE_TRACKS);
	for (auto _ : state) {
		for (int s = 0; s < TREE_PLAYER_STEPS; s++) {
			time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
			std::fill(sums.begin(), sums.end(), 0.0);
			for (int a = 0; a < TREE_ANIMATIONS; a++) {
				const float w = r.weights[size_t(a)];
				for (int t = 0; t < TREE_TRACKS; t++) {
					float c = 0;
					const int idx = plain_pair(tree.times, time, c);
					const int to = std::min(idx + 1, PLAYER_KEYS - 1);
					const std::vector<float> &v = tree.values[size_t(a)][size_t(t)];
					const float sample = v[size_t(idx)] + c * (v[size_t(to)] - v[size_t(idx)]);
					sums[size_t(t)] += double(sample) * double(w);
				}
			}
			for (int t = 0; t < TREE_TRACKS; t++) {
				tree.nodes[size_t(t)]->set_indexed(tree.property, sums[size_t(t)]);
			}
		}
	}
	benchmark::DoNotOptimize(tree.nodes[0]->get_value());
}


// Not the target's reference, reported apart: the plain loop above, but sampling through
// Animation::value_track_interpolate as the player has to.
void BM_TreePlayerSamplerReference(benchmark::State &state) {
	TreeRig &tree = tree_rig();
	TreePlayerRig &r = tree_player_rig();
	float time = 0.1f;
	std::vector<double> sums(TREE_TRACKS);
	for (auto _ : state) {
		for (int s = 0; s < TREE_PLAYER_STEPS; s++) {
			time = std::fmod(time + PLAYER_STEP, PLAYER_LENGTH);
			std::fill(sums.begin(), sums.end(), 0.0);
			for (int a = 0; a < TREE_ANIMATIONS; a++) {
				const double w = r.weights[size_t(a)];
				const Animation *anim = r.animations[size_t(a)].ptr();
				for (int t = 0; t < TREE_TRACKS; t++) {
					sums[size_t(t)] += double(anim->value_track_interpolate(t, time)) * w;
				}
			}
			for (int t = 0; t < TREE_TRACKS; t++) {
				tree.nodes[size_t(t)]->set_indexed(tree.property, sums[size_t(t)]);
			}
		}
	}
	benchmark::DoNotOptimize(tree.nodes[0]->get_value());
}

BENCHMARK(BM_LinearTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearRecordsReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BezierTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BezierReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerFadeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerFadeReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerFadeOwnTimesReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerFadeSamplerReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerBones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerBonesReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeBlendPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeBlendReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeBlendSamplerReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeBones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeBonesReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendChainPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendChainReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParameterWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParameterWritesReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreePlayerSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreePlayerReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreePlayerSamplerReference)->Unit(benchmark::kMillisecond);
