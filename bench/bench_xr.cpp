#include <benchmark/benchmark.h>

#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "main/input_default.h"
#include "modules/mobile_vr/mobile_vr_interface.h"
#include "scene/3d/arvr_nodes.h"
#include "scene/scene_string_names.h"
#include "servers/arvr_server.h"

// The XR part of one forced frame against the frame it must fit in, a 60 Hz frame
// (16.7 ms): the server's frame step with the mobile interface's sensor fusion, eight
// controller nodes following their trackers and reading sixteen buttons each, and the
// origin writing the world origin and placing its camera, then the commit mark. The
// counter "of_frame" is the fraction of the 60 Hz frame one such step takes (shown as a
// time: 0.1 % reads as 1ms).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for
// interleaved medians.

namespace {

// Sensors that always report: a slow turn, gravity and a field, so every fusion path runs.
class BenchSensors : public InputDefault {
	ZARVO_CLASS(BenchSensors, InputDefault);

public:
	Vector3 get_accelerometer() const override { return Vector3(0.1f, -9.7f, 0.2f); }
	Vector3 get_gyroscope() const override { return Vector3(0.3f, 0.2f, 0.1f); }
	Vector3 get_gravity() const override { return Vector3(0.0f, -9.8f, 0.1f); }
	Vector3 get_magnetometer() const override { return Vector3(20.0f, -5.0f, 40.0f); }
};

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<SpatialVelocityTracker>();
		ClassDB::register_class<Camera>();
		ClassDB::register_class<ARVRServer>();
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<ARVRPositionalTracker>();
		ClassDB::register_class<MobileVRInterface>();
		ClassDB::register_class<ARVRCamera>();
		ClassDB::register_class<ARVROrigin>();
		ClassDB::register_class<ARVRController>();
		ClassDB::register_class<InputDefault>();
		ClassDB::register_class<BenchSensors>();
		Node::init_node_hrcr();
	}
};

void BM_ForcedXRFrame(benchmark::State &state) {
	static EngineSetup setup;
	ARVRServer *server = new_object<ARVRServer>();
	BenchSensors *input = new_object<BenchSensors>();
	Ref<MobileVRInterface> vr;
	vr.create_new();
	server->add_interface(vr);
	vr->initialize();

	ARVROrigin *origin = new_object<ARVROrigin>();
	ARVRCamera *camera = new_object<ARVRCamera>();
	origin->add_child(camera);
	origin->set_tracked_camera(camera);
	std::vector<ARVRController *> controllers;
	for (int i = 0; i < 8; i++) {
		Ref<ARVRPositionalTracker> tracker;
		tracker.create_new();
		tracker->set_type(ARVRServer::TRACKER_CONTROLLER);
		tracker->set_joy_id(i);
		tracker->set_orientation(Basis(Vector3(0, 1, 0), 0.1f * float(i)));
		tracker->set_rw_position(Vector3(0.1f * float(i), 1.0f, -0.3f));
		server->add_tracker(tracker);
		input->joy_connection_changed(i, true, "Pad");
		input->joy_button_input(i, i, true);
		ARVRController *controller = new_object<ARVRController>();
		controller->set_controller_id(tracker->get_tracker_id());
		origin->add_child(controller);
		controllers.push_back(controller);
	}

	for (auto _ : state) {
		server->process_interfaces();
		for (ARVRController *controller : controllers) {
			controller->notification(Node::NOTIFICATION_INTERNAL_PROCESS);
		}
		origin->notification(Node::NOTIFICATION_INTERNAL_PROCESS);
		server->record_commit_time();
		benchmark::DoNotOptimize(camera->get_transform());
	}
	state.counters["of_frame"] = benchmark::Counter(double(state.iterations()) / 60.0,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

	free_object(origin);
	vr->uninitialize();
	vr.unref();
	free_object(input);
	free_object(server);
}
BENCHMARK(BM_ForcedXRFrame);

} // namespace
