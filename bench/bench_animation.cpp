#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/string_name.h"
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
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Animation>();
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

} // namespace

BENCHMARK(BM_LinearTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearRecordsReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BezierTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BezierReference)->Unit(benchmark::kMillisecond);
