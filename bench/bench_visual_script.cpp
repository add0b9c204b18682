#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <time.h>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "tests/modules/visual_script/visual_script_test_nodes.h"

// The stored form of a visual script against plain references, in the same run. The
// script has 100 functions of 100 nodes each (an entry node and 99 fixed-port nodes),
// 100 sequence and 100 data connections per function: 20,000 connections. Each round runs
// both sides once, interleaved; the medians of the rounds' CPU times are compared:
// - reading the "data" dictionary (`_set_data`), against reading the same dictionary into
//   std::map and std::set under the same ids and keys, with one Object::connect per node;
// - writing it (`_get_data`), against the same walk over those containers appending to
//   Arrays.
// Ratios: the counters ratio (ours over the reference).

namespace {

constexpr int ROUNDS = 7;
constexpr int FUNCTIONS = 100;
constexpr int NODES = 100;

double cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

template <class F>
double timed(F p_work) {
	const double start = cpu_seconds();
	p_work();
	return cpu_seconds() - start;
}

void classes_up() {
	static bool up = false;
	if (!up) {
		up = true;
		register_core_types();
		atexit(unregister_core_types);
		ClassDB::register_class<VisualScript>();
		ClassDB::register_virtual_class<VisualScriptNode>();
		ClassDB::register_class<VisualScriptFunction>();
		ClassDB::register_class<VisualScriptTestFixedNode>();
	}
}

// The benchmark's script, built through the editing operations.
Ref<VisualScript> big_script() {
	Ref<VisualScript> s;
	s.create_new();
	for (int f = 0; f < FUNCTIONS; f++) {
		const StringName name = "function_" + String::from_int64(f);
		s->add_function(name);
		const int base = f * NODES;
		Ref<VisualScriptFunction> entry;
		entry.create_new();
		s->add_node(name, base, entry, Vector2(0, 0));
		for (int n = 1; n < NODES; n++) {
			Ref<VisualScriptTestFixedNode> node;
			node.create_new();
			s->add_node(name, base + n, node, Vector2(float(n * 10), float(n % 7)));
		}
		for (int n = 0; n < NODES; n++) {
			s->sequence_connect(name, base + n, n & 1, base + (n + 1) % NODES);
			s->data_connect(name, base + (n + 3) % NODES, 0, base + n, n & 1);
		}
	}
	return s;
}

// What the reference keeps: the same fields in libstdc++ containers.
struct PlainNode {
	Vector2 position;
	Ref<VisualScriptNode> node;
};
struct PlainFunction {
	std::map<int, PlainNode> nodes;
	std::set<uint64_t> sequence_connections;
	std::set<uint64_t> data_connections;
	int function_id = -1;
	Vector2 scroll;
};
typedef std::map<StringName, PlainFunction> PlainScript;

void plain_read(const Dictionary &p_data, Object *p_target, PlainScript &r_script) {
	const Array funcs = p_data.get_or_nil("functions");
	for (int i = 0; i < funcs.size(); i++) {
		const Dictionary fd = funcs[i];
		PlainFunction &func = r_script[StringName(fd.get_or_nil("name"))];
		func.scroll = fd.get_or_nil("scroll");
		const Array nodes = fd.get_or_nil("nodes");
		for (int k = 0; k + 2 < nodes.size(); k += 3) {
			const int id = nodes[k];
			const Ref<VisualScriptNode> node = Ref<VisualScriptNode>::from_variant(nodes[k + 2]);
			Vector<Variant> binds;
			binds.push_back(id);
			node->connect("ports_changed", p_target, "_node_ports_changed", binds);
			if (Object::cast_to<VisualScriptFunction>(node.ptr())) {
				func.function_id = id;
			}
			PlainNode &entry = func.nodes[id];
			entry.position = nodes[k + 1];
			entry.node = node;
		}
		const Array sequence = fd.get_or_nil("sequence_connections");
		for (int k = 0; k + 2 < sequence.size(); k += 3) {
			func.sequence_connections.insert(uint64_t(int(sequence[k])) | (uint64_t(int(sequence[k + 1])) << 24) |
					(uint64_t(int(sequence[k + 2])) << 40));
		}
		const Array data = fd.get_or_nil("data_connections");
		for (int k = 0; k + 3 < data.size(); k += 4) {
			func.data_connections.insert(uint64_t(int(data[k])) | (uint64_t(int(data[k + 1])) << 24) |
					(uint64_t(int(data[k + 2])) << 32) | (uint64_t(int(data[k + 3])) << 56));
		}
	}
}

void plain_release(PlainScript &r_script, Object *p_target) {
	for (auto &f : r_script) {
		for (auto &n : f.second.nodes) {
			n.second.node->disconnect("ports_changed", p_target, "_node_ports_changed");
		}
	}
	r_script.clear();
}

Dictionary plain_write(const PlainScript &p_script) {
	Dictionary d;
	d["base_type"] = "Object";
	d["variables"] = Array();
	d["signals"] = Array();
	Array funcs;
	for (const auto &f : p_script) {
		Dictionary fd;
		fd["name"] = String(f.first);
		fd["function_id"] = f.second.function_id;
		fd["scroll"] = f.second.scroll;
		Array nodes;
		for (const auto &n : f.second.nodes) {
			nodes.push_back(n.first);
			nodes.push_back(n.second.position);
			nodes.push_back(n.second.node);
		}
		fd["nodes"] = nodes;
		Array sequence;
		for (uint64_t key : f.second.sequence_connections) {
			sequence.push_back(int(key & 0xFFFFFF));
			sequence.push_back(int((key >> 24) & 0xFFFF));
			sequence.push_back(int(key >> 40));
		}
		fd["sequence_connections"] = sequence;
		Array data;
		for (uint64_t key : f.second.data_connections) {
			data.push_back(int(key & 0xFFFFFF));
			data.push_back(int((key >> 24) & 0xFF));
			data.push_back(int((key >> 32) & 0xFFFFFF));
			data.push_back(int(key >> 56));
		}
		fd["data_connections"] = data;
		funcs.push_back(fd);
	}
	d["functions"] = funcs;
	d["is_tool_script"] = false;
	d["vs_unify"] = true;
	return d;
}

void BM_SetData(benchmark::State &p_state) {
	classes_up();
	const Dictionary data = Dictionary(big_script()->get("data"));
	std::vector<double> ours, plain;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			{
				Ref<VisualScript> s;
				s.create_new();
				ours.push_back(timed([&] { s->set("data", data); }));
			}
			Ref<VisualScript> target;
			target.create_new();
			PlainScript script;
			plain.push_back(timed([&] { plain_read(data, target.ptr(), script); }));
			plain_release(script, target.ptr());
		}
	}
	p_state.SetIterationTime(median(ours));
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_SetData)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetData(benchmark::State &p_state) {
	classes_up();
	const Ref<VisualScript> s = big_script();
	Ref<VisualScript> target;
	target.create_new();
	PlainScript script;
	plain_read(s->get("data"), target.ptr(), script);
	std::vector<double> ours, plain;
	int64_t sizes = 0;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			Dictionary written;
			ours.push_back(timed([&] { written = s->get("data"); }));
			sizes += written.size();
			Dictionary plain_written;
			plain.push_back(timed([&] { plain_written = plain_write(script); }));
			sizes += plain_written.size();
		}
	}
	plain_release(script, target.ptr());
	benchmark::DoNotOptimize(sizes);
	p_state.SetIterationTime(median(ours));
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_GetData)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
