// The state machine and the 2D blend space against their references, in one run:
// - travel searches between 256 random pairs of states of a 64-state machine (three
//   transitions out of each state), against networkx's astar_path over the same graph
//   (bench_animation_graph.py, run as its own process; its CPU time is its own);
// - the blend triangle and weights of a 64-point 2D blend space for 10,000 positions,
//   against a plain loop over the same triangulation that finds the triangle holding each
//   position by its barycentric coordinates (the nearest edge point when none does).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and compare the medians: the travel row reports
// engine_cpu_ms, reference_cpu_ms and their ratio as counters.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "scene/animation/animation_blend_space_2d.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/register_scene_types.h"

namespace {

const int STATES = 64;
// An upper bound for each state: a draw that lands on the state itself or repeats an existing
// transition is dropped, not redrawn.
const int OUT_TRANSITIONS = 3;
// Split evenly over 16 sources, 256 / 16 = 16 targets each. The script is sent this number ahead
// of the pairs, so it must stay a multiple of 16 to match the lines written.
const int PAIRS = 256;
const int POINTS = 64;
const int POSITIONS = 10000;

// A fixed linear congruential sequence, so that both sides see the same graph.
struct Sequence {
	uint32_t state = 136;
	uint32_t next() {
		state = state * 1664525u + 1013904223u;
		// The low bits of such a sequence repeat quickly (the lowest merely alternates), and
		// callers take small remainders, so the bottom eight bits are dropped.
		return state >> 8;
	}
	// In steps of one millionth from 0 up to 0.999999, so 1 is never returned.
	float unit() { return float(next() % 1000000) / 1000000.0f; }
};

// Counts only the calling thread's processor time; waiting for a child process adds nothing to it.
double thread_cpu_ms() {
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;

// Undoes engine_up() in reverse order: the two objects are freed while their types are still
// registered.
void engine_down() {
	free_object(message_queue);
	free_object(settings);
	unregister_scene_types();
	unregister_core_types();
}

// Both rigs call this, and whichever is built first does the registration; later calls return at
// once, so the exit handler is registered once.
void engine_up() {
	static bool up = false;
	if (up) {
		return;
	}
	up = true;
	register_core_types();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	atexit(engine_down);
}

String state_name(int p_index) {
	return String("s") + String::from_int64(p_index);
}

struct TravelRig {
	Node *parent = nullptr;
	AnimationTree *tree = nullptr;
	Ref<AnimationNodeStateMachine> machine;
	Ref<AnimationNodeStateMachinePlayback> playback;
	// The pairs grouped by their source: the machine has to stand in it first.
	std::vector<std::pair<int, std::vector<int>>> pairs;
	std::string reference_input;
};

// Built on the first call and shared by every later run. The text for the script is written
// alongside the machine, in this order: state count, positions, edge count, edges as source,
// target and priority, pair count, pairs.
TravelRig &travel_rig() {
	static TravelRig *instance = []() {
		engine_up();
		TravelRig *r = new TravelRig;
		Sequence seq;
		std::ostringstream input;
		r->machine.create_new();
		input << STATES << "\n";
		for (int i = 0; i < STATES; i++) {
			// Whole numbers below 1000 print exactly at the stream's default precision, so the
			// script reads the very positions the machine holds.
			const Vector2 position(float(seq.next() % 1000), float(seq.next() % 1000));
			Ref<AnimationRootNode> node;
			node.create_new();
			r->machine->add_node(state_name(i), node, position);
			input << position.x << " " << position.y << "\n";
		}
		// Edges are collected apart because their count has to precede them and is known only once
		// the dropped draws are out.
		std::ostringstream edges;
		int edge_count = 0;
		for (int i = 0; i < STATES; i++) {
			for (int k = 0; k < OUT_TRANSITIONS; k++) {
				const int to = int(seq.next() % STATES);
				if (to == i || r->machine->has_transition(state_name(i), state_name(to))) {
					continue;
				}
				Ref<AnimationNodeStateMachineTransition> t;
				t.create_new();
				t->set_priority(1 + int(seq.next() % 3));
				r->machine->add_transition(state_name(i), state_name(to), t);
				edges << i << " " << to << " " << t->get_priority() << "\n";
				edge_count++;
			}
		}
		input << edge_count << "\n"
			  << edges.str() << PAIRS << "\n";
		const int per_source = PAIRS / 16;
		for (int s = 0; s < 16; s++) {
			const int from = int(seq.next() % STATES);
			std::vector<int> targets;
			for (int k = 0; k < per_source; k++) {
				int to = int(seq.next() % STATES);
				// A search from a state to itself is moved on to the next state, wrapping at the
				// end: source 63 drawn as its own target becomes 0.
				if (to == from) {
					to = (to + 1) % STATES;
				}
				targets.push_back(to);
				input << from << " " << to << "\n";
			}
			r->pairs.push_back({ from, targets });
		}
		r->reference_input = input.str();

		r->parent = new_object<Node>();
		r->parent->post_initialize();
		AnimationPlayer *player = new_object<AnimationPlayer>();
		player->post_initialize();
		player->set_name("Player");
		r->parent->add_child(player);
		r->tree = new_object<AnimationTree>();
		r->tree->post_initialize();
		r->parent->add_child(r->tree);
		// Relative to the tree: up to the shared parent, then down to its sibling. The name given
		// to the player above must match.
		r->tree->set_animation_player(NodePath("../Player"));
		r->tree->set_tree_root(r->machine);
		r->tree->set_active(true);
		r->tree->advance(0.1f);
		r->playback = Ref<AnimationNodeStateMachinePlayback>::from_variant(r->tree->get("parameters/playback"));
		return r;
	}();
	return *instance;
}

// Returns the milliseconds the script prints, or -1 on failure; r_found receives the second number
// it prints.
double reference_travel_ms(const TravelRig &p_rig, int &r_found) {
	const std::string input_path = "/tmp/zarvo_bench_animation_graph_" + std::to_string(getpid()) + ".in";
	FILE *f = fopen(input_path.c_str(), "wb");
	if (!f) {
		return -1;
	}
	fwrite(p_rig.reference_input.data(), 1, p_rig.reference_input.size(), f);
	fclose(f);
	const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_animation_graph.py < " + input_path;
	FILE *p = popen(command.c_str(), "r");
	double ms = -1;
	// popen can succeed even when Python or the script fails, since it only starts a shell.
	// Failure therefore shows up here, as fewer than two numbers read.
	if (!p || fscanf(p, "%lf %d", &ms, &r_found) != 2) {
		ms = -1;
	}
	if (p) {
		pclose(p);
	}
	// Removed only after pclose has waited for the script, which reads this file as its standard
	// input.
	remove(input_path.c_str());
	return ms;
}

void BM_StateMachineTravel(benchmark::State &p_state) {
	TravelRig &r = travel_rig();
	for (auto _ : p_state) {
		double engine = 0;
		int found = 0;
		for (const auto &group : r.pairs) {
			r.playback->start(state_name(group.first));
			r.tree->advance(0.1f);
			// The clock starts after the machine has been put in the source state, and is read
			// once per group, so its cost is spread over 16 searches. Building each target's name
			// is inside the timed span.
			const double t0 = thread_cpu_ms();
			for (int to : group.second) {
				if (r.playback->_travel(r.machine.ptr(), state_name(to))) {
					// A found path of 3 entries adds 4; a failed search adds nothing.
					found += r.playback->get_travel_path().size() + 1;
				}
			}
			engine += thread_cpu_ms() - t0;
		}
		int reference_found = 0;
		const double reference = reference_travel_ms(r, reference_found);
		if (reference < 0) {
			p_state.SkipWithError("bench_animation_graph.py did not run (python3-networkx)");
			return;
		}
		p_state.counters["engine_cpu_ms"] = engine;
		p_state.counters["reference_cpu_ms"] = reference;
		p_state.counters["ratio"] = engine / reference;
		p_state.counters["engine_path_states"] = found;
		p_state.counters["reference_path_states"] = reference_found;
	}
}
// The body does its own timing and overwrites the counters on each pass, so one iteration is
// enough. The row's wall time also covers the setup and the script.
BENCHMARK(BM_StateMachineTravel)->Iterations(1)->Unit(benchmark::kMillisecond);

struct SpaceRig {
	Ref<AnimationNodeBlendSpace2D> space;
	std::vector<Vector2> positions;
	// The same triangulation, read out for the plain loop.
	std::vector<Vector2> points;
	std::vector<int> corners;
};

SpaceRig &space_rig() {
	static SpaceRig *instance = []() {
		engine_up();
		SpaceRig *r = new SpaceRig;
		Sequence seq;
		r->space.create_new();
		// Point 10 is column 2, row 1, so its x lies between 2.2 / 8 = 0.275 and 2.8 / 8 = 0.35.
		// The margins keep points of different cells apart.
		for (int i = 0; i < POINTS; i++) {
			// A jittered 8 x 8 grid over the unit square.
			const Vector2 p((float(i % 8) + 0.2f + 0.6f * seq.unit()) / 8.0f,
					(float(i / 8) + 0.2f + 0.6f * seq.unit()) / 8.0f);
			Ref<AnimationRootNode> node;
			node.create_new();
			r->space->add_blend_point(node, p);
			// Kept in the order the blend points are added, because the corner indices read below
			// are used to index this list.
			r->points.push_back(p);
		}
		r->space->_update_triangles();
		for (int t = 0; t < r->space->get_triangle_count(); t++) {
			for (int c = 0; c < 3; c++) {
				r->corners.push_back(r->space->get_triangle_point(t, c));
			}
		}
		// Points reach only from 0.025 to 0.975 on each axis, so positions near the border of the
		// square fall outside every triangle and exercise the nearest-edge case.
		for (int i = 0; i < POSITIONS; i++) {
			r->positions.push_back(Vector2(seq.unit(), seq.unit()));
		}
		return r;
	}();
	return *instance;
}

void BM_BlendSpace2DWeights(benchmark::State &p_state) {
	SpaceRig &r = space_rig();
	for (auto _ : p_state) {
		float sum = 0;
		for (const Vector2 &p : r.positions) {
			int triangle;
			float weights[3];
			r.space->find_blend_triangle(p, triangle, weights);
			sum += weights[0] + float(triangle);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_BlendSpace2DWeights)->Unit(benchmark::kMillisecond);

void BM_BlendSpace2DWeightsReference(benchmark::State &p_state) {
	SpaceRig &r = space_rig();
	const int triangles = int(r.corners.size() / 3);
	for (auto _ : p_state) {
		float sum = 0;
		for (const Vector2 &p : r.positions) {
			int found = -1;
			float weights[3] = { 0, 0, 0 };
			for (int t = 0; t < triangles && found == -1; t++) {
				const Vector2 a = r.points[size_t(r.corners[size_t(t * 3)])];
				const Vector2 b = r.points[size_t(r.corners[size_t(t * 3 + 1)])];
				const Vector2 c = r.points[size_t(r.corners[size_t(t * 3 + 2)])];
				const Vector2 v0 = b - a, v1 = c - a, v2 = p - a;
				const float d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1);
				const float d20 = v2.dot(v0), d21 = v2.dot(v1);
				const float denom = d00 * d11 - d01 * d01;
				// Zero when the corners lie on one line; such a triangle has no area and would
				// cause a division by zero.
				if (denom == 0) {
					continue;
				}
				// Solves p = a + v * (b - a) + w * (c - a). With a (0, 0), b (1, 0), c (0, 1) and
				// p (0.25, 0.5), v is 0.25, w is 0.5 and a keeps 0.25.
				const float v = (d11 * d20 - d01 * d21) / denom;
				const float w = (d00 * d21 - d01 * d20) / denom;
				// The bounds are inclusive, so a position on a shared edge goes to the
				// lower-numbered triangle, where the search stops.
				if (v >= 0 && w >= 0 && v + w <= 1) {
					found = t;
					weights[0] = 1 - v - w;
					weights[1] = v;
					weights[2] = w;
				}
			}
			if (found == -1) {
				// Outside every triangle: the nearest point of any edge.
				float best = 1e30f;
				for (int t = 0; t < triangles; t++) {
					for (int e = 0; e < 3; e++) {
						const Vector2 s0 = r.points[size_t(r.corners[size_t(t * 3 + e)])];
						const Vector2 s1 = r.points[size_t(r.corners[size_t(t * 3 + (e + 1) % 3)])];
						const Vector2 n = s1 - s0;
						const float l2 = n.dot(n);
						// How far along the edge the position projects, as a fraction; the clamp
						// below keeps it between the two ends. An edge of no length uses its first
						// end.
						float d = l2 > 0 ? (p - s0).dot(n) / l2 : 0;
						d = d < 0 ? 0 : (d > 1 ? 1 : d);
						const Vector2 q = s0 + n * d;
						const float dist = (q - p).length();
						if (dist < best) {
							best = dist;
							found = t;
							// Only the edge's two corners carry weight. For edge 2 (corner 2 to
							// corner 0) and d = 0.25, the weights become 0.25, 0, 0.75.
							weights[0] = weights[1] = weights[2] = 0;
							weights[e] = 1 - d;
							weights[(e + 1) % 3] = d;
						}
					}
				}
			}
			sum += weights[0] + float(found);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_BlendSpace2DWeightsReference)->Unit(benchmark::kMillisecond);

} // namespace
